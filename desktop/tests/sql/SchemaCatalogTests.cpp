/*
 * Checks how catalog rows that arrive as separate result sets are joined into one DatabaseSchema.
 * A fixture holds a Catalog with a valid database row; a test adds rows keyed by numeric ids,
 * calls Build and inspects the resulting lists. The rows must be in the catalog before Build,
 * which finds columns, indexes, parameters and descriptions through those ids and leaves out rows
 * whose owner is absent. The last two tests work on the row storage and the row records directly,
 * without the fixture.
 */
#include "sql/Schema/Catalog.h"

#include "base/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tarvelin::Sql::Schema::SchemaReader {
namespace {

// GoogleTest prints a std::string as readable text when a check fails.
std::string S(const QString& text) { return text.toStdString(); }

// Copies a shared list into a plain vector in the same order, so one comparison covers content,
// order and duplicates. Comparing two shared lists directly would not do: lists from different
// builds are unequal even with the same content.
std::vector<std::string> Texts(const SharedList<QString>& list) {
    std::vector<std::string> texts;
    for (const QString& text : list) texts.push_back(S(text));
    return texts;
}

// The two times differ, so a build that swapped Created and Modified would fail.
const DateTime Created = DateTime::FromParts(2024, 3, 1, 9, 30, 0);
const DateTime Modified = DateTime::FromParts(2024, 3, 2, 10, 0, 0);

// Makes an ordinary table row without an id. The id is given to AddTable, and child rows refer to
// the table by that number, not by its name.
TableRow Table(const char* schema, const char* name, TableKind kind = TableKind::Table) {
    return TableRow{.Schema = QString::fromUtf8(schema),
                    .Name = QString::fromUtf8(name),
                    .Kind = kind,
                    .Created = Created,
                    .Modified = Modified,
                    .FileGroup = QStringLiteral("PRIMARY"),
                    .TemporalType = QStringLiteral("NON_TEMPORAL_TABLE")};
}

// Sets only name and type; the other members keep their defaults, and a test fills in just the
// ones it is about.
ColumnRow Column(const char* name, const char* type) {
    return ColumnRow{.Name = QString::fromUtf8(name), .Type = QString::fromUtf8(type)};
}

// The kind is the catalog's own text, such as VIEW or SQL_STORED_PROCEDURE, and decides whether
// Build makes a view or a routine. The definition is present here; a test that wants an encrypted
// module resets it.
ModuleRow Module(const char* schema, const char* name, const char* kind) {
    return ModuleRow{.Schema = QString::fromUtf8(schema),
                     .Name = QString::fromUtf8(name),
                     .Kind = QString::fromUtf8(kind),
                     .Created = Created,
                     .Modified = Modified,
                     .Definition = QStringLiteral("CREATE ..."),
                     .UsesAnsiNulls = true,
                     .UsesQuotedIdentifier = true};
}

// A catalog filled the way the reader's row callbacks fill it, result set by result set.
class SchemaCatalog : public testing::Test {
protected:
    // Build throws without a database row, so one is set up for the tests and the one about its
    // absence resets it.
    SchemaCatalog() {
        catalog.Database = DatabaseRow{.Name = QStringLiteral("Sales"),
                                       .Collation = QStringLiteral("Latin1_General_CI_AS"),
                                       .CompatibilityLevel = 160,
                                       .RecoveryModel = QStringLiteral("FULL"),
                                       .Created = Created,
                                       .Options = {DatabaseOption{QStringLiteral("Auto close"), QStringLiteral("OFF")}}};
    }

    // The row and its place are stored apart: the map finds a table by id and TableOrder gives the
    // order of the built list. Use an id once per test, since a second call would replace the row
    // but enter the id in the order again.
    void AddTable(std::int32_t id, TableRow row) {
        catalog.Tables.insert_or_assign(id, std::move(row));
        catalog.TableOrder.push_back(id);
    }

    // Works like AddTable. Views and routines share this map and this order, and Build separates
    // them by kind.
    void AddModule(std::int32_t id, ModuleRow row) {
        catalog.Modules.insert_or_assign(id, std::move(row));
        catalog.ModuleOrder.push_back(id);
    }

    // The server name comes from the caller and not from a row, so it is passed in here. Build
    // only reads what was added before the call.
    DatabaseSchema Build() { return catalog.Build(QStringLiteral("db1.example.test")); }

