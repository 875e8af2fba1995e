/*
 * Checks the records that describe tables, indexes, columns and constraints: the names, keys and
 * sizes they derive, how they compare, and the text they print. Small builders make the records,
 * and each test then changes single members to show which of them count. Two rules of comparison
 * meet here: plain fields compare by content, but a SharedList compares by the identity of its
 * storage, so two reads with the same content still differ. The last tests pin down that list and
 * its counterpart SharedValue, which compares by content. The tests keep no state between them and
 * can run in any order.
 */
#include "sql/Schema/TableInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tarvelin::Sql::Schema {
namespace {

// Gives the checks a std::string, which compares with plain literals and can be searched with
// find.
std::string S(const QString& text) { return text.toStdString(); }

IndexInfo Index(const char* name, const char* type, bool primaryKey, bool unique = false) {
    IndexInfo index;
    index.Name = QString::fromUtf8(name);
    index.Type = QString::fromUtf8(type);
    index.IsPrimaryKey = primaryKey;
    // A primary key counts as unique even when the caller leaves the last argument out, so
    // Index("PK_Orders", "CLUSTERED", true) prints IsUnique = True.
    index.IsUnique = unique || primaryKey;
    return index;
}

// A table as one read would give it: every list a new list.
TableInfo ReadOrders() {
    TableInfo table;
    table.Schema = QStringLiteral("dbo");
    table.Name = QStringLiteral("Orders");
    table.Columns = SharedList<ColumnInfo>({ColumnInfo{.Name = QStringLiteral("Id"), .Type = QStringLiteral("int")}});
    table.Indexes = SharedList<IndexInfo>({Index("PK_Orders", "CLUSTERED", true)});
    // The empty vector is passed on purpose. A default-made SharedList would be the one common
    // empty list, and two reads would then agree on this member.
    table.ForeignKeys = SharedList<ForeignKeyInfo>(std::vector<ForeignKeyInfo>{});
    table.CheckConstraints = SharedList<CheckConstraintInfo>(std::vector<CheckConstraintInfo>{});
    table.EdgeConstraints = SharedList<EdgeConstraintInfo>(std::vector<EdgeConstraintInfo>{});
    table.ExtendedProperties = SharedList<ExtendedProperty>(std::vector<ExtendedProperty>{});
    return table;
}

TEST(SchemaTableInfo, FullNameJoinsSchemaAndNameWithoutBrackets) {
    struct Case {
        const char* schema;
        const char* name;
        const char* fullName;
    };
    // The parts are joined as they are, so a dot or bracket inside a name stays.
    // "sales.eu.orders.2024" can't be split back into its two parts, which makes the result unfit
    // as a quoted SQL name; TableScript::QuoteName builds that form.
    for (const Case& c : {Case{"dbo", "Order Details", "dbo.Order Details"},
                          Case{"sales.eu", "orders.2024", "sales.eu.orders.2024"},
                          Case{"x]y", "[a]", "x]y.[a]"},
                          Case{"", "", "."}}) {
        TableInfo table{.Schema = QString::fromUtf8(c.schema), .Name = QString::fromUtf8(c.name)};
        EXPECT_EQ(S(table.FullName()), c.fullName) << c.schema << " / " << c.name;
    }
}

TEST(SchemaTableInfo, PrimaryKeyIsFoundByItsFlagNotByPositionOrClustering) {
    TableInfo table;
    // The wrong candidate comes first and is both clustered and unique. A lookup that went by
    // position, clustering or uniqueness would return IX_Code.
    table.Indexes = SharedList<IndexInfo>(
        {Index("IX_Code", "CLUSTERED", false, true), Index("PK_Orders", "NONCLUSTERED", true)});
    // Stops the test here if there is no key, because the next lines dereference the result.
    ASSERT_TRUE(table.PrimaryKey().has_value());
    EXPECT_EQ(S(table.PrimaryKey()->Name), "PK_Orders");
    EXPECT_FALSE(table.PrimaryKey()->IsClustered());
}

TEST(SchemaTableInfo, UniqueIndexesAreNoPrimaryKey) {
    TableInfo table;
    // A default-made table has an empty index list, and the search then ends without a value
    // instead of failing.
    EXPECT_FALSE(table.PrimaryKey().has_value());
    table.Indexes = SharedList<IndexInfo>(
        {Index("UX_Code", "NONCLUSTERED", false, true), Index("UX_Name", "CLUSTERED", false, true)});
    EXPECT_FALSE(table.PrimaryKey().has_value());
}

TEST(SchemaTableInfo, TheFirstFlaggedIndexIsThePrimaryKey) {
    TableInfo table;
    // Two flagged indexes settle the tie by list order: IX_A is passed over for its missing flag,
    // PK_First is taken, and PK_Second is not reached as a result.
    table.Indexes = SharedList<IndexInfo>(
        {Index("IX_A", "NONCLUSTERED", false), Index("PK_First", "CLUSTERED", true), Index("PK_Second", "NONCLUSTERED", true)});
    ASSERT_TRUE(table.PrimaryKey().has_value());
    EXPECT_EQ(S(table.PrimaryKey()->Name), "PK_First");
}

TEST(SchemaTableInfo, TwoReadsOfTheSameTableAreNotEqual) {
    // Both calls fill in the same texts and items, so the difference found below comes from the
    // separate list storage alone.
    const TableInfo first = ReadOrders();
    const TableInfo second = ReadOrders();
    EXPECT_NE(first, second);
    // Every list counts on its own, the space and columns lists alike.
    TableInfo sameButColumns = first;
    // Takes over one list from the other read and leaves the rest shared with first. One list with
    // equal items but other storage is enough to make the tables differ.
    sameButColumns.Columns = second.Columns;
    EXPECT_NE(first, sameButColumns);
}

TEST(SchemaTableInfo, CopyAndChangeKeepsTheListsAndComparesByFields) {
    const TableInfo original = ReadOrders();
    TableInfo copy = original;
    EXPECT_EQ(copy, original);
    // Compares addresses: a copied table points to the same vector, so a copy costs no new items
    // and still equals its source.
    EXPECT_EQ(&copy.Columns.Items(), &original.Columns.Items());

    copy.Description = QStringLiteral("Customer orders");
    EXPECT_NE(copy, original);
    // Back to no description, which makes the two equal again. Equality looks at the present
    // values and not at whether a record was touched.
    copy.Description.reset();
    EXPECT_EQ(copy, original);

    // Texts compare exactly, with case.
    copy.Name = QStringLiteral("orders");
    EXPECT_NE(copy, original);
    // Restores the name so that the next difference can come from Space alone.
    copy.Name = original.Name;

    copy.Space = TableSpace{.Rows = 10};
    EXPECT_NE(copy, original);
    // This copy has its own Space value, yet equals its source, since the figures are compared by
    // content. Changing 10 rows to 11 is then enough to break the equality.
    TableInfo other = copy;
    EXPECT_EQ(other, copy);
    other.Space = TableSpace{.Rows = 11};
    EXPECT_NE(other, copy);
}

// Pins the whole text, so a new, renamed or moved member must be changed here too. Stored fields
// come first, then FullName and PrimaryKey. A missing value prints as nothing, a list as its item
// type and count, and a flag as True or False.
TEST(SchemaTableInfo, TextFormListsFieldsThenDerivedMembers) {
    TableInfo table = ReadOrders();
    table.Kind = TableKind::Node;
    // Set to fixed moments because the text shows them in full, with seven digits for the fraction
    // and no time zone.
    table.Created = DateTime::FromParts(2024, 1, 2, 3, 4, 5);
    table.Modified = DateTime::FromParts(2024, 5, 6, 7, 8, 9);
    table.TemporalType = QStringLiteral("NON_TEMPORAL_TABLE");
    EXPECT_EQ(S(table.ToString()),
              "TableInfo { Schema = dbo, Name = Orders, Kind = Node, Description = , "
              "Created = 2024-01-02T03:04:05.0000000, Modified = 2024-05-06T07:08:09.0000000, FileGroup = , "
              "IsMemoryOptimized = False, TemporalType = NON_TEMPORAL_TABLE, HistoryTable = , External = , "
              "Columns = ColumnInfo[1], Indexes = IndexInfo[1], ForeignKeys = ForeignKeyInfo[0], "
              "CheckConstraints = CheckConstraintInfo[0], EdgeConstraints = EdgeConstraintInfo[0], "
              "ExtendedProperties = ExtendedProperty[0], Space = , FullName = dbo.Orders, "
              "PrimaryKey = IndexInfo { Name = PK_Orders, Type = CLUSTERED, IsUnique = True, IsPrimaryKey = True, "
              "IsUniqueConstraint = False, IsDisabled = False, Filter = , Columns = IndexColumn[0], "
              "KeyColumns = IndexColumn[0], IncludedColumns = IndexColumn[0], IsClustered = True } }");
}

TEST(SchemaTableInfo, TextFormShowsNestedValues) {
    TableInfo table;
    table.Kind = TableKind::External;
    table.External = ExternalTableInfo{.DataSource = QStringLiteral("Lake"), .Location = QStringLiteral("/sales/")};
    // Index size is used minus data, 16 - 8 = 8, and unused is reserved minus used, 72 - 16 = 56.
    // Both appear in the text after the four stored figures.
    table.Space = TableSpace{.Rows = 3, .ReservedKb = 72, .UsedKb = 16, .DataKb = 8};
    const std::string text = S(table.ToString());
    EXPECT_NE(text.find("Kind = External,"), std::string::npos) << text;
    EXPECT_NE(text.find("External = ExternalTableInfo { DataSource = Lake, Location = /sales/, FileFormat = , "
                        "RemoteSchema = , RemoteObject =  },"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Space = TableSpace { Rows = 3, ReservedKb = 72, UsedKb = 16, DataKb = 8, IndexKb = 8, "
                        "UnusedKb = 56 },"),
              std::string::npos)
        << text;
    // A missing last value leaves two spaces before the brace: one follows the equals sign, the
    // other belongs to the closing part. RemoteObject above shows the same.
    EXPECT_NE(text.find("PrimaryKey =  }"), std::string::npos) << text;
}

// Fixes the number behind each kind as well as its name, so reordering the enumerators or
// inserting one in the middle fails here.
TEST(SchemaTableKind, StoredValuesAndNames) {
    struct Case {
        TableKind kind;
        int value;
        const char* name;
    };
    for (const Case& c : {Case{TableKind::Table, 0, "Table"}, Case{TableKind::Node, 1, "Node"},
                          Case{TableKind::Edge, 2, "Edge"}, Case{TableKind::External, 3, "External"},
                          Case{TableKind::FileTable, 4, "FileTable"}}) {
        EXPECT_EQ(static_cast<int>(c.kind), c.value);
        EXPECT_EQ(S(ToString(c.kind)), c.name);
    }
    // A number outside the enum is printed as digits and does not fail, so an unknown kind stays
    // visible in the text.
    EXPECT_EQ(S(ToString(static_cast<TableKind>(9))), "9");
}

TEST(SchemaIndexInfo, KeyAndIncludedColumnsKeepTheirOrder) {
    IndexInfo index = Index("IX_Orders", "NONCLUSTERED", false);
    // The included column stands between the two keys. The filter must drop it and close the gap:
    // Placed moves from position 2 in the full list to position 1 among the keys.
    index.Columns = SharedList<IndexColumn>({IndexColumn{.Name = QStringLiteral("CustomerId")},
                                             IndexColumn{.Name = QStringLiteral("Total"), .IsIncluded = true},
                                             IndexColumn{.Name = QStringLiteral("Placed"), .IsDescending = true}});
    const std::vector<IndexColumn> keys = index.KeyColumns();
    // The size is asserted first, since the lines below index into the vector.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(S(keys[0].Name), "CustomerId");
    EXPECT_EQ(S(keys[1].Name), "Placed");
    EXPECT_TRUE(keys[1].IsDescending);
    const std::vector<IndexColumn> included = index.IncludedColumns();
    ASSERT_EQ(included.size(), 1u);
    EXPECT_EQ(S(included[0].Name), "Total");
    // The two derived lists split the stored one without overlap: 3 columns are 2 keys and 1
    // included.
    EXPECT_NE(S(index.ToString()).find("Columns = IndexColumn[3], KeyColumns = IndexColumn[2], "
                                       "IncludedColumns = IndexColumn[1], IsClustered = False }"),
              std::string::npos);
}

TEST(SchemaIndexInfo, ClusteredMeansTheTypeStartsWithClusteredInCapitals) {
    struct Case {
        const char* type;
        bool clustered;
    };
    // The cases rule out simpler tests. A search anywhere in the text would accept NONCLUSTERED,
    // and a comparison with the whole word would reject CLUSTERED COLUMNSTORE.
    for (const Case& c : {Case{"CLUSTERED", true}, Case{"CLUSTERED COLUMNSTORE", true},
                          Case{"NONCLUSTERED", false}, Case{"NONCLUSTERED COLUMNSTORE", false},
                          Case{"NONCLUSTERED HASH", false}, Case{"clustered", false}, Case{"Clustered", false},
                          Case{"XML", false}, Case{"SPATIAL", false}, Case{"", false}}) {
        EXPECT_EQ(Index("IX", c.type, false).IsClustered(), c.clustered) << c.type;
    }
}

TEST(SchemaIndexInfo, IndexColumnsCompareByTheirFields) {
    const IndexColumn a{.Name = QStringLiteral("Id"), .IsDescending = true, .IsIncluded = false};
    // The parentheses are needed, because the macro would otherwise split the braced value at its
    // commas. The three values below each change one field, so each field is shown to count.
    EXPECT_EQ(a, (IndexColumn{.Name = QStringLiteral("Id"), .IsDescending = true, .IsIncluded = false}));
    EXPECT_NE(a, (IndexColumn{.Name = QStringLiteral("id"), .IsDescending = true, .IsIncluded = false}));
    EXPECT_NE(a, (IndexColumn{.Name = QStringLiteral("Id"), .IsDescending = false, .IsIncluded = false}));
    EXPECT_NE(a, (IndexColumn{.Name = QStringLiteral("Id"), .IsDescending = true, .IsIncluded = true}));
    EXPECT_EQ(S(a.ToString()), "IndexColumn { Name = Id, IsDescending = True, IsIncluded = False }");
}

TEST(SchemaIndexInfo, IndexesWithEqualButSeparateColumnListsDiffer) {
    IndexInfo a = Index("IX", "NONCLUSTERED", false);
    // The copy still shares the column list with its source, which is why the two are equal at
    // this point.
    IndexInfo b = a;
    EXPECT_EQ(a, b);
    a.Columns = SharedList<IndexColumn>({IndexColumn{.Name = QStringLiteral("Id")}});
    b.Columns = SharedList<IndexColumn>({IndexColumn{.Name = QStringLiteral("Id")}});
    EXPECT_NE(a, b);
    // Now both hold the same storage again and equality returns, though the items were alike all
    // along.
    b.Columns = a.Columns;
    EXPECT_EQ(a, b);
}

TEST(SchemaTableSpace, DerivedFiguresNeverGoBelowZero) {
    struct Case {
        std::int64_t reserved, used, data;
        std::int64_t indexKb, unusedKb;
    };
    // The second case has more data than used space, so 30 - 40 is raised to 0 while unused is 100
    // - 30 = 70. In the third, used exceeds reserved, and 50 - 60 becomes 0 as well.
    for (const Case& c : {Case{100, 60, 40, 20, 40}, Case{100, 30, 40, 0, 70}, Case{50, 60, 60, 0, 0},
                          Case{0, 0, 0, 0, 0}, Case{8, 8, 8, 0, 0}}) {
        const TableSpace space{.Rows = 1, .ReservedKb = c.reserved, .UsedKb = c.used, .DataKb = c.data};
        EXPECT_EQ(space.IndexKb(), c.indexKb) << c.reserved << "/" << c.used << "/" << c.data;
        EXPECT_EQ(space.UnusedKb(), c.unusedKb) << c.reserved << "/" << c.used << "/" << c.data;
    }
}

TEST(SchemaColumnInfo, AViewColumnHasNoTableOnlyMembers) {
    const ColumnInfo column{.Name = QStringLiteral("Email"),
                            .Type = QStringLiteral("nvarchar(256)"),
                            .Nullable = true,
                            .Collation = QStringLiteral("Latin1_General_CI_AS")};
    // These members are optional, so a column without them holds no value at all, which differs
    // from holding an empty text.
    EXPECT_FALSE(column.BaseType.has_value());
    EXPECT_FALSE(column.MaskingFunction.has_value());
    EXPECT_FALSE(column.Encryption.has_value());
    EXPECT_FALSE(column.GeneratedAlways.has_value());
    EXPECT_EQ(S(column.ToString()),
              "ColumnInfo { Name = Email, Type = nvarchar(256), Nullable = True, IsIdentity = False, "
              "IdentitySeed = , IdentityIncrement = , Computed = , IsPersisted = False, DefaultName = , Default = , "
              "Collation = Latin1_General_CI_AS, IsRowGuid = False, IsSparse = False, Description = , "
              "ExtendedProperties = ExtendedProperty[0], MaskingFunction = , Encryption = , BaseType = , "
              "GeneratedAlways =  }");
}

TEST(SchemaColumnInfo, SetAfterMembersTakePartInEqualityAndText) {
    const ColumnInfo plain{.Name = QStringLiteral("Ssn"), .Type = QStringLiteral("char(11)")};
    // Each variant starts as a copy of plain and sets one member. The inequality then proves that
    // this very member is part of the comparison.
    ColumnInfo encrypted = plain;
    encrypted.Encryption = ColumnEncryption{.KeyName = QStringLiteral("CEK1"),
                                            .Type = QStringLiteral("DETERMINISTIC"),
                                            .Algorithm = QStringLiteral("AEAD_AES_256_CBC_HMAC_SHA_256")};
    EXPECT_NE(plain, encrypted);
    EXPECT_NE(S(encrypted.ToString())
                  .find("Encryption = ColumnEncryption { KeyName = CEK1, Type = DETERMINISTIC, "
                        "Algorithm = AEAD_AES_256_CBC_HMAC_SHA_256 },"),
              std::string::npos);
    ColumnInfo masked = plain;
    masked.MaskingFunction = QStringLiteral("default()");
    EXPECT_NE(plain, masked);
    ColumnInfo based = plain;
    // The base type repeats the text of Type, but a set value still differs from a missing one.
    based.BaseType = plain.Type;
    EXPECT_NE(plain, based);
    ColumnInfo generated = plain;
    generated.GeneratedAlways = QStringLiteral("AS_ROW_START");
    EXPECT_NE(plain, generated);
    EXPECT_EQ(S(ColumnEncryption{.KeyName = QStringLiteral("K")}.ToString()),
              "ColumnEncryption { KeyName = K, Type = , Algorithm =  }");
}

TEST(SchemaForeignKeyInfo, ReferencedFullNameMatchesTheTablesFullName) {
    const ForeignKeyInfo key{.Name = QStringLiteral("FK_Orders_Customers"),
                             .Columns = {QStringLiteral("CustomerId"), QStringLiteral("Region")},
                             .ReferencedSchema = QStringLiteral("sales.eu"),
                             .ReferencedTable = QStringLiteral("Customers"),
                             .ReferencedColumns = {QStringLiteral("Id"), QStringLiteral("Region")},
                             .OnDelete = QStringLiteral("NO_ACTION"),
                             .OnUpdate = QStringLiteral("CASCADE")};
    const TableInfo customers{.Schema = QStringLiteral("sales.eu"), .Name = QStringLiteral("Customers")};
    // Both sides join schema and name by the same rule, so the text can be used to match a key
    // with its table. A change to one of the two joins must be made in the other.
    EXPECT_EQ(key.ReferencedFullName(), customers.FullName());
    // Text lists print their item type as String, followed by the count.
    EXPECT_EQ(S(key.ToString()),
              "ForeignKeyInfo { Name = FK_Orders_Customers, Columns = String[2], ReferencedSchema = sales.eu, "
              "ReferencedTable = Customers, ReferencedColumns = String[2], OnDelete = NO_ACTION, OnUpdate = CASCADE, "
              "IsDisabled = False, IsNotTrusted = False, ReferencedFullName = sales.eu.Customers }");
}

TEST(SchemaConstraints, EdgeConnectionNamesAndTextForms) {
    const EdgeConnection connection{.FromSchema = QStringLiteral("graph"),
                                    .FromTable = QStringLiteral("Person"),
                                    .ToSchema = QStringLiteral("dbo"),
                                    .ToTable = QStringLiteral("City")};
    EXPECT_EQ(S(connection.FromFullName()), "graph.Person");
    EXPECT_EQ(S(connection.ToFullName()), "dbo.City");
    EXPECT_EQ(S(connection.ToString()),
              "EdgeConnection { FromSchema = graph, FromTable = Person, ToSchema = dbo, ToTable = City, "
              "FromFullName = graph.Person, ToFullName = dbo.City }");
    // The same connection is given twice and the count is 2, so duplicates are kept.
    const EdgeConstraintInfo edge{.Name = QStringLiteral("EC_LivesIn"),
                                  .Connections = {connection, connection},
                                  .OnDelete = QStringLiteral("NO_ACTION")};
    EXPECT_EQ(S(edge.ToString()),
              "EdgeConstraintInfo { Name = EC_LivesIn, Connections = EdgeConnection[2], OnDelete = NO_ACTION, "
              "IsDisabled = False }");
    const CheckConstraintInfo check{.Name = QStringLiteral("CK_Total"), .Definition = QStringLiteral("([Total]>=(0))")};
    EXPECT_EQ(S(check.ToString()),
              "CheckConstraintInfo { Name = CK_Total, Column = , Definition = ([Total]>=(0)), IsDisabled = False }");
    // Built separately and still equal, as the two agree in name, definition and the missing
    // column. Setting the column, as in the next check, breaks the equality.
    EXPECT_EQ(check, (CheckConstraintInfo{.Name = QStringLiteral("CK_Total"), .Definition = QStringLiteral("([Total]>=(0))")}));
    EXPECT_NE(check, (CheckConstraintInfo{.Name = QStringLiteral("CK_Total"),
                                          .Column = QStringLiteral("Total"),
                                          .Definition = QStringLiteral("([Total]>=(0))")}));
}

TEST(SchemaSharedList, ComparesByIdentity) {
    // The two lists have the same item but storage of their own, so they differ; the copy below
    // shares the storage and is equal.
    const SharedList<QString> a{QStringLiteral("x")};
    const SharedList<QString> b{QStringLiteral("x")};
    EXPECT_NE(a, b);
    const SharedList<QString> copy = a;
    EXPECT_EQ(copy, a);
    // Default-made values share one empty list, so such values compare equal field by field.
    EXPECT_EQ(SharedList<QString>(), SharedList<QString>());
    EXPECT_TRUE(SharedList<QString>().empty());
    // An empty list made by a reader is a list of its own.
    EXPECT_NE(SharedList<QString>(std::vector<QString>{}), SharedList<QString>());
    // A null pointer is replaced by the common empty list, so a list made from one can be read
    // like any other.
    EXPECT_EQ(SharedList<QString>(std::shared_ptr<const std::vector<QString>>()), SharedList<QString>());
}

TEST(SchemaSharedValue, ComparesByContentKeepsItsListAliveAndCopiesBeforeAChange) {
    const auto column = [](const char* name) { return ColumnInfo{.Name = QString::fromLatin1(name), .Type = QStringLiteral("int")}; };
    // Declared outside the block so that it outlives the list it is filled from.
    SharedValue<ColumnInfo> shared;
    {
        const SharedList<ColumnInfo> list{column("Id"), column("Code")};
        shared = list.Share(0);
        EXPECT_EQ(&*shared, &list[0]);  // the list's own item, not a copy
        // The two items differ in their names, Id and Code. With equal content the handles would
        // be equal, whatever their positions in the list.
        EXPECT_NE(shared, list.Share(1));
    }
    // The list is gone from every other holder; the handle still reads its item.
    EXPECT_EQ(shared->Name, "Id");
    // Equal by content to a value made on its own, unlike a SharedList.
    EXPECT_EQ(shared, SharedValue<ColumnInfo>(column("Id")));

    SharedValue<ColumnInfo> changed = shared;
    // Edit gives this handle a copy of its own before the change. Without that, the new name would
    // also show through shared and through the list item behind it.
    changed.Edit().Name = QStringLiteral("Other");
    EXPECT_EQ(shared->Name, "Id");
    EXPECT_EQ(changed->Name, "Other");
    EXPECT_NE(changed, shared);

    EXPECT_EQ(SharedValue<ColumnInfo>(), SharedValue<ColumnInfo>(ColumnInfo{}));
    // A null pointer acts as a default-made value, so reading a member through the handle works
    // and gives an empty name.
    EXPECT_EQ(SharedValue<ColumnInfo>(std::shared_ptr<const ColumnInfo>())->Name, QString());
}

}  // namespace
}  // namespace Tarvelin::Sql::Schema
