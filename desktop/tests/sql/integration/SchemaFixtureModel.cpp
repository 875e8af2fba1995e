#include "SchemaFixtureModel.h"

namespace Tarvelin::Sql::Testing {

using namespace StandIn;

namespace {

// The literals are read as UTF-8, so text outside ASCII would survive as well.
QString S(const char* text) { return QString::fromUtf8(text); }

// A built-in type in schema sys. The length is in bytes, as in SQL Server's catalog: nvarchar(50)
// is 100, and -1 stands for max.
ModelType Sys(const char* name, std::int16_t maxLength, std::uint8_t precision = 0, std::uint8_t scale = 0) {
    return ModelType{S(name), S("sys"), false, std::nullopt, maxLength, precision, scale};
}

ModelType Int() { return Sys("int", 4, 10, 0); }

// Sets just the common fields; collation, identity, masking and the like are assigned on the
// result by the caller. Columns are nullable unless the last argument says otherwise.
ModelColumn Column(int id, const char* name, ModelType type, bool nullable = true) {
    ModelColumn c;
    c.Id = id;
    c.Name = S(name);
    c.Type = std::move(type);
    c.Nullable = nullable;
    return c;
}

}  // namespace

CatalogModel EveryKindOfObject() {
    CatalogModel m;
    m.Database.Collation = S("Latin1_General_100_CI_AS");
    m.Database.CompatibilityLevel = 150;
    m.Database.RecoveryModel = S("SIMPLE");
    m.Database.Created = DateTime::FromParts(2023, 5, 4, 3, 2, 1);
    m.Database.Options[0] = true;         // auto close ON
    m.Database.Options[6] = CellValue{};  // snapshot isolation unknown: no option
    // An option cell is not always a boolean: this one holds a number, the two above a boolean and
    // nothing.
    m.Database.Options[23] = std::int32_t(120);
    // Sizes count 8 KB pages, as in sys.database_files: 2560 pages are 20 MB. The growth of 8192
    // is in pages too, but the log's 10 is a percentage because its last flag is true. A maximum
    // of -1 means no limit.
    m.Files = {ModelFile{S("Shop"), S("ROWS"), S("PRIMARY"), 2560, -1, 8192, false},
               ModelFile{S("Shop_log"), S("LOG"), std::nullopt, 1024, 268435456, 10, true}};
    // The ids are not in ascending order here. Id 5, sales, is the one the schema properties at
    // the end of the model point to.
    m.Schemas = {ModelSchema{1, S("dbo"), S("dbo")}, ModelSchema{5, S("sales"), S("app_user")},
                 ModelSchema{3, S("guest"), S("guest")}};

    // dbo.Customer: identity, computed, default, masked, encrypted, alias-typed, collated, row guid,
    // sparse and period columns; several indexes; checks; system-versioned.
    ModelTable customer;
    // The extended properties find this table by 1001, and its Email column by 1001 with column id
    // 3.
    customer.Id = 1001;
    customer.Name = S("Customer");
    customer.TemporalType = S("SYSTEM_VERSIONED_TEMPORAL_TABLE");
    customer.HistoryTable = S("dbo.CustomerHistory");
    ModelColumn id = Column(1, "Id", Int(), false);
    id.IsIdentity = true;
    // Seed and increment are held as text, and 1000 and 5 cannot be mistaken for the usual 1 and
    // 1.
    id.IdentitySeed = S("1000");
    id.IdentityIncrement = S("5");
    ModelColumn name = Column(2, "Name", Sys("nvarchar", 200), false);
    name.Collation = S("Latin1_General_100_CI_AS");
    ModelColumn email = Column(3, "Email", Sys("varchar", -1));
    email.MaskingFunction = S("email()");
    email.Collation = S("Latin1_General_100_CI_AS");
    // A column of an alias type carries the alias name and schema, the user-type flag and the base
    // type. The 40 bytes are 20 characters and repeat the length of the Phone type defined further
    // down.
    ModelColumn phone = Column(4, "Phone", ModelType{S("Phone"), S("dbo"), true, S("nvarchar"), 40, 0, 0});
    phone.Collation = S("Latin1_General_100_CI_AS");
    ModelColumn card = Column(5, "CardNumber", Sys("varbinary", 256));
    card.EncryptionType = S("DETERMINISTIC");
    card.EncryptionAlgorithm = S("AEAD_AES_256_CBC_HMAC_SHA_256");
    card.EncryptionKey = S("CEK_Auto1");
    // decimal(18,2): 9 is the storage size in bytes, 18 the precision and 2 the scale.
    ModelColumn balance = Column(6, "Balance", Sys("decimal", 9, 18, 2), false);
    balance.DefaultName = S("DF_Customer_Balance");
    balance.Default = S("((0))");
    // A length of 402 bytes is 201 characters. The column is both computed and persisted.
    ModelColumn label = Column(7, "Label", Sys("nvarchar", 402));
    label.Computed = S("([Name]+N' <'+[Email]+N'>')");
    label.IsPersisted = true;
    ModelColumn guid = Column(8, "RowId", Sys("uniqueidentifier", 16), false);
    guid.IsRowGuid = true;
    ModelColumn notes = Column(9, "Notes", Sys("nvarchar", -1));
    notes.IsSparse = true;
    // datetime2(7) takes 8 bytes and has precision 27 and scale 7. The two period columns differ
    // in their GeneratedAlways text, which tells the row's start from its end.
    ModelColumn from = Column(10, "ValidFrom", Sys("datetime2", 8, 27, 7), false);
    from.GeneratedAlways = S("AS_ROW_START");
    ModelColumn to = Column(11, "ValidTo", Sys("datetime2", 8, 27, 7), false);
    to.GeneratedAlways = S("AS_ROW_END");
    customer.Columns = {id, name, email, phone, card, balance, label, guid, notes, from, to};
    // Listed by id as 3, 2, 1, 4, so the order of the list is not the order of the ids. The flags
    // go by position: PK_Customer sets the first two, UQ_Customer_RowId the first and third, and
    // IX_Customer_Disabled the fourth alone. IX_Customer_Name also has a filter and gives its
    // columns differing flags.
    customer.Indexes = {
        ModelIndex{3, S("IX_Customer_Name"), S("NONCLUSTERED"), false, false, false, false, S("([Email] IS NOT NULL)"), {{S("Name"), true, false}, {S("Email"), false, true}, {S("Id"), false, false}, {S("Phone"), false, true}}},
        ModelIndex{2, S("UQ_Customer_RowId"), S("NONCLUSTERED"), true, false, true, false, std::nullopt, {{S("RowId")}}},
        ModelIndex{1, S("PK_Customer"), S("CLUSTERED"), true, true, false, false, std::nullopt, {{S("Id")}}},
        ModelIndex{4, S("IX_Customer_Disabled"), S("NONCLUSTERED"), false, false, false, true, std::nullopt, {{S("Balance")}}},
    };
    // The first check belongs to the column Name; the second names no column and so stands for the
    // table. They differ in the last flag as well.
    customer.Checks = {ModelCheck{S("CK_Customer_Name"), S("Name"), S("(len([Name])>(0))"), false},
                       ModelCheck{S("CK_Customer_Balance"), std::nullopt, S("([Balance]>=(0))"), true}};
    // No other table here sets Space, so the rest keep the member's default.
    customer.Space = ModelSpace{1234, 40, 30, 20};

    ModelTable history;
    history.Id = 1002;
    // Must match the name in customer.HistoryTable, which links the two tables by text and not by
    // id.
    history.Name = S("CustomerHistory");
    history.TemporalType = S("HISTORY_TABLE");
    history.Columns = {Column(1, "Id", Int(), false)};

    // A two-column key and a foreign key over it.
    ModelTable order;
    order.Id = 1003;
    order.Name = S("Order");
    order.Columns = {Column(1, "Id", Int(), false), Column(2, "Region", Sys("char", 2), false)};
    // Column takes no collation, so it is set in place once the list exists.
    order.Columns[1].Collation = S("Latin1_General_100_CI_AS");
    order.Indexes = {ModelIndex{1, S("PK_Order"), S("CLUSTERED"), true, true, false, false, std::nullopt, {{S("Id")}, {S("Region")}}}};
    ModelTable line;
    line.Id = 1004;
    line.Name = S("OrderLine");
    line.FileGroup = std::nullopt;  // a heap
    line.Columns = {Column(1, "OrderId", Int(), false), Column(2, "OrderRegion", Sys("char", 2), false)};
    // Each pair is the table's own column and the one it refers to, in the key order of PK_Order:
    // OrderId to Id, then OrderRegion to Region.
    line.ForeignKeys = {ModelForeignKey{2001, S("FK_OrderLine_Order"), S("dbo"), S("Order"), {{S("OrderId"), S("Id")}, {S("OrderRegion"), S("Region")}}, S("CASCADE"), S("NO_ACTION"), false, true}};

    // Graph tables: a node and an edge with a two-clause edge constraint.
    ModelTable person;
    person.Id = 1005;
    person.Name = S("Person");
    person.IsNode = true;
    ModelColumn graphId = Column(1, "graph_id_ABC", Sys("bigint", 8, 19, 0), false);
    // GraphType holds the codes of sys.columns.graph_type: 1 is the internal graph id, 2 the
    // computed $node_id, 3 the internal from id and 6 the internal to id.
    graphId.GraphType = 1;
    ModelColumn nodeId = Column(2, "$node_id_DEF", Sys("nvarchar", 2000), false);
    nodeId.GraphType = 2;
    person.Columns = {graphId, nodeId, Column(3, "Name", Sys("nvarchar", 100))};
    // Both indexes lie on the same internal column. The first has the name prefix SQL Server gives
    // to the index it creates for a graph table; the second has an ordinary name.
    person.Indexes = {ModelIndex{1, S("GRAPH_UNIQUE_INDEX_123"), S("NONCLUSTERED"), true, false, false, false, std::nullopt, {{S("graph_id_ABC")}}},
                      ModelIndex{2, S("IX_Person_Node"), S("NONCLUSTERED"), true, false, false, false, std::nullopt, {{S("graph_id_ABC")}}}};
    ModelTable knows;
    knows.Id = 1006;
    knows.Name = S("Knows");
    knows.IsEdge = true;
    ModelColumn edgeId = Column(1, "graph_id_1", Sys("bigint", 8, 19, 0), false);
    edgeId.GraphType = 1;
    ModelColumn fromId = Column(2, "from_id_2", Sys("bigint", 8, 19, 0), false);
    fromId.GraphType = 3;
    ModelColumn toId = Column(3, "to_id_3", Sys("bigint", 8, 19, 0), false);
    toId.GraphType = 6;
    knows.Columns = {edgeId, fromId, toId, Column(4, "Since", Sys("date", 3, 10, 0))};
    // The index names the internal columns of the edge, so these texts must stay equal to the
    // column names above.
    knows.Indexes = {ModelIndex{1, S("IX_Knows"), S("NONCLUSTERED"), false, false, false, false, std::nullopt, {{S("from_id_2")}, {S("to_id_3")}, {S("graph_id_1"), false, true}}}};
    // The two clauses allow Person to Person and Person to sales.Store. Both ends must be node
    // tables, which is why Store below is marked as a node too.
    knows.EdgeConstraints = {ModelEdgeConstraint{3001, S("EC_Knows"), S("CASCADE"), false, {{S("dbo"), S("Person"), S("dbo"), S("Person")}, {S("dbo"), S("Person"), S("sales"), S("Store")}}}};

    // External, memory-optimized and file tables, and one the tools mark as theirs.
    ModelTable external;
    external.Id = 1007;
    external.Schema = S("sales");
    external.Name = S("Archive");
    external.FileGroup = std::nullopt;
    // A filled External makes this an external table. Its rows lie outside the database, hence the
    // file group cleared above.
    external.External = ModelExternal{S("ArchiveStore"), S("/archive/"), S("Parquet"), std::nullopt, std::nullopt};
    external.Columns = {Column(1, "Id", Int(), false)};
    ModelTable store;
    store.Id = 1008;
    store.Schema = S("sales");
    store.Name = S("Store");
    store.IsMemoryOptimized = true;
    store.FileGroup = S("MemoryData");
    // Needed for EC_Knows, which names sales.Store as a target. The table is thus a node and
    // memory-optimized at once.
    store.IsNode = true;
    store.Columns = {Column(1, "Code", Sys("nchar", 20), false)};
    store.Columns[0].Collation = S("Latin1_General_100_BIN2");
    ModelTable documents;
    documents.Id = 1009;
    documents.Name = S("Documents");
    documents.IsFileTable = true;
    documents.Columns = {Column(1, "stream_id", Sys("uniqueidentifier", 16), false)};
    // This id is repeated by the property microsoft_database_tools_support at the end of the
    // model. Ten tables are put in, while a test expects nine after a read.
    ModelTable tools;
    tools.Id = 1010;
    tools.Name = S("sysdiagrams");
    tools.Columns = {Column(1, "diagram_id", Int(), false)};
    // The tables are copied here, so a later change to one of the locals would not reach the
    // model. Customer must stay first, because a test changes Tables[0] and takes it for Customer.
    m.Tables = {customer, history, order, line, person, knows, external, store, documents, tools};

    // Views, procedures and functions.
    ModelModule view;
    view.Id = 4001;
    view.Name = S("CustomerNames");
    // The one definition with blank lines before its statement; it also ends in a line break and
    // spaces.
    view.Definition = S("\r\n\r\nCREATE VIEW dbo.CustomerNames WITH SCHEMABINDING AS SELECT Id, Name FROM dbo.Customer\r\n  ");
    view.IsSchemaBound = true;
    view.Columns = {Column(1, "Id", Int(), false), Column(2, "Name", Sys("nvarchar", 200), false)};
    view.Columns[1].Collation = S("Latin1_General_100_CI_AS");
    ModelModule procedure;
    procedure.Id = 4002;
    procedure.Schema = S("sales");
    procedure.Name = S("GetCustomer");
    procedure.Type = S("P");
    procedure.TypeDesc = S("SQL_STORED_PROCEDURE");
    procedure.Definition = S("CREATE PROCEDURE sales.GetCustomer @Id int, @Name nvarchar(50) OUTPUT WITH EXECUTE AS OWNER AS SELECT 1");
    // The one module here that sets this flag itself.
    procedure.UsesQuotedIdentifier = false;
    procedure.ExecuteAs = S("OWNER");
    procedure.Parameters = {ModelParameter{1, S("@Id"), Int()}, ModelParameter{2, S("@Name"), Sys("nvarchar", 100), true}};
    ModelModule scalar;
    scalar.Id = 4003;
    scalar.Name = S("FullName");
    scalar.Type = S("FN");
    scalar.TypeDesc = S("SQL_SCALAR_FUNCTION");
    scalar.Definition = S("CREATE FUNCTION dbo.FullName(@First nvarchar(50)) RETURNS nvarchar(100) AS BEGIN RETURN @First END");
    // Parameter 0 with an empty name is the return value, as in sys.parameters. The 200 bytes
    // match RETURNS nvarchar(100), and the 100 bytes match @First nvarchar(50).
    scalar.Parameters = {ModelParameter{0, QString(), Sys("nvarchar", 200)}, ModelParameter{1, S("@First"), Sys("nvarchar", 100)}};
    ModelModule tvf;
    tvf.Id = 4004;
    tvf.Name = S("CustomersIn");
    tvf.Type = S("IF");
    tvf.TypeDesc = S("SQL_INLINE_TABLE_VALUED_FUNCTION");
    tvf.Definition = S("CREATE FUNCTION dbo.CustomersIn(@Ids dbo.IdList READONLY) RETURNS TABLE AS RETURN SELECT Id FROM dbo.Customer");
    tvf.Columns = {Column(1, "Id", Int(), false)};
    // A table-valued parameter: the type is the user type IdList, without a base type and with
    // length -1. The last flag matches READONLY in the definition, the one before it is the output
    // flag that @Name sets above.
    tvf.Parameters = {ModelParameter{1, S("@Ids"), ModelType{S("IdList"), S("dbo"), true, std::nullopt, -1, 0, 0}, false, true}};
    ModelModule clr;
    clr.Id = 4005;
    clr.Name = S("ClrProc");
    clr.Type = S("PC");
    clr.TypeDesc = S("CLR_STORED_PROCEDURE");
    // A CLR procedure has no T-SQL text, so no Definition is set either.
    clr.HasSqlModule = false;
    m.Modules = {view, procedure, scalar, tvf, clr};

    // Triggers: on the database, on a table, and a disabled INSTEAD OF on a view.
    ModelTrigger ddl;
    ddl.Id = 5001;
    ddl.Name = S("LogDdl");
    // A trigger on the database has no parent, so ParentTable stays unset.
    ddl.OnDatabase = true;
    ddl.Definition = S("CREATE TRIGGER LogDdl ON DATABASE FOR CREATE_TABLE, ALTER_TABLE AS PRINT 1\n");
    ddl.Events = {S("CREATE_TABLE"), S("ALTER_TABLE")};
    ModelTrigger audit;
    audit.Id = 5002;
    audit.Name = S("AuditCustomer");
    audit.ParentTable = S("Customer");
    audit.Definition = S("CREATE TRIGGER dbo.AuditCustomer ON dbo.Customer AFTER INSERT, UPDATE AS SET NOCOUNT ON");
    // The events stand in the opposite order to the definition, which says INSERT, UPDATE.
    audit.Events = {S("UPDATE"), S("INSERT")};
    ModelTrigger instead;
    instead.Id = 5003;
    instead.Name = S("NoDelete");
    // The parent is the view CustomerNames: despite its name, the field takes views too. This
    // trigger has no definition.
    instead.ParentTable = S("CustomerNames");
    instead.IsInsteadOf = true;
    instead.IsDisabled = true;
    m.Triggers = {audit, instead, ddl};

    // An alias type and a table type.
    ModelUserType phoneType;
    phoneType.Id = 257;
    phoneType.Name = S("Phone");
    phoneType.SystemType = S("nvarchar");
    phoneType.MaxLength = 40;
    // The type is not nullable although the column Customer.Phone, which uses it, is; the two
    // settings are independent.
    phoneType.Nullable = false;
    ModelUserType idList;
    idList.Id = 258;
    idList.Name = S("IdList");
    idList.IsTableType = true;
    idList.MaxLength = -1;
    idList.Nullable = false;
    // A table type has a type id and an object id. Its column's description hangs on 6001, not on
    // 258.
    idList.TableObjectId = 6001;
    idList.Columns = {Column(1, "Id", Int(), false)};
    m.UserTypes = {phoneType, idList};

    // Start, increment, minimum and maximum are text, in that order. Tickets runs downwards, from
    // 100 by -1 to 0. OrderNumbers gives a cache size of 50, while Batches has the same flags and
    // no size.
    m.Sequences = {ModelSequence{7001, S("dbo"), S("OrderNumbers"), S("int"), S("1"), S("1"), S("1"), S("2147483647"), false, true, 50},
                   ModelSequence{7002, S("dbo"), S("Tickets"), S("bigint"), S("100"), S("-1"), S("0"), S("100"), true, false, std::nullopt},
                   ModelSequence{7003, S("sales"), S("Batches"), S("bigint"), S("1"), S("1"), S("1"), S("10"), false, true, std::nullopt}};
    m.Synonyms = {ModelSynonym{8001, S("dbo"), S("Clients"), S("[dbo].[Customer]")}};

    // app_user and App_User differ only in case, so a lookup that ignores case would mix up their
    // memberships. A test expects app_user, with the login app, at position 1 after a read.
    m.Principals = {ModelPrincipal{1, S("dbo"), S("SQL_USER"), S("dbo"), S("INSTANCE"), DateTime::FromParts(2003, 4, 8, 9, 10, 42), S("sa")},
                    ModelPrincipal{5, S("app_user"), S("SQL_USER"), S("sales"), S("INSTANCE"), DateTime::FromParts(2024, 2, 1), S("app")},
                    ModelPrincipal{6, S("app_role"), S("DATABASE_ROLE"), std::nullopt, S("NONE"), DateTime::FromParts(2024, 2, 2), std::nullopt},
                    ModelPrincipal{7, S("App_User"), S("SQL_USER"), S("dbo"), S("DATABASE"), DateTime::FromParts(2024, 2, 3), std::nullopt},
                    ModelPrincipal{16384, S("db_owner"), S("DATABASE_ROLE"), std::nullopt, S("NONE"), DateTime::FromParts(2003, 4, 8), std::nullopt, true},
                    ModelPrincipal{8, S("##MS_Agent##"), S("CERTIFICATE_MAPPED_USER"), std::nullopt, S("NONE"), DateTime::FromParts(2003, 4, 8), S("##MS_Agent##")},
                    ModelPrincipal{2, S("guest"), S("SQL_USER"), S("guest"), S("NONE"), DateTime::FromParts(2003, 4, 8), std::nullopt}};
    // Pairs of role and member. db_datareader has no entry among the principals, so this
    // membership names a role that the model does not list.
    m.RoleMembers = {{S("db_datareader"), S("app_user")}, {S("app_role"), S("app_user")}, {S("app_role"), S("App_User")}};
    // The number is the class of the securable: 0 the database, 1 an object or column, 3 a schema.
    // The last value narrows the entry to one column, so app_role may select from Customer but is
    // denied updates of Email.
    m.Permissions = {ModelPermission{S("app_role"), S("SELECT"), S("GRANT"), 1, S("dbo.Customer"), std::nullopt},
                     ModelPermission{S("app_role"), S("UPDATE"), S("DENY"), 1, S("dbo.Customer"), S("Email")},
                     ModelPermission{S("app_user"), S("EXECUTE"), S("GRANT"), 3, S("sales"), std::nullopt},
                     ModelPermission{S("app_user"), S("CREATE TABLE"), S("GRANT_WITH_GRANT_OPTION"), 0, std::nullopt, std::nullopt},
                     ModelPermission{S("app_user"), S("CONNECT"), S("GRANT"), 0, std::nullopt, std::nullopt}};
    // A test expects three dependencies after a read of these four. dbo.Phantom is not the name of
    // any object in the model. The LinkedSrv entry points to another server and has no type.
    m.Dependencies = {ModelDependency{S("dbo.CustomerNames"), std::nullopt, std::nullopt, S("dbo"), S("Customer"), S("USER_TABLE")},
                      ModelDependency{S("sales.GetCustomer"), S("LinkedSrv"), S("Remote"), S("dbo"), S("Accounts"), std::nullopt},
                      ModelDependency{S("dbo.CustomersIn"), std::nullopt, std::nullopt, S("dbo"), S("IdList"), S("TYPE")},
                      ModelDependency{S("dbo.Phantom"), std::nullopt, std::nullopt, S("dbo"), S("Customer"), S("USER_TABLE")}};
    // Each entry is class, major id, minor id, name and value. The class decides what the ids
    // mean: {1, 1001, 3} is column 3 of Customer, {2, 4002, 1} parameter 1 of GetCustomer, {3, 5,
    // 0} the schema sales, {4, 6, 0} the principal app_role and {6, 257, 0} the type Phone.
    // Retention has a name but a null value.
    m.Properties = {ModelProperty{0, 0, 0, S("MS_Description"), S("The shop.")},
                    ModelProperty{0, 0, 0, S("Owner"), S("Sales team")},
                    ModelProperty{1, 1001, 0, S("MS_Description"), S("Customers.")},
                    ModelProperty{1, 1001, 0, S("Retention"), std::nullopt},
                    ModelProperty{1, 1001, 3, S("MS_Description"), S("Where we write.")},
                    ModelProperty{1, 1001, 3, S("Sensitivity"), S("Personal")},
                    ModelProperty{1, 1010, 0, S("microsoft_database_tools_support"), S("1")},
                    ModelProperty{1, 4001, 0, S("MS_Description"), S("Names only.")},
                    ModelProperty{1, 4001, 2, S("MS_Description"), S("The name.")},
                    ModelProperty{1, 5002, 0, S("MS_Description"), S("Audits.")},
                    ModelProperty{1, 7001, 0, S("MS_Description"), S("Order numbers.")},
                    ModelProperty{1, 8001, 0, S("MS_Description"), S("Old name.")},
                    ModelProperty{1, 6001, 1, S("MS_Description"), S("An id.")},
                    ModelProperty{2, 4002, 1, S("MS_Description"), S("The customer.")},
                    ModelProperty{3, 5, 0, S("MS_Description"), S("Sales objects.")},
                    ModelProperty{3, 5, 0, S("Steward"), S("Ann")},
                    ModelProperty{4, 6, 0, S("MS_Description"), S("Readers.")},
                    ModelProperty{6, 257, 0, S("MS_Description"), S("A phone number.")}};
    return m;
}

}  // namespace Tarvelin::Sql::Testing
