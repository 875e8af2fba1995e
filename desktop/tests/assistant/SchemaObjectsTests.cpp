/*
 * Checks how a database schema is turned into short text descriptions, in which order they come,
 * and how names are looked up. Most tests build a schema in memory, either the small shop or a few
 * one-column tables, and compare whole results, so a change in wording, order or spacing shows up
 * here. The order matters because the description is cut at a length limit: what is selected and
 * what is linked to it must come first to survive. Lookup by name follows one set of rules for
 * brackets, case and a left-out schema.
 */
#include "assistant/SchemaObjects.h"
#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace Tarvelin::Assistant {
namespace {

using namespace Sql::Schema;

ColumnInfo Col(const char* name, const char* type, bool nullable) {
    return ColumnInfo{.Name = QString::fromUtf8(name), .Type = QString::fromUtf8(type), .Nullable = nullable};
}

// One Id column is enough where only the table's name, order or links matter.
TableInfo PlainTable(const char* schema, const char* name) {
    return TableInfo{.Schema = QString::fromUtf8(schema), .Name = QString::fromUtf8(name), .Columns = SharedList<ColumnInfo>{Col("Id", "int", false)}};
}

// Always a single column that points at Id in the other table; the tests vary just the two ends.
ForeignKeyInfo Fk(const char* name, const char* column, const char* schema, const char* table) {
    return ForeignKeyInfo{.Name = QString::fromUtf8(name), .Columns = SharedList<QString>{QString::fromUtf8(column)}, .ReferencedSchema = QString::fromUtf8(schema), .ReferencedTable = QString::fromUtf8(table), .ReferencedColumns = SharedList<QString>{QStringLiteral("Id")}};
}

// A small shop: one of each fact the descriptions show.
DatabaseSchema Shop() {
    ColumnInfo id = Col("Id", "int", false);
    id.IsIdentity = true;
    ColumnInfo name = Col("Name", "nvarchar(100)", false);
    // Padded on purpose: the golden text shows "Full name" without the blanks.
    name.Description = QStringLiteral("  Full name ");
    ColumnInfo email = Col("Email", "nvarchar(200)", true);
    email.Default = QStringLiteral("('none')");
    ColumnInfo length = Col("NameLength", "int", true);
    length.Computed = QStringLiteral("(len([Name]))");

    TableInfo customer{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("Customer"), .Description = QStringLiteral("People who buy")};
    customer.Columns = SharedList<ColumnInfo>{id, name, email, length};
    // Three indexes for three outcomes. The primary key gets a PK line, the plain IX_Customer_Name
    // gets no line at all, and the unique one lists Email but not Name, whose last flag is set.
    customer.Indexes = SharedList<IndexInfo>{
        IndexInfo{.Name = QStringLiteral("PK_Customer"), .IsUnique = true, .IsPrimaryKey = true, .Columns = SharedList<IndexColumn>{{QStringLiteral("Id"), false, false}}},
        IndexInfo{.Name = QStringLiteral("IX_Customer_Name"),
                  .Columns = SharedList<IndexColumn>{{QStringLiteral("Name"), false, false}}},
        IndexInfo{.Name = QStringLiteral("UX_Customer_Email"), .IsUnique = true, .Columns = SharedList<IndexColumn>{{QStringLiteral("Email"), false, false}, {QStringLiteral("Name"), false, true}}},
    };
    customer.CheckConstraints = SharedList<CheckConstraintInfo>{CheckConstraintInfo{
        .Name = QStringLiteral("CK_Customer_Email"), .Definition = QStringLiteral("([Email] like '%@%')")}};

    TableInfo order = PlainTable("dbo", "Order");
    // Replaces the single column from PlainTable, so that the foreign key has its CustomerId
    // column in the table.
    order.Columns = SharedList<ColumnInfo>{Col("Id", "int", false), Col("CustomerId", "int", false)};
    order.ForeignKeys = SharedList<ForeignKeyInfo>{Fk("FK_Order_Customer", "CustomerId", "dbo", "Customer")};

    TableInfo edge = PlainTable("graph", "Knows");
    // The kind changes the word in the description: "graph.Knows (edge)" where the others say
    // "(table)".
    edge.Kind = TableKind::Edge;

    // A description of blanks alone counts as none, so the view's line ends after "(view)" with no
    // quotes.
    ViewInfo names{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("CustomerNames"), .Description = QStringLiteral(" ")};
    names.Columns = SharedList<ColumnInfo>{Col("Name", "nvarchar(100)", false)};

    // The three routines cover a procedure with an output parameter and a description, a function
    // with a return type, and a procedure with neither parameters nor description.
    RoutineInfo add{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("AddCustomer"), .Kind = QStringLiteral("SQL_STORED_PROCEDURE"), .Description = QStringLiteral("Adds one")};
    add.Parameters = SharedList<ParameterInfo>{{QStringLiteral("@Name"), QStringLiteral("nvarchar(100)"), false},
                                               {QStringLiteral("@Id"), QStringLiteral("int"), true}};
    RoutineInfo count{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("CustomerCount"), .Kind = QStringLiteral("SQL_SCALAR_FUNCTION"), .ReturnType = QStringLiteral("int")};
    RoutineInfo bare{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("Tidy"), .Kind = QStringLiteral("SQL_STORED_PROCEDURE")};

    DatabaseSchema schema;
    // The golden text and the order tests depend on the order of these lists, so a new object here
    // changes several expected results.
    schema.Tables = SharedList<TableInfo>{customer, order, edge};
    schema.Views = SharedList<ViewInfo>{names};
    schema.Routines = SharedList<RoutineInfo>{add, count, bare};
    return schema;
}

// Adds nothing between the descriptions, since each brings its own line end.
QString Joined(const std::vector<QString>& descriptions) {
    QString all;
    for (const QString& d : descriptions) all += d;
    return all;
}

// The first line of each description, which names the object.
QStringList Heads(const std::vector<QString>& descriptions) {
    QStringList heads;
    // Cuts at the first blank: "dbo.Order (table)" gives "dbo.Order". This holds only while the
    // test names contain no blanks.
    for (const QString& d : descriptions) heads << d.left(d.indexOf(u' '));
    return heads;
}

TEST(SchemaObjectsDescribe, GoldenDescriptionOfASmallSchema) {
    // The limit is far above the length of the text, so nothing is cut and no closing note
    // appears. The result also ends without a line break.
    EXPECT_EQ(SchemaObjects::Describe(Shop(), std::nullopt, 100000),
              QStringLiteral("dbo.Customer (table): \"People who buy\"\n"
                             "  Id int not null, identity\n"
                             "  Name nvarchar(100) not null: \"Full name\"\n"
                             "  Email nvarchar(200) null, default ('none')\n"
                             "  NameLength int null, computed as (len([Name]))\n"
                             "  PK PK_Customer (Id)\n"
                             "  unique UX_Customer_Email (Email)\n"
                             "  check CK_Customer_Email: ([Email] like '%@%')\n"
                             "dbo.Order (table)\n"
                             "  Id int not null\n"
                             "  CustomerId int not null\n"
                             "  FK FK_Order_Customer (CustomerId) -> dbo.Customer (Id)\n"
                             "graph.Knows (edge)\n"
                             "  Id int not null\n"
                             "dbo.CustomerNames (view)\n"
                             "  Name nvarchar(100) not null\n"
                             "dbo.AddCustomer (procedure): @Name nvarchar(100), @Id int output: \"Adds one\"\n"
                             "dbo.CustomerCount (function) returns int\n"
                             "dbo.Tidy (procedure)"));
}

TEST(SchemaObjectsOrder, WithoutASelectionTablesViewsRoutinesInSchemaOrder) {
    // A selection of blanks is treated like no selection.
    EXPECT_EQ(Heads(SchemaObjects::Order(Shop(), QStringLiteral("  "))),
              (QStringList{"dbo.Customer", "dbo.Order", "graph.Knows", "dbo.CustomerNames", "dbo.AddCustomer",
                           "dbo.CustomerCount", "dbo.Tidy"}));
}

TEST(SchemaObjectsOrder, SelectedFirstThenLinkedByForeignKeysThenTheRest) {
    DatabaseSchema schema;
    TableInfo address = PlainTable("dbo", "Address");
    TableInfo customer = PlainTable("dbo", "Customer");
    customer.ForeignKeys = SharedList<ForeignKeyInfo>{Fk("FK_Customer_Country", "CountryId", "ref", "Country")};
    TableInfo order = PlainTable("dbo", "Order");
    order.ForeignKeys = SharedList<ForeignKeyInfo>{Fk("FK_Order_Customer", "CustomerId", "dbo", "Customer")};
    TableInfo line = PlainTable("dbo", "OrderLine");
    line.ForeignKeys = SharedList<ForeignKeyInfo>{Fk("FK_Line_Order", "OrderId", "dbo", "Order")};
    // OrderLine stands before Order here, yet Order must come out ahead of it, so the result can't
    // be the list's own order by chance.
    schema.Tables = SharedList<TableInfo>{address,
                                          PlainTable("ref", "Country"),
                                          customer,
                                          line,
                                          order,
                                          PlainTable("sales", "Customer")};

    // Country is linked because Customer refers to it, and Order because it refers to Customer:
    // foreign keys count in both directions. Address, OrderLine and sales.Customer follow in
    // schema order.
    EXPECT_EQ(Heads(SchemaObjects::Order(schema, QStringLiteral("dbo.Customer"))),
              (QStringList{"dbo.Customer", "ref.Country", "dbo.Order", "dbo.Address", "dbo.OrderLine",
                           "sales.Customer"}))
        << "one level of links only: the order lines stay behind";
    // Blanks and case are ignored. Both Customer tables come first, in schema order, and then the
    // tables linked to them.
    EXPECT_EQ(Heads(SchemaObjects::Order(schema, QStringLiteral(" customer "))),
              (QStringList{"dbo.Customer", "sales.Customer", "ref.Country", "dbo.Order", "dbo.Address",
                           "dbo.OrderLine"}))
        << "a bare name selects it in every schema";
}

TEST(SchemaObjectsOrder, DependenciesLinkBothWaysAndAMissingSchemaMeansDbo) {
    DatabaseSchema schema;
    schema.Tables = SharedList<TableInfo>{PlainTable("dbo", "A"), PlainTable("dbo", "Customer"),
                                          PlainTable("sales", "Customer")};
    schema.Views = SharedList<ViewInfo>{ViewInfo{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("V")},
                                        ViewInfo{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("W")}};
    // The first dependency names no schema for Customer and must be read as dbo.Customer, not
    // sales.Customer. The second links V and A, which are never selected here, so it must not move
    // either of them.
    schema.Dependencies = SharedList<DependencyInfo>{
        DependencyInfo{.Referencing = QStringLiteral("dbo.W"), .ReferencedName = QStringLiteral("Customer")},
        DependencyInfo{.Referencing = QStringLiteral("dbo.V"), .ReferencedSchema = QStringLiteral("dbo"), .ReferencedName = QStringLiteral("A")}};
    // W comes forward because it uses the selected table, although views otherwise follow all
    // tables.
    EXPECT_EQ(Heads(SchemaObjects::Order(schema, QStringLiteral("dbo.Customer"))),
              (QStringList{"dbo.Customer", "dbo.W", "dbo.A", "sales.Customer", "dbo.V"}));
    // The same link from the other end: with W selected, the table it uses comes second. The
    // brackets in the selection make no difference.
    EXPECT_EQ(Heads(SchemaObjects::Order(schema, QStringLiteral("[dbo].[W]"))),
              (QStringList{"dbo.W", "dbo.Customer", "dbo.A", "sales.Customer", "dbo.V"}));
}

TEST(SchemaObjectsDescribe, CutsAtTheFirstDescriptionThatDoesNotFitAndCountsTheRest) {
    DatabaseSchema schema;
    std::vector<TableInfo> tables;
    // PlainTable copies the name into a QString, so the temporary bytes only have to live until
    // the end of this statement.
    for (int i = 0; i < 10; ++i) tables.push_back(PlainTable("dbo", QStringLiteral("T%1").arg(i).toUtf8().constData()));
    schema.Tables = SharedList<TableInfo>(tables);
    const std::vector<QString> all = SchemaObjects::Order(schema, std::nullopt);
    const QString three = all[0] + all[1] + all[2];
    const QString note = QStringLiteral(
        "(7 more objects are not listed, as the list was too long; ask for the ones you need rather than guess)");
    // The limit has to leave room for the closing note as well: with 175 characters beyond the
    // first three descriptions, those three are listed and the other 7 of the 10 are counted.
    EXPECT_EQ(SchemaObjects::Describe(schema, std::nullopt, three.size() + 175), three + note);
    // One character short of room for the fourth description. It is left out whole rather than cut
    // in the middle, so the result is the same as above.
    EXPECT_EQ(SchemaObjects::Describe(schema, std::nullopt, three.size() + 175 + all[3].size() - 1), three + note);
    // At this limit no description fits, and the note stands alone with all 10 counted.
    EXPECT_EQ(SchemaObjects::Describe(schema, std::nullopt, 175),
              QStringLiteral("(10 more objects are not listed, as the list was too long; ask for the ones you need "
                             "rather than guess)"));
    EXPECT_EQ(SchemaObjects::Describe(schema, std::nullopt, 100000), Joined(all).trimmed());
    // With no objects there is nothing to leave out, so even a tiny limit gives an empty text and
    // no note.
    EXPECT_EQ(SchemaObjects::Describe(DatabaseSchema(), std::nullopt, 10), QString());
}

TEST(SchemaObjectsFind, ByBracketedBlankPaddedAndBareNamesKindsInOrder) {
    DatabaseSchema schema = Shop();
    // "Orders" differs from the table "Order" by one letter, so finding it shows that whole names
    // are compared.
    schema.Synonyms = SharedList<SynonymInfo>{SynonymInfo{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("Orders")}};
    // A trigger without a schema is found and returned under its bare name, with no dot in front.
    schema.Triggers = SharedList<TriggerInfo>{TriggerInfo{.Schema = std::nullopt, .Name = QStringLiteral("Audit")}};
    // The result is the full name as the schema spells it, whatever case, brackets or padding the
    // search used. Blanks, empty brackets and unknown names give no result.
    const struct {
        const char* name;
        std::optional<QString> found;
    } cases[] = {
        {"[dbo].[Orders]", QStringLiteral("dbo.Orders")},
        {"  DBO.CUSTOMER ", QStringLiteral("dbo.Customer")},
        {"[Customer]", QStringLiteral("dbo.Customer")},
        {"customernames", QStringLiteral("dbo.CustomerNames")},
        {"Audit", QStringLiteral("Audit")},
        {"Knows", QStringLiteral("graph.Knows")},
        {"   ", std::nullopt},
        {"[]", std::nullopt},
        {"Nowhere", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SchemaObjects::Find(schema, QString::fromUtf8(c.name)), c.found) << c.name;

    // A table and a view of the same bare name: the table wins.
    schema.Views = SharedList<ViewInfo>{ViewInfo{.Schema = QStringLiteral("aaa"), .Name = QStringLiteral("Order")}};
    // Schema aaa sorts before dbo, so this also shows that the kind decides and not the alphabet.
    EXPECT_EQ(SchemaObjects::Find(schema, QStringLiteral("Order")), QStringLiteral("dbo.Order"));
}

// Tables, views, routines, types, sequences: within each kind the names keep the schema's order.
// An edge table is called plain "table" here, although its description says "edge".
TEST(SchemaObjectsNames, EveryKindInItsOrder) {
    DatabaseSchema schema = Shop();
    schema.UserTypes = SharedList<UserTypeInfo>{UserTypeInfo{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("Phone")}};
    schema.Sequences = SharedList<SequenceInfo>{SequenceInfo{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("Seq")}};
    QStringList kinds;
    for (const auto& [name, kind] : SchemaObjects::Names(schema)) kinds << name + u' ' + kind;
    EXPECT_EQ(kinds, (QStringList{"dbo.Customer table", "dbo.Order table", "graph.Knows table",
                                  "dbo.CustomerNames view", "dbo.AddCustomer procedure", "dbo.CustomerCount function",
                                  "dbo.Tidy procedure", "dbo.Phone type", "dbo.Seq sequence"}));
}

TEST(SchemaObjectsMatches, NameRuleTable) {
    // A name without a schema must equal the whole last part, and one with a schema must equal
    // both parts. So "omer" and "o.Customer" fail although "dbo.Customer" ends with them, which a
    // plain comparison of endings would let through.
    const struct {
        const char* full;
        const char* name;
        bool matches;
    } cases[] = {
        {"dbo.Customer", "Customer", true},
        {"dbo.Customer", "dbo.Customer", true},
        {"dbo.Customer", "[dbo].[Customer]", true},
        {"dbo.Customer", "DBO.CUSTOMER", true},
        {"dbo.Customer", "omer", false},
        {"dbo.Customer", "o.Customer", false},
        {"dbo.Customer", "Customers", false},
        {"sales.Customer", "dbo.Customer", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SchemaObjects::Matches(QString::fromUtf8(c.full), QString::fromUtf8(c.name)), c.matches)
            << c.full << " / " << c.name;
    }
}

}  // namespace
}  // namespace Tarvelin::Assistant