    Catalog catalog;
};

// With nothing but the database row the build succeeds, and lists without rows come out empty
// instead of causing a failure.
TEST_F(SchemaCatalog, ADatabaseWithoutUserObjectsBuildsEmptyLists) {
    const DatabaseSchema schema = Build();
    EXPECT_EQ(S(schema.Server), "db1.example.test");
    EXPECT_EQ(S(schema.Database), "Sales");
    // Build does not fill the server information from these rows; it is an optional member that
    // can be set on the finished schema.
    EXPECT_FALSE(schema.ServerInfo.has_value());
    EXPECT_TRUE(schema.Schemas.empty());
    EXPECT_TRUE(schema.Tables.empty());
    EXPECT_TRUE(schema.Views.empty());
    EXPECT_TRUE(schema.Routines.empty());
    EXPECT_TRUE(schema.Triggers.empty());
    EXPECT_TRUE(schema.UserTypes.empty());
    EXPECT_TRUE(schema.Sequences.empty());
    EXPECT_TRUE(schema.Synonyms.empty());
    EXPECT_TRUE(schema.Principals.empty());
    EXPECT_TRUE(schema.Permissions.empty());
    EXPECT_TRUE(schema.Dependencies.empty());
    const DatabaseProperties& properties = schema.Properties;
    EXPECT_EQ(properties.Collation, QStringLiteral("Latin1_General_CI_AS"));
    EXPECT_EQ(properties.CompatibilityLevel, 160);
    EXPECT_EQ(S(properties.RecoveryModel), "FULL");
    EXPECT_EQ(properties.Created, Created);
    EXPECT_FALSE(properties.Edition.has_value());
    EXPECT_FALSE(properties.Description.has_value());
    EXPECT_TRUE(properties.Files.empty());
    EXPECT_TRUE(properties.ExtendedProperties.empty());
    // The options come through unchanged from the database row.
    EXPECT_EQ(properties.Options, catalog.Database->Options);
}

// A table, a column and a permission are present, so the failure can only come from the absent
// database row. A catalog without that row is an error, not an empty schema.
TEST_F(SchemaCatalog, AMissingDatabaseRowFailsEvenWithOtherRows) {
    catalog.Database.reset();
    AddTable(10, Table("dbo", "Orders"));
    catalog.AddColumn(10, 1, Column("Id", "int"));
    catalog.Permissions.push_back(PermissionInfo{.Grantee = QStringLiteral("app")});
    // A try block is used because the message is checked as well as the type. FAIL runs only if
    // Build returns, and an exception of another type would leave the test and fail it.
    try {
        Build();
        FAIL() << "built a schema without a database row";
    } catch (const InvalidOperationError& error) {
        EXPECT_EQ(S(error.Message()), "The catalog query did not return the database.");
    }
}

TEST_F(SchemaCatalog, DatabasePropertiesTakeTheirDescriptionFilesAndProperties) {
    catalog.Database->Edition = QStringLiteral("Standard");
    catalog.Database->ServiceObjective = QStringLiteral("S0");
    catalog.Files.push_back(DatabaseFile{.Name = QStringLiteral("Sales"), .Type = QStringLiteral("ROWS"), .SizeMb = 8});
    catalog.Files.push_back(DatabaseFile{.Name = QStringLiteral("Sales_log"), .Type = QStringLiteral("LOG")});
    // The three numbers are the class, the major id and the minor id of the extended property.
    // Class 0 with both ids 0 is the database itself.
    catalog.AddExtendedProperty(0, 0, 0, QStringLiteral("MS_Description"), QStringLiteral("The sales database"));
    catalog.AddExtendedProperty(0, 0, 0, QStringLiteral("Owner"), QStringLiteral("Finance"));
    // Copies the properties out, because the schema returned by Build is gone at the end of this
    // statement.
    const DatabaseProperties properties = Build().Properties;
    EXPECT_EQ(properties.Edition, QStringLiteral("Standard"));
    EXPECT_EQ(properties.ServiceObjective, QStringLiteral("S0"));
    EXPECT_EQ(properties.Description, QStringLiteral("The sales database"));
    ASSERT_EQ(properties.Files.size(), 2u);
    EXPECT_EQ(S(properties.Files[1].Name), "Sales_log");
    // Two properties went in and one is left in the list: MS_Description has become the
    // Description member and is not repeated here.
    ASSERT_EQ(properties.ExtendedProperties.size(), 1u);
    EXPECT_EQ(properties.ExtendedProperties[0], (ExtendedProperty{QStringLiteral("Owner"), QStringLiteral("Finance")}));
}

TEST_F(SchemaCatalog, SchemasKeepTheirOrderAndFindTheirProperties) {
    // The first member is the schema id, by which properties are found: 1 for dbo and 5 for sales.
    catalog.Schemas = {SchemaRow{1, QStringLiteral("dbo"), QStringLiteral("dbo")},
                       SchemaRow{5, QStringLiteral("sales"), QStringLiteral("SalesOwner")}};
    // Class 3 means a schema, so the key (3, 5, 0) belongs to the sales schema.
    catalog.AddExtendedProperty(3, 5, 0, QStringLiteral("MS_Description"), QStringLiteral("Sales objects"));
    catalog.AddExtendedProperty(3, 5, 0, QStringLiteral("Area"), QStringLiteral("EU"));
    // The same ids under another class belong to something else.
    catalog.AddExtendedProperty(1, 5, 0, QStringLiteral("MS_Description"), QStringLiteral("an object"));
    const DatabaseSchema schema = Build();
    ASSERT_EQ(schema.Schemas.size(), 2u);
    EXPECT_EQ(S(schema.Schemas[0].Name), "dbo");
    // No property row carries schema id 1, so dbo has no description at all, which differs from an
    // empty one.
    EXPECT_FALSE(schema.Schemas[0].Description.has_value());
    EXPECT_TRUE(schema.Schemas[0].ExtendedProperties.empty());
    EXPECT_EQ(S(schema.Schemas[1].Owner), "SalesOwner");
    // If the class were ignored, the text "an object", added last under the same ids, would have
    // replaced this one.
    EXPECT_EQ(schema.Schemas[1].Description, QStringLiteral("Sales objects"));
    ASSERT_EQ(schema.Schemas[1].ExtendedProperties.size(), 1u);
    EXPECT_EQ(S(schema.Schemas[1].ExtendedProperties[0].Name), "Area");
}

// Only the table row exists, so this covers what Build supplies when a lookup by the table's id
// finds nothing.
TEST_F(SchemaCatalog, ATableWithoutChildrenHasEmptyListsAndNoDescriptionOrSpace) {
    AddTable(10, Table("dbo", "Log"));
    const DatabaseSchema schema = Build();
    ASSERT_EQ(schema.Tables.size(), 1u);
    const TableInfo& table = schema.Tables[0];
    EXPECT_EQ(S(table.FullName()), "dbo.Log");
    EXPECT_EQ(table.Created, Created);
    EXPECT_EQ(table.Modified, Modified);
    EXPECT_EQ(table.FileGroup, QStringLiteral("PRIMARY"));
    EXPECT_EQ(table.TemporalType, QStringLiteral("NON_TEMPORAL_TABLE"));
    EXPECT_TRUE(table.Columns.empty());
    EXPECT_TRUE(table.Indexes.empty());
    EXPECT_TRUE(table.ForeignKeys.empty());
    EXPECT_TRUE(table.CheckConstraints.empty());
    EXPECT_TRUE(table.EdgeConstraints.empty());
    EXPECT_TRUE(table.ExtendedProperties.empty());
    EXPECT_FALSE(table.Description.has_value());
    // Space is absent, not zero, when no row reported it, so a reader can tell an unknown size
    // from an empty table.
    EXPECT_FALSE(table.Space.has_value());
    // The primary key is found among the table's indexes, and without indexes there is none.
    EXPECT_FALSE(table.PrimaryKey().has_value());
}

// Ids 30 then 20 and names B then A would both sort the other way round, so finding B first proves
// that arrival order is kept.
TEST_F(SchemaCatalog, TablesFollowTheirArrivalOrderAndTakeTheirSpace) {
    AddTable(30, Table("dbo", "B"));
    AddTable(20, Table("dbo", "A", TableKind::Edge));
    // Only table 20 has a space row. Table 30 must stay without one even though it comes first in
    // the list.
    catalog.Space.insert_or_assign(20, TableSpace{.Rows = 5, .ReservedKb = 72, .UsedKb = 24, .DataKb = 8});
    const DatabaseSchema schema = Build();
    ASSERT_EQ(schema.Tables.size(), 2u);
    EXPECT_EQ(S(schema.Tables[0].Name), "B");
    EXPECT_FALSE(schema.Tables[0].Space.has_value());
    EXPECT_EQ(S(schema.Tables[1].Name), "A");
    EXPECT_EQ(schema.Tables[1].Kind, TableKind::Edge);
    EXPECT_EQ(schema.Tables[1].Space, (TableSpace{.Rows = 5, .ReservedKb = 72, .UsedKb = 24, .DataKb = 8}));
}

// Six columns each show a different group of members, so a member lost or mixed up on the way from
// row to ColumnInfo is seen.
TEST_F(SchemaCatalog, TableColumnsCarryEveryMemberAndTheirBaseType) {
    AddTable(10, Table("dbo", "Customers"));
    ColumnRow id = Column("Id", "int");
    id.IsIdentity = true;
    id.IdentitySeed = QStringLiteral("1");
    id.IdentityIncrement = QStringLiteral("1");
    ColumnRow phone = Column("Phone", "dbo.Phone");
    phone.Nullable = true;
    // The column is declared with the alias type dbo.Phone, and the base type tells what it is
    // stored as. Both must survive the build.
    phone.BaseType = QStringLiteral("nvarchar(20)");
    phone.MaskingFunction = QStringLiteral("partial(0,\"XXX\",4)");
    ColumnRow ssn = Column("Ssn", "char(11)");
    // This column has a key but neither type nor algorithm, the opposite of the Note column below.
    ssn.EncryptionKey = QStringLiteral("CEK_Auto1");
    ColumnRow card = Column("Card", "varbinary(256)");
    card.EncryptionKey = QStringLiteral("CEK_Auto1");
    card.EncryptionType = QStringLiteral("RANDOMIZED");
    card.EncryptionAlgorithm = QStringLiteral("AEAD_AES_256_CBC_HMAC_SHA_256");
    ColumnRow total = Column("Total", "decimal(18,2)");
    total.Computed = QStringLiteral("([Net]+[Tax])");
    total.IsPersisted = true;
    total.DefaultName = QStringLiteral("DF_x");
    total.Default = QStringLiteral("((0))");
    total.GeneratedAlways = QStringLiteral("AS_ROW_START");
    ColumnRow orphanTypeOnly = Column("Note", "nvarchar(max)");
    orphanTypeOnly.EncryptionType = QStringLiteral("DETERMINISTIC");  // no key: no encryption
    // Column id 6 is left out, as after a dropped column. Ids are keys and not positions, so the
    // column with id 7 ends up at index 5.
    for (const auto& [columnId, row] : std::vector<std::pair<int, ColumnRow>>{
             {1, id}, {2, phone}, {3, ssn}, {4, card}, {5, total}, {7, orphanTypeOnly}})
        catalog.AddColumn(10, columnId, row);

    const DatabaseSchema schema = Build();
    const SharedList<ColumnInfo>& columns = schema.Tables[0].Columns;
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_TRUE(columns[0].IsIdentity);
    EXPECT_EQ(columns[0].IdentitySeed, QStringLiteral("1"));
    // The row for Id has no base type, so a table column falls back to its own type, here "int".
    EXPECT_EQ(columns[0].BaseType, QStringLiteral("int"));
    EXPECT_EQ(S(columns[1].Type), "dbo.Phone");
    EXPECT_EQ(columns[1].BaseType, QStringLiteral("nvarchar(20)"));
    EXPECT_EQ(columns[1].MaskingFunction, QStringLiteral("partial(0,\"XXX\",4)"));
    EXPECT_FALSE(columns[1].Encryption.has_value());
    // The key alone decides that a column is encrypted. The missing type and algorithm become
    // empty strings instead of suppressing the encryption.
    EXPECT_EQ(columns[2].Encryption, (ColumnEncryption{QStringLiteral("CEK_Auto1"), QString(), QString()}));
    EXPECT_EQ(columns[3].Encryption,
              (ColumnEncryption{QStringLiteral("CEK_Auto1"), QStringLiteral("RANDOMIZED"),
                                QStringLiteral("AEAD_AES_256_CBC_HMAC_SHA_256")}));
    EXPECT_EQ(columns[4].Computed, QStringLiteral("([Net]+[Tax])"));
    EXPECT_TRUE(columns[4].IsPersisted);
    EXPECT_EQ(columns[4].Default, QStringLiteral("((0))"));
    EXPECT_EQ(columns[4].GeneratedAlways, QStringLiteral("AS_ROW_START"));
    // An encryption type without a key gives no encryption, as the Note row was set up to show.
    EXPECT_FALSE(columns[5].Encryption.has_value());
}

TEST_F(SchemaCatalog, DescriptionsAndPropertiesFollowTheirKeys) {
    AddTable(10, Table("dbo", "Customers"));
    catalog.AddColumn(10, 1, Column("Id", "int"));
    catalog.AddColumn(10, 2, Column("Email", "nvarchar(256)"));
    // This description and the next have the same key, and the later one wins: the result is
    // "People who buy".
    catalog.AddExtendedProperty(1, 10, 0, QStringLiteral("MS_Description"), QStringLiteral("first"));
    catalog.AddExtendedProperty(1, 10, 0, QStringLiteral("MS_Description"), QStringLiteral("People who buy"));
    // This name is a marker that Build drops entirely: it becomes neither a description nor a
    // listed property.
    catalog.AddExtendedProperty(1, 10, 0, QStringLiteral("microsoft_database_tools_support"), QStringLiteral("1"));
    catalog.AddExtendedProperty(1, 10, 0, QStringLiteral("Steward"), QStringLiteral("CRM team"));
    // For class 1 the minor id is the column id, and 0 means the object itself. So (1, 10, 2) is
    // the Email column and (1, 10, 0) the table.
    catalog.AddExtendedProperty(1, 10, 2, QStringLiteral("MS_Description"), QStringLiteral("Contact address"));
    // A property without a value is kept with its name, as the check on its value at the end
    // shows.
    catalog.AddExtendedProperty(1, 10, 2, QStringLiteral("Sensitivity"), QString());
    // Names match exactly: these are ordinary properties.
    catalog.AddExtendedProperty(1, 10, 2, QStringLiteral("ms_description"), QStringLiteral("lower"));
    catalog.AddExtendedProperty(1, 10, 2, QStringLiteral("Microsoft_Database_Tools_Support"), QStringLiteral("x"));

    // The table is copied, since a reference into the schema returned by Build would dangle after
    // this line.
    const TableInfo table = Build().Tables[0];
    EXPECT_EQ(table.Description, QStringLiteral("People who buy"));
    // Four rows went in for the table: two descriptions and the tools marker are taken out, which
    // leaves only Steward.
    ASSERT_EQ(table.ExtendedProperties.size(), 1u);
    EXPECT_EQ(table.ExtendedProperties[0], (ExtendedProperty{QStringLiteral("Steward"), QStringLiteral("CRM team")}));
    // The table's description must not leak to column 1, which has no property rows of its own.
    EXPECT_FALSE(table.Columns[0].Description.has_value());
    EXPECT_TRUE(table.Columns[0].ExtendedProperties.empty());
    EXPECT_EQ(table.Columns[1].Description, QStringLiteral("Contact address"));
    std::vector<std::string> names;
    for (const ExtendedProperty& property : table.Columns[1].ExtendedProperties) names.push_back(S(property.Name));
    // The order is that of arrival. The two names that differ from the special ones only in case
    // stay in the list, so the comparison is case-sensitive.
    EXPECT_EQ(names, (std::vector<std::string>{"Sensitivity", "ms_description", "Microsoft_Database_Tools_Support"}));
    EXPECT_EQ(table.Columns[1].ExtendedProperties[0].Value, QString());
}

// Index ids are unique only within a table, so index columns are looked up by the pair of object
// id and index id.
TEST_F(SchemaCatalog, IndexesTakeTheirColumnsByObjectAndIndexId) {
    AddTable(10, Table("dbo", "Orders"));
    AddTable(11, Table("dbo", "Lines"));
    catalog.AddIndex(10, 1, IndexRow{.Name = QStringLiteral("PK_Orders"), .Type = QStringLiteral("CLUSTERED"), .IsUnique = true, .IsPrimaryKey = true});
    catalog.AddIndex(10, 3, IndexRow{.Name = QStringLiteral("IX_Customer"), .Type = QStringLiteral("NONCLUSTERED"), .Filter = QStringLiteral("([Deleted]=(0))")});
    // This index gets no column rows at all, and it is disabled.
    catalog.AddIndex(10, 4, IndexRow{.Name = QStringLiteral("IX_Unused"), .Type = QStringLiteral("NONCLUSTERED"), .IsDisabled = true});
    catalog.AddIndexColumn(10, 1, IndexColumn{.Name = QStringLiteral("Id")});
    catalog.AddIndexColumn(10, 3, IndexColumn{.Name = QStringLiteral("CustomerId")});
    catalog.AddIndexColumn(10, 3, IndexColumn{.Name = QStringLiteral("Placed"), .IsDescending = true});
    catalog.AddIndexColumn(10, 3, IndexColumn{.Name = QStringLiteral("Total"), .IsIncluded = true});
    // Index 1 of another table is another index.
    catalog.AddIndexColumn(11, 1, IndexColumn{.Name = QStringLiteral("LineId")});

    const DatabaseSchema schema = Build();
    const TableInfo& orders = schema.Tables[0];
    ASSERT_EQ(orders.Indexes.size(), 3u);
    // The primary key is the index whose IsPrimaryKey flag is set; the other two indexes leave
    // that flag at its default.
    ASSERT_TRUE(orders.PrimaryKey().has_value());
    EXPECT_EQ(S(orders.PrimaryKey()->Name), "PK_Orders");
    ASSERT_EQ(orders.Indexes[0].Columns.size(), 1u);
    EXPECT_EQ(S(orders.Indexes[0].Columns[0].Name), "Id");
    const IndexInfo& customer = orders.Indexes[1];
    EXPECT_EQ(customer.Filter, QStringLiteral("([Deleted]=(0))"));
    // Index 3 has three columns. The key columns leave out the included one, so the split is
    // CustomerId and Placed against Total.
    EXPECT_EQ(customer.KeyColumns().size(), 2u);
    ASSERT_EQ(customer.IncludedColumns().size(), 1u);
    EXPECT_EQ(S(customer.IncludedColumns()[0].Name), "Total");
    EXPECT_TRUE(orders.Indexes[2].IsDisabled);
    // An index without column rows is still listed, with an empty column list, and is not dropped.
    EXPECT_TRUE(orders.Indexes[2].Columns.empty());
    // The column row for (11, 1) has no index row to go with it, and a child row alone does not
    // create an index.
    EXPECT_TRUE(schema.Tables[1].Indexes.empty());
}

TEST_F(SchemaCatalog, AForeignKeyOverTwoColumnsPairsThemInConstraintOrder) {
    AddTable(10, Table("sales", "Lines"));
    // A foreign key has an object id of its own, 500 here, and names its table, 10, separately.
    // The column pairs below refer only to 500 or 501.
    catalog.AddForeignKey(500, 10,
                          ForeignKeyRow{.Name = QStringLiteral("FK_Lines_Orders"),
                                        .ReferencedSchema = QStringLiteral("sales"),
                                        .ReferencedTable = QStringLiteral("Orders"),
                                        .OnDelete = QStringLiteral("CASCADE"),
                                        .OnUpdate = QStringLiteral("NO_ACTION"),
                                        .IsNotTrusted = true});
    catalog.AddForeignKey(501, 10,
                          ForeignKeyRow{.Name = QStringLiteral("FK_Lines_Products"),
                                        .ReferencedSchema = QStringLiteral("dbo"),
                                        .ReferencedTable = QStringLiteral("Products"),
                                        .OnDelete = QStringLiteral("NO_ACTION"),
                                        .OnUpdate = QStringLiteral("NO_ACTION")});
    // The pairs arrive interleaved, 500, 501, 500, so Build must group them by constraint id and
    // keep the order within each group.
    catalog.AddForeignKeyColumn(500, QStringLiteral("OrderId"), QStringLiteral("Id"));
    catalog.AddForeignKeyColumn(501, QStringLiteral("ProductId"), QStringLiteral("Id"));
    catalog.AddForeignKeyColumn(500, QStringLiteral("Region"), QStringLiteral("RegionCode"));

    const TableInfo lines = Build().Tables[0];
    ASSERT_EQ(lines.ForeignKeys.size(), 2u);
    const ForeignKeyInfo& orders = lines.ForeignKeys[0];
    // Columns and ReferencedColumns are parallel lists: the entry at one position pairs with the
    // entry at the same position, here OrderId with Id and Region with RegionCode.
    EXPECT_EQ(Texts(orders.Columns), (std::vector<std::string>{"OrderId", "Region"}));
    EXPECT_EQ(Texts(orders.ReferencedColumns), (std::vector<std::string>{"Id", "RegionCode"}));
    EXPECT_EQ(S(orders.ReferencedFullName()), "sales.Orders");
    EXPECT_EQ(S(orders.OnDelete), "CASCADE");
    // Only the first key was added with this flag, which shows that it comes from the row.
    EXPECT_TRUE(orders.IsNotTrusted);
    EXPECT_EQ(Texts(lines.ForeignKeys[1].Columns), (std::vector<std::string>{"ProductId"}));
}

// An edge constraint arrives as one row per connection, and each row repeats the constraint's own
// data. Rows with the same constraint id must be merged into one constraint.
TEST_F(SchemaCatalog, AnEdgeConstraintWithTwoClausesIsListedOnce) {
    AddTable(40, Table("graph", "LivesIn", TableKind::Edge));
    // The members are the name, the delete action and the disabled flag.
    const EdgeConstraintRow livesIn{QStringLiteral("EC_LivesIn"), QStringLiteral("NO_ACTION"), false};
    const EdgeConnection personToCity{QStringLiteral("graph"), QStringLiteral("Person"), QStringLiteral("graph"),
                                      QStringLiteral("City")};
    const EdgeConnection companyToCity{QStringLiteral("graph"), QStringLiteral("Company"), QStringLiteral("graph"),
                                       QStringLiteral("City")};
    catalog.AddEdgeConnection(40, 700, livesIn, personToCity);
    catalog.AddEdgeConnection(40, 700, livesIn, companyToCity);
    // This constraint allows the same connection as 700 but has its own id, so it must stay
    // separate: merging goes by id and not by content.
    catalog.AddEdgeConnection(40, 701, EdgeConstraintRow{QStringLiteral("EC_Other"), QStringLiteral("CASCADE"), true},
                              personToCity);

    const TableInfo edge = Build().Tables[0];
    // Three rows give two constraints, 700 with two connections and 701 with one.
    ASSERT_EQ(edge.EdgeConstraints.size(), 2u);
    EXPECT_EQ(S(edge.EdgeConstraints[0].Name), "EC_LivesIn");
    ASSERT_EQ(edge.EdgeConstraints[0].Connections.size(), 2u);
    EXPECT_EQ(edge.EdgeConstraints[0].Connections[0], personToCity);
    EXPECT_EQ(edge.EdgeConstraints[0].Connections[1], companyToCity);
    EXPECT_EQ(S(edge.EdgeConstraints[1].OnDelete), "CASCADE");
    EXPECT_TRUE(edge.EdgeConstraints[1].IsDisabled);
    EXPECT_EQ(edge.EdgeConstraints[1].Connections.size(), 1u);
}

TEST_F(SchemaCatalog, CheckConstraintsStayWithTheirTable) {
    AddTable(10, Table("dbo", "Orders"));
    // Indexing the map creates the list for table 10 on first use, and the next line adds to the
    // same list.
    catalog.CheckConstraints[10].push_back(
        CheckConstraintInfo{QStringLiteral("CK_Orders"), std::nullopt, QStringLiteral("([A]<[B])"), false});
    catalog.CheckConstraints[10].push_back(
        CheckConstraintInfo{QStringLiteral("CK_Total"), QStringLiteral("Total"), QStringLiteral("([Total]>=(0))"), true});
    // No table has id 99, so this constraint must not show up under Orders.
    catalog.CheckConstraints[99].push_back(CheckConstraintInfo{QStringLiteral("CK_Elsewhere")});
    const TableInfo orders = Build().Tables[0];
    ASSERT_EQ(orders.CheckConstraints.size(), 2u);
    // A check that compares two columns belongs to the table and names no column, while CK_Total
    // is tied to one column.
    EXPECT_FALSE(orders.CheckConstraints[0].Column.has_value());
    EXPECT_EQ(orders.CheckConstraints[1].Column, QStringLiteral("Total"));
}

// Modules share one order, and Build sends those of kind VIEW to the views and the others to the
// routines.
TEST_F(SchemaCatalog, ViewsAndRoutinesAreSplitByTheExactViewKind) {
    AddModule(100, Module("rpt", "vSales", "VIEW"));
    AddModule(101, Module("dbo", "GetOrders", "SQL_STORED_PROCEDURE"));
    AddModule(102, Module("dbo", "TaxOf", "SQL_SCALAR_FUNCTION"));
    // The kind is compared with exact case, so "view" is not a view and lands among the routines
    // instead of being lost.
    AddModule(103, Module("dbo", "OddOne", "view"));
    AddModule(104, Module("rpt", "vCustomers", "VIEW"));
    const DatabaseSchema schema = Build();
    // Ids 100 and 104 become the views. Each list keeps the arrival order of its own entries,
    // whatever stood between them.
    ASSERT_EQ(schema.Views.size(), 2u);
    EXPECT_EQ(S(schema.Views[0].FullName()), "rpt.vSales");
    EXPECT_EQ(S(schema.Views[1].FullName()), "rpt.vCustomers");
    ASSERT_EQ(schema.Routines.size(), 3u);
    EXPECT_EQ(S(schema.Routines[0].Name), "GetOrders");
    EXPECT_EQ(S(schema.Routines[1].Name), "TaxOf");
    EXPECT_EQ(S(schema.Routines[2].Name), "OddOne");
}

// View columns are built from the same ColumnRow type as table columns but take over fewer
// members, so the others are filled here to show that they are left behind.
TEST_F(SchemaCatalog, ViewColumnsHaveOnlyTheModuleMembers) {
    AddModule(100, Module("rpt", "vSales", "VIEW"));
    // A module without a definition counts as encrypted, which IsEncrypted reports below.
    catalog.Modules.at(100).Definition.reset();
    catalog.Modules.at(100).IsSchemaBound = true;
    ColumnRow id = Column("Id", "int");
    id.IsIdentity = true;
    ColumnRow name = Column("Name", "nvarchar(50)");
    name.Nullable = true;
    name.Collation = QStringLiteral("Latin1_General_CI_AS");
    // Rows of result set 13 never carry these; a module column ignores them anyway.
    name.Computed = QStringLiteral("x");
    name.BaseType = QStringLiteral("nvarchar(50)");
    // In a table column a key alone would be enough to produce an encryption; in a view column it
    // must not.
    name.EncryptionKey = QStringLiteral("CEK");
    // Module columns have their own store, apart from the one AddColumn fills for tables.
    catalog.AddModuleColumn(100, 1, id);
    catalog.AddModuleColumn(100, 2, name);
    // Views use class 1 as tables do, so minor id 2 is the column Name and 0 the view itself.
    catalog.AddExtendedProperty(1, 100, 2, QStringLiteral("MS_Description"), QStringLiteral("Customer name"));
    catalog.AddExtendedProperty(1, 100, 0, QStringLiteral("MS_Description"), QStringLiteral("Sales by day"));

    const ViewInfo view = Build().Views[0];
    EXPECT_TRUE(view.IsEncrypted());
    EXPECT_TRUE(view.IsSchemaBound);
    EXPECT_EQ(view.Description, QStringLiteral("Sales by day"));
    ASSERT_EQ(view.Columns.size(), 2u);
    EXPECT_TRUE(view.Columns[0].IsIdentity);
    const ColumnInfo& column = view.Columns[1];
    EXPECT_EQ(S(column.Type), "nvarchar(50)");
    EXPECT_TRUE(column.Nullable);
    EXPECT_EQ(column.Collation, QStringLiteral("Latin1_General_CI_AS"));
    EXPECT_EQ(column.Description, QStringLiteral("Customer name"));
    EXPECT_FALSE(column.Computed.has_value());
    // A table column always gets a base type, by falling back to its own type if need be, but a
    // view column has none even when the row carries one.
    EXPECT_FALSE(column.BaseType.has_value());
    EXPECT_FALSE(column.Encryption.has_value());
    EXPECT_FALSE(column.MaskingFunction.has_value());
    EXPECT_FALSE(column.GeneratedAlways.has_value());
}

// A scalar function's return value arrives as a parameter row, and Build has to tell it apart by
// its parameter id.
TEST_F(SchemaCatalog, AScalarFunctionsReturnValueIsNoParameter) {
    AddModule(200, Module("dbo", "TaxOf", "SQL_SCALAR_FUNCTION"));
    AddModule(201, Module("dbo", "SaveOrder", "SQL_STORED_PROCEDURE"));
    catalog.Modules.at(201).ExecuteAs = QStringLiteral("OWNER");
    // Parameter id 0 marks the return value. Its type becomes ReturnType and the row is not listed
    // among the parameters.
    catalog.AddParameter(200, 0, ParameterRow{QString(), QStringLiteral("decimal(18,2)"), true, false});
    catalog.AddParameter(200, 1, ParameterRow{QStringLiteral("@net"), QStringLiteral("decimal(18,2)"), false, false});
    catalog.AddParameter(201, 1, ParameterRow{QStringLiteral("@lines"), QStringLiteral("dbo.LineTable"), false, true});
    catalog.AddParameter(201, 2, ParameterRow{QStringLiteral("@id"), QStringLiteral("int"), true, false});
    // Class 2 means a parameter: the major id is the routine and the minor id the parameter, so
    // this text belongs to @id and not to @lines.
    catalog.AddExtendedProperty(2, 201, 2, QStringLiteral("MS_Description"), QStringLiteral("The new order"));

    const DatabaseSchema schema = Build();
    const RoutineInfo& function = schema.Routines[0];
    EXPECT_EQ(function.ReturnType, QStringLiteral("decimal(18,2)"));
    // Two rows went in for the function, ids 0 and 1, and only @net remains a parameter.
    ASSERT_EQ(function.Parameters.size(), 1u);
    EXPECT_EQ(S(function.Parameters[0].Name), "@net");
    EXPECT_FALSE(function.IsProcedure());

    const RoutineInfo& procedure = schema.Routines[1];
    // The procedure has no row with id 0, so its return type is absent rather than empty.
    EXPECT_FALSE(procedure.ReturnType.has_value());
    EXPECT_TRUE(procedure.IsProcedure());
    EXPECT_EQ(procedure.ExecuteAs, QStringLiteral("OWNER"));
    ASSERT_EQ(procedure.Parameters.size(), 2u);
    EXPECT_TRUE(procedure.Parameters[0].IsReadOnly);
    EXPECT_FALSE(procedure.Parameters[0].Description.has_value());
    EXPECT_TRUE(procedure.Parameters[1].IsOutput);
    EXPECT_EQ(procedure.Parameters[1].Description, QStringLiteral("The new order"));
    EXPECT_TRUE(procedure.Columns.empty());
}

// The events of a trigger arrive as one comma-separated text. The four rows cover several events,
// one event, none at all, and odd spacing.
TEST_F(SchemaCatalog, TriggersSplitTheirEventsAtEveryComma) {
    // A database trigger has no schema and no parent, so its full name is the bare name "ddlAudit"
    // without a leading dot.
    const TriggerRow database{.Name = QStringLiteral("ddlAudit"), .Created = Created, .Modified = Modified, .Events = QStringLiteral("ALTER_TABLE,CREATE_TABLE")};
    const TriggerRow table{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("trgOrders"), .Parent = QStringLiteral("dbo.Orders"), .IsInsteadOf = true, .Definition = QStringLiteral("CREATE TRIGGER ..."), .Events = QStringLiteral("DELETE")};
    const TriggerRow silent{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("trgNone"), .IsDisabled = true};
    // The text is split but not trimmed, and empty pieces stay: "A, B," gives "A", " B" with its
    // space, and an empty last entry.
    const TriggerRow odd{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("trgOdd"), .Events = QStringLiteral("A, B,")};
    // Triggers hold their order together with their ids, so no separate order list is filled as
    // for tables and modules.
    catalog.Triggers = {{300, database}, {301, table}, {302, silent}, {303, odd}};
    catalog.AddExtendedProperty(1, 301, 0, QStringLiteral("MS_Description"), QStringLiteral("Keeps history"));
    catalog.AddExtendedProperty(1, 301, 0, QStringLiteral("Other"), QStringLiteral("not kept for triggers"));

    const DatabaseSchema schema = Build();
    ASSERT_EQ(schema.Triggers.size(), 4u);
    EXPECT_EQ(S(schema.Triggers[0].FullName()), "ddlAudit");
    EXPECT_EQ(Texts(schema.Triggers[0].Events), (std::vector<std::string>{"ALTER_TABLE", "CREATE_TABLE"}));
    EXPECT_EQ(S(schema.Triggers[1].FullName()), "dbo.trgOrders");
    EXPECT_EQ(schema.Triggers[1].Parent, QStringLiteral("dbo.Orders"));
    EXPECT_TRUE(schema.Triggers[1].IsInsteadOf);
    EXPECT_EQ(Texts(schema.Triggers[1].Events), (std::vector<std::string>{"DELETE"}));
    EXPECT_EQ(schema.Triggers[1].Description, QStringLiteral("Keeps history"));
    // A trigger without an event text gets an empty list, not a list with one empty entry, which
    // is what splitting an empty string would give.
    EXPECT_TRUE(schema.Triggers[2].Events.empty());
    EXPECT_TRUE(schema.Triggers[2].IsDisabled);
    EXPECT_EQ(Texts(schema.Triggers[3].Events), (std::vector<std::string>{"A", " B", ""}));
}

// A table type has two ids, that of the type and that of the hidden table object which owns its
// columns. Build must use the second one to find the columns.
TEST_F(SchemaCatalog, ATableTypeListsTheColumnsOfItsTableObject) {
    // LineTable has type id 257 and table object id 900, the last member. Phone is an alias type,
    // so it has a base type and no table object.
    catalog.UserTypes = {
        {257, UserTypeRow{QStringLiteral("dbo"), QStringLiteral("LineTable"), true, std::nullopt, false, 900}},
        {258, UserTypeRow{QStringLiteral("dbo"), QStringLiteral("Phone"), false, QStringLiteral("nvarchar(20)"), true,
                          std::nullopt}}};
    // The columns are stored under 900; stored under 257 they would not be found.
    catalog.AddModuleColumn(900, 1, Column("Sku", "varchar(20)"));
    catalog.AddModuleColumn(900, 2, Column("Quantity", "int"));
    // The description of a column of the type follows the table object too: class 1, object 900,
    // column 2.
    catalog.AddExtendedProperty(1, 900, 2, QStringLiteral("MS_Description"), QStringLiteral("How many"));
    // Class 6 means a type, and here the type id itself is the key.
    catalog.AddExtendedProperty(6, 258, 0, QStringLiteral("MS_Description"), QStringLiteral("A phone number"));

    const DatabaseSchema schema = Build();
    ASSERT_EQ(schema.UserTypes.size(), 2u);
    const UserTypeInfo& table = schema.UserTypes[0];
    EXPECT_TRUE(table.IsTableType);
    EXPECT_FALSE(table.BaseType.has_value());
    ASSERT_EQ(table.Columns.size(), 2u);
    EXPECT_EQ(S(table.Columns[0].Name), "Sku");
    EXPECT_EQ(table.Columns[1].Description, QStringLiteral("How many"));
    const UserTypeInfo& alias = schema.UserTypes[1];
    EXPECT_EQ(S(alias.FullName()), "dbo.Phone");
    EXPECT_EQ(alias.BaseType, QStringLiteral("nvarchar(20)"));
    EXPECT_TRUE(alias.Nullable);
    // Without a table object there is nothing to look up, so the alias type has no columns.
    EXPECT_TRUE(alias.Columns.empty());
    EXPECT_EQ(alias.Description, QStringLiteral("A phone number"));
}

// Sequences and synonyms are objects, so their descriptions are found under class 1 with their own
// ids, as for tables.
TEST_F(SchemaCatalog, SequencesAndSynonymsTakeTheirDescriptions) {
    // The numbers of a sequence are kept as text, so a bound like 9223372036854775807 passes
    // through digit by digit.
    catalog.Sequences = {{600, SequenceRow{QStringLiteral("dbo"), QStringLiteral("OrderNumbers"), QStringLiteral("bigint"),
                                           QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                                           QStringLiteral("9223372036854775807"), false, QStringLiteral("NO CACHE")}},
                         {601, SequenceRow{QStringLiteral("dbo"), QStringLiteral("Tickets"), QStringLiteral("int"),
                                           QStringLiteral("100"), QStringLiteral("5"), QStringLiteral("0"),
                                           QStringLiteral("1000"), true, std::nullopt}}};
    catalog.Synonyms = {{650, SynonymRow{QStringLiteral("ref"), QStringLiteral("Cities"), QStringLiteral("[Geo].[dbo].[Cities]")}}};
    catalog.AddExtendedProperty(1, 600, 0, QStringLiteral("MS_Description"), QStringLiteral("Order numbers"));
    catalog.AddExtendedProperty(1, 650, 0, QStringLiteral("MS_Description"), QStringLiteral("Shared cities"));

    const DatabaseSchema schema = Build();
    ASSERT_EQ(schema.Sequences.size(), 2u);
    EXPECT_EQ(schema.Sequences[0].Cache, QStringLiteral("NO CACHE"));
    EXPECT_EQ(schema.Sequences[0].Maximum, QStringLiteral("9223372036854775807"));
    EXPECT_EQ(schema.Sequences[0].Description, QStringLiteral("Order numbers"));
    // An absent cache setting stays absent and is not turned into "NO CACHE", which the first
    // sequence really has.
    EXPECT_FALSE(schema.Sequences[1].Cache.has_value());
    EXPECT_TRUE(schema.Sequences[1].IsCycling);
    EXPECT_FALSE(schema.Sequences[1].Description.has_value());
    ASSERT_EQ(schema.Synonyms.size(), 1u);
    EXPECT_EQ(schema.Synonyms[0].Target, QStringLiteral("[Geo].[dbo].[Cities]"));
    EXPECT_EQ(schema.Synonyms[0].Description, QStringLiteral("Shared cities"));
}

// Role membership arrives as pairs of names, not ids, so Build matches principals to it by name,
// with exact case.
TEST_F(SchemaCatalog, PrincipalsFindTheirRolesAndMembersByExactName) {
    catalog.Principals = {
        {5, PrincipalRow{QStringLiteral("app"), QStringLiteral("SQL_USER"), QStringLiteral("dbo"),
                         QStringLiteral("INSTANCE"), Created, QStringLiteral("app_login")}},
        {6, PrincipalRow{QStringLiteral("Readers"), QStringLiteral("DATABASE_ROLE"), std::nullopt, QStringLiteral("NONE"),
                         Created, std::nullopt}},
        {7, PrincipalRow{QStringLiteral("Writers"), QStringLiteral("DATABASE_ROLE"), std::nullopt, std::nullopt, Created,
                         std::nullopt}}};
    // The first name is the role and the second its member, so the last pair makes the role
    // Writers a member of db_owner.
    catalog.RoleMembers = {{QStringLiteral("Readers"), QStringLiteral("app")},
                           {QStringLiteral("Readers"), QStringLiteral("APP")},
                           {QStringLiteral("Writers"), QStringLiteral("app")},
                           {QStringLiteral("db_owner"), QStringLiteral("Writers")}};
    // Class 4 means a database principal, and 6 is the id of Readers.
    catalog.AddExtendedProperty(4, 6, 0, QStringLiteral("MS_Description"), QStringLiteral("Read-only access"));

    const DatabaseSchema schema = Build();
    ASSERT_EQ(schema.Principals.size(), 3u);
    const PrincipalInfo& app = schema.Principals[0];
    // The pair with "APP" does not count for "app", so Readers is listed once. The roles follow
    // the order of the pairs.
    EXPECT_EQ(Texts(app.MemberOf), (std::vector<std::string>{"Readers", "Writers"}));
    EXPECT_TRUE(app.Members.empty());
    EXPECT_EQ(app.Login, QStringLiteral("app_login"));
    EXPECT_FALSE(app.IsRole());
    const PrincipalInfo& readers = schema.Principals[1];
    // Members are taken from the pairs as they stand, so "APP" is listed although no principal has
    // that name.
    EXPECT_EQ(Texts(readers.Members), (std::vector<std::string>{"app", "APP"}));
    EXPECT_TRUE(readers.MemberOf.empty());
    EXPECT_TRUE(readers.IsRole());
    EXPECT_EQ(readers.Description, QStringLiteral("Read-only access"));
    EXPECT_FALSE(readers.Login.has_value());
    // db_owner has no principal row here, yet it is still named as a role that Writers belongs to.
    EXPECT_EQ(Texts(schema.Principals[2].MemberOf), (std::vector<std::string>{"db_owner"}));
    EXPECT_EQ(Texts(schema.Principals[2].Members), (std::vector<std::string>{"app"}));
}

// A dependency is kept only when its referencing object was built as a table, module or trigger,
// compared by full name.
TEST_F(SchemaCatalog, DependenciesFromUnbuiltObjectsAreDropped) {
    AddTable(10, Table("dbo", "Orders"));
    AddModule(100, Module("rpt", "vSales", "VIEW"));
    AddModule(101, Module("dbo", "GetOrders", "SQL_STORED_PROCEDURE"));
    catalog.Triggers = {{300, TriggerRow{.Name = QStringLiteral("ddlAudit")}},
                        {301, TriggerRow{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("trgOrders")}}};
    // Only the referencing name matters for the filter; the referenced schema is the same in all
    // of these rows.
    auto dependency = [](const char* referencing, const char* name) {
        return DependencyInfo{.Referencing = QString::fromUtf8(referencing),
                              .ReferencedSchema = QStringLiteral("dbo"),
                              .ReferencedName = QString::fromUtf8(name)};
    };
    // Seven rows go in and five remain: dbo.Hidden was never built, and RPT.vSales differs in case
    // from rpt.vSales. The referenced side is not checked, so AuditLog and TaxOf may be unknown.
    catalog.Dependencies = {dependency("rpt.vSales", "Orders"), dependency("dbo.GetOrders", "Orders"),
                            dependency("dbo.Hidden", "Orders"), dependency("ddlAudit", "AuditLog"),
                            dependency("dbo.trgOrders", "AuditLog"), dependency("RPT.vSales", "Orders"),
                            dependency("dbo.Orders", "TaxOf")};
    const DatabaseSchema schema = Build();
    std::vector<std::string> kept;
    for (const DependencyInfo& d : schema.Dependencies) kept.push_back(S(d.Referencing));
    // The trigger without a schema matches by its bare name, and the kept rows stay in the order
    // of arrival.
    EXPECT_EQ(kept, (std::vector<std::string>{"rpt.vSales", "dbo.GetOrders", "ddlAudit", "dbo.trgOrders", "dbo.Orders"}));
}

// Build neither sorts nor filters permissions: both are kept although no schema or principal row
// exists for the names they mention.
TEST_F(SchemaCatalog, PermissionsAreKeptAsTheyArrived) {
    catalog.Permissions = {PermissionInfo{QStringLiteral("app"), QStringLiteral("SELECT"), QStringLiteral("GRANT"),
                                          QStringLiteral("SCHEMA"), QStringLiteral("sales"), std::nullopt},
                           PermissionInfo{QStringLiteral("app"), QStringLiteral("EXECUTE"), QStringLiteral("DENY"),
                                          QStringLiteral("DATABASE"), std::nullopt, std::nullopt}};
    const DatabaseSchema schema = Build();
    ASSERT_EQ(schema.Permissions.size(), 2u);
    EXPECT_EQ(schema.Permissions[0], catalog.Permissions[0]);
    EXPECT_EQ(schema.Permissions[1], catalog.Permissions[1]);
}

// Child rows may arrive for objects that have no row of their own. They are skipped without an
// error and never create the missing parent.
TEST_F(SchemaCatalog, RowsOfObjectsOutsideTheModelAreIgnored) {
    AddTable(10, Table("dbo", "Orders"));
    // Id 11 was never added as a table, so its column, index and space below have no owner and
    // must not end up in table 10 either.
    catalog.AddColumn(11, 1, Column("Hidden", "int"));
    catalog.AddIndex(11, 1, IndexRow{.Name = QStringLiteral("PK_Hidden"), .Type = QStringLiteral("CLUSTERED")});
    catalog.AddParameter(999, 1, ParameterRow{QStringLiteral("@x"), QStringLiteral("int")});
    catalog.AddModuleColumn(998, 1, Column("c", "int"));
    catalog.Space.insert_or_assign(11, TableSpace{.Rows = 1});
    const DatabaseSchema schema = Build();
    ASSERT_EQ(schema.Tables.size(), 1u);
    EXPECT_TRUE(schema.Tables[0].Columns.empty());
    EXPECT_TRUE(schema.Tables[0].Indexes.empty());
    EXPECT_FALSE(schema.Tables[0].Space.has_value());
    EXPECT_TRUE(schema.Routines.empty());
    EXPECT_TRUE(schema.Views.empty());
}

// Lists from two builds are unequal even when their content is the same, because a shared list
// compares by identity. To compare content, go element by element, as Texts does.
TEST_F(SchemaCatalog, TwoBuildsOfTheSameRowsNeverCompareEqual) {
    AddTable(10, Table("dbo", "Orders"));
    catalog.AddColumn(10, 1, Column("Id", "int"));
    const DatabaseSchema first = Build();
    const DatabaseSchema second = Build();
    EXPECT_NE(first, second);
    EXPECT_NE(first.Tables[0], second.Tables[0]);
    EXPECT_NE(first.Tables[0].Columns, second.Tables[0].Columns);
    // The single values are equal, so the differences above come from the lists and not from the
    // data.
    EXPECT_EQ(first.Tables[0].Columns[0].Name, second.Tables[0].Columns[0].Name);
    // A copy of one build that only gains its server information keeps every list.
    DatabaseSchema withServer = first;
    // Copying a schema shares its lists, so equality with the first build holds for them; only the
    // server information now differs.
    withServer.ServerInfo = ServerInfo{.Name = QStringLiteral("db1")};
    EXPECT_EQ(withServer.Tables, first.Tables);
    // With that one difference removed, the copy equals the original again as a whole.
    withServer.ServerInfo.reset();
    EXPECT_EQ(withServer, first);
}

// Rows is the find-or-create step for a map of lists: a missing key gets an empty list, and the
// caller gets a reference to the stored list, not a copy.
TEST(SchemaCatalogRows, RowsStoresAnEmptyListOnFirstUse) {
    Catalog catalog;
    EXPECT_FALSE(catalog.Columns.contains(7));
    std::vector<std::pair<std::int32_t, ColumnRow>>& rows = Catalog::Rows(catalog.Columns, 7);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(catalog.Columns.contains(7));
    catalog.AddColumn(7, 1, Column("Id", "int"));
    // The same address shows that AddColumn used the list created above, so the row it added is
    // visible through the earlier reference.
    EXPECT_EQ(&Catalog::Rows(catalog.Columns, 7), &rows);
    EXPECT_EQ(rows.size(), 1u);
}

// Unlike the built schema with its shared lists, two row records made separately from the same
// values are equal.
TEST(SchemaCatalogRows, RowRecordsCompareByValueAndPrintTheirFields) {
    const IndexRow a{.Name = QStringLiteral("PK"), .Type = QStringLiteral("CLUSTERED"), .IsPrimaryKey = true};
    EXPECT_EQ(a, (IndexRow{.Name = QStringLiteral("PK"), .Type = QStringLiteral("CLUSTERED"), .IsPrimaryKey = true}));
    // The two rows differ only in IsPrimaryKey, so that flag takes part in the comparison.
    EXPECT_NE(a, (IndexRow{.Name = QStringLiteral("PK"), .Type = QStringLiteral("CLUSTERED")}));
    // Flags print as True or False, and an absent optional prints as nothing. That leaves two
    // spaces after "Filter =", which are part of the expected text.
    EXPECT_EQ(S(a.ToString()),
              "IndexRow { Name = PK, Type = CLUSTERED, IsUnique = False, IsPrimaryKey = True, IsUniqueConstraint = False, "
              "IsDisabled = False, Filter =  }");
    // The absent base type leaves "BaseType = ," in the middle of the text, so the field is still
    // named.
    EXPECT_EQ(S(UserTypeRow{QStringLiteral("dbo"), QStringLiteral("T"), true, std::nullopt, false, 42}.ToString()),
              "UserTypeRow { Schema = dbo, Name = T, IsTableType = True, BaseType = , Nullable = False, TableObjectId = 42 }");
    EXPECT_EQ(S(SchemaRow{5, QStringLiteral("sales"), QStringLiteral("dbo")}.ToString()),
              "SchemaRow { Id = 5, Name = sales, Owner = dbo }");
    const DatabaseRow database{.Name = QStringLiteral("Sales"), .CompatibilityLevel = 150};
    // The comma belongs to the search text, so a longer number such as 1500 would not match.
    EXPECT_NE(S(database.ToString()).find("CompatibilityLevel = 150,"), std::string::npos);
    DatabaseRow again = database;
    EXPECT_EQ(again, database);
    // The option list is part of the comparison too, so adding one option makes the copy differ.
    again.Options = {DatabaseOption{QStringLiteral("Auto close"), QStringLiteral("OFF")}};
    EXPECT_NE(again, database);
}

}  // namespace
}  // namespace Tarvelin::Sql::Schema::SchemaReader
