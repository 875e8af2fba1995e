/*
 * These GoogleTest cases pin down how the schema records derive names and flags, compare for
 * equality and print themselves. Most build a record with only the relevant members set, then
 * check a derived value or the exact text of ToString. Two rules recur: an absent optional differs
 * from a present but empty string, and a list member equals another only when both share the same
 * storage, not merely the same content. The last tests apply this to a whole DatabaseSchema, using
 * one helper that builds fresh lists on each call, and show that copying a record keeps its lists
 * shared.
 */
#include "sql/Schema/DatabaseSchema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tarvelin::Sql::Schema {
namespace {

// Gives GoogleTest a std::string, so comparisons with const char* literals go by content and
// failures print readable text.
std::string S(const QString& text) { return text.toStdString(); }

// Lets the case tables tell absent from empty: nullptr becomes nullopt, while "" becomes an
// optional holding an empty string. The dependency cases rely on this, as the two give different
// full names.
std::optional<QString> Opt(const char* text) {
    // The first arm must name the optional type outright, because QString and nullopt have no
    // common type for the conditional operator.
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

TEST(SchemaServerInfo, ProductComesFromTheEngineEditionThenTheMajorVersion) {
    struct Case {
        int engineEdition;
        const char* version;
        const char* product;
    };
    for (const Case& c : {Case{3, "16.0.1000.6", "SQL Server 2022"},
                          Case{5, "12.0.2000.8", "Azure SQL Database"},
                          Case{5, "16.0.1000.6", "Azure SQL Database"},
                          Case{5, "", "Azure SQL Database"},
                          Case{2, "12.0.6024.0", "SQL Server"},
                          Case{3, "", "SQL Server"},
                          Case{0, "", "SQL Server"},
                          Case{6, "10.0.0.0", "Azure Synapse Analytics"},
                          Case{11, "", "Azure Synapse Analytics"},
                          Case{8, "12.0.2000.8", "Azure SQL Managed Instance"},
                          Case{9, "15.0.2000.1", "Azure SQL Edge"},
                          Case{4, "17.0.100.1", "SQL Server 2025"},
                          Case{2, "15.0.4153.1", "SQL Server 2019"},
                          Case{3, "14.0.3456.2", "SQL Server 2017"},
                          Case{1, "13.0.5026.0", "SQL Server 2016"},
                          Case{3, "16", "SQL Server 2022"},
                          Case{3, "160.0.1.1", "SQL Server"},
                          Case{3, " 16.0.1.1", "SQL Server"},
                          Case{3, ".16", "SQL Server"}}) {
        // Designated initializers must follow the declaration order of the members; those left out
        // keep their defaults.
        const ServerInfo server{.Name = QStringLiteral("db1"),
                                .ProductVersion = QString::fromUtf8(c.version),
                                .EngineEdition = c.engineEdition};
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the streamed edition
        // and version identify the failing row.
        EXPECT_EQ(S(server.Product()), c.product) << c.engineEdition << " " << c.version;
        EXPECT_EQ(server.IsAzureSqlDatabase(), c.engineEdition == 5) << c.engineEdition;
        // Managed Instance (8) joins edition 5 here but not in the narrower check above; editions
        // 6, 9 and 11 satisfy neither, although their product names also begin with Azure.
        EXPECT_EQ(server.IsAzureSqlDatabaseOrManagedInstance(), c.engineEdition == 5 || c.engineEdition == 8)
            << c.engineEdition;
    }
}

TEST(SchemaServerInfo, TextFormAndEquality) {
    const ServerInfo server{.Name = QStringLiteral("db1"),
                            .ProductVersion = QStringLiteral("16.0.4135.4"),
                            .ProductLevel = QStringLiteral("RTM"),
                            .EngineEdition = 3,
                            .Settings = {ServerSetting{QStringLiteral("xp_cmdshell"), QStringLiteral("0")}}};
    // The expected text fixes member order and format: absent or empty values print nothing after
    // the equals sign, lists print as element type and count, booleans as True or False, and
    // derived values come last.
    EXPECT_EQ(S(server.ToString()),
              "ServerInfo { Name = db1, ProductVersion = 16.0.4135.4, ProductLevel = RTM, UpdateLevel = , "
              "Edition = , EngineEdition = 3, Collation = , Settings = ServerSetting[1], Product = SQL Server 2022, "
              "IsAzureSqlDatabase = False }");
    ServerInfo copy = server;
    EXPECT_EQ(copy, server);
    // The new list has the same single setting as before, yet the records stop being equal,
    // because the list is compared by shared storage. The plain copy above was equal since it
    // still pointed at the original list.
    copy.Settings = {ServerSetting{QStringLiteral("xp_cmdshell"), QStringLiteral("0")}};
    EXPECT_NE(copy, server);
    EXPECT_EQ(S(server.Settings[0].ToString()), "ServerSetting { Name = xp_cmdshell, Value = 0 }");
}

TEST(SchemaTriggerInfo, ADatabaseTriggerIsNamedByItsBareName) {
    // Schema starts out absent, so the full name carries no dot.
    TriggerInfo trigger{.Name = QStringLiteral("trgAudit")};
    EXPECT_EQ(S(trigger.FullName()), "trgAudit");
    trigger.Schema = QStringLiteral("dbo");
    // Parent has no part in the full name: the result is "dbo.trgAudit", without "Orders".
    trigger.Parent = QStringLiteral("dbo.Orders");
    EXPECT_EQ(S(trigger.FullName()), "dbo.trgAudit");
    // Assigning QString() leaves the optional engaged with an empty value, unlike reset(), so the
    // separator is still written and the name becomes ".trgAudit".
    trigger.Schema = QString();
    EXPECT_EQ(S(trigger.FullName()), ".trgAudit");
}

TEST(SchemaTriggerInfo, TextForm) {
    const TriggerInfo trigger{.Name = QStringLiteral("ddlLog"),
                              .Events = {QStringLiteral("ALTER_TABLE"), QStringLiteral("CREATE_TABLE")},
                              .Created = DateTime::FromParts(2023, 12, 31, 23, 59, 58)};
    // Dates print with seven fractional digits, and the unset Modified shows the default value,
    // 0001-01-01, rather than an empty field.
    EXPECT_EQ(S(trigger.ToString()),
              "TriggerInfo { Schema = , Name = ddlLog, Parent = , Events = String[2], IsInsteadOf = False, "
              "IsDisabled = False, Created = 2023-12-31T23:59:58.0000000, Modified = 0001-01-01T00:00:00.0000000, "
              "Definition = , Description = , FullName = ddlLog }");
}

TEST(SchemaDependencyInfo, ReferencedFullNameLeavesOutAbsentParts) {
    struct Case {
        const char* server;
        const char* database;
        const char* schema;
        const char* name;
        const char* fullName;
        bool external;
    };
    // Parts that are present are joined with dots and absent ones skipped, so a server without
    // database or schema gives "LINK1.Orders". An empty part still counts as present: schema ""
    // gives ".Orders". A dependency is external when a server or database is present, even an
    // empty one, which is why the last row is external while the row with the empty schema is not.
    for (const Case& c : {Case{nullptr, nullptr, "dbo", "Orders", "dbo.Orders", false},
                          Case{"LINK1", "Sales", "dbo", "Orders", "LINK1.Sales.dbo.Orders", true},
                          Case{nullptr, "Archive", "dbo", "Orders", "Archive.dbo.Orders", true},
                          Case{"LINK1", nullptr, nullptr, "Orders", "LINK1.Orders", true},
                          Case{nullptr, nullptr, nullptr, "Orders", "Orders", false},
                          Case{nullptr, nullptr, "", "Orders", ".Orders", false},
                          Case{nullptr, "", "dbo", "Orders", ".dbo.Orders", true}}) {
        const DependencyInfo dependency{.Referencing = QStringLiteral("dbo.vOrders"),
                                        .ReferencedServer = Opt(c.server),
                                        .ReferencedDatabase = Opt(c.database),
                                        .ReferencedSchema = Opt(c.schema),
                                        .ReferencedName = QString::fromUtf8(c.name)};
        EXPECT_EQ(S(dependency.ReferencedFullName()), c.fullName);
        EXPECT_EQ(dependency.IsExternal(), c.external) << c.fullName;
    }
}

TEST(SchemaDependencyInfo, TextFormEndsWithTheDerivedMembers) {
    const DependencyInfo dependency{.Referencing = QStringLiteral("dbo.vOrders"),
                                    .ReferencedSchema = QStringLiteral("dbo"),
                                    .ReferencedName = QStringLiteral("Phone"),
                                    .ReferencedType = QStringLiteral("TYPE")};
    EXPECT_EQ(S(dependency.ToString()),
              "DependencyInfo { Referencing = dbo.vOrders, ReferencedServer = , ReferencedDatabase = , "
              "ReferencedSchema = dbo, ReferencedName = Phone, ReferencedType = TYPE, ReferencedFullName = dbo.Phone, "
              "IsExternal = False }");
}

TEST(SchemaPrincipalInfo, RolesAreTheTypesEndingWithRole) {
    struct Case {
        const char* type;
        bool role;
    };
    // The test is a case-sensitive suffix match on "_ROLE", underscore included: "_ROLE" passes,
    // while "ROLE", "database_role" and "DATABASE_ROLE_MEMBER" do not.
    for (const Case& c : {Case{"DATABASE_ROLE", true}, Case{"APPLICATION_ROLE", true}, Case{"SQL_USER", false},
                          Case{"WINDOWS_USER", false}, Case{"EXTERNAL_USER", false}, Case{"ROLE_USER", false},
                          Case{"DATABASE_ROLE_MEMBER", false}, Case{"database_role", false}, Case{"ROLE", false},
                          Case{"_ROLE", true}, Case{"", false}}) {
        const PrincipalInfo principal{.Name = QStringLiteral("p"), .Type = QString::fromUtf8(c.type)};
        EXPECT_EQ(principal.IsRole(), c.role) << c.type;
    }
}

TEST(SchemaPrincipalInfo, LoginAndMemberListsTakePartInEquality) {
    const PrincipalInfo user{.Name = QStringLiteral("app"), .Type = QStringLiteral("SQL_USER")};
    PrincipalInfo mapped = user;
    EXPECT_EQ(mapped, user);
    // Login is optional and prints after Description, just ahead of the derived IsRole, as the
    // text below shows.
    mapped.Login = QStringLiteral("app_login");
    EXPECT_NE(mapped, user);
    PrincipalInfo member = user;
    member.MemberOf = {QStringLiteral("db_datareader")};
    EXPECT_NE(member, user);
    EXPECT_EQ(S(mapped.ToString()),
              "PrincipalInfo { Name = app, Type = SQL_USER, DefaultSchema = , AuthenticationType = , "
              "Created = 0001-01-01T00:00:00.0000000, MemberOf = String[0], Members = String[0], Description = , "
              "Login = app_login, IsRole = False }");
    const PermissionInfo permission{.Grantee = QStringLiteral("app"),
                                    .Permission = QStringLiteral("SELECT"),
                                    .State = QStringLiteral("GRANT"),
                                    .Class = QStringLiteral("OBJECT_OR_COLUMN"),
                                    .Target = QStringLiteral("dbo.Orders"),
                                    .Column = QStringLiteral("Total")};
    EXPECT_EQ(S(permission.ToString()),
              "PermissionInfo { Grantee = app, Permission = SELECT, State = GRANT, Class = OBJECT_OR_COLUMN, "
              "Target = dbo.Orders, Column = Total }");
    PermissionInfo databaseWide = permission;
    // Target and Column are cleared together, so the inequality shows that at least one of them is
    // compared, not which.
    databaseWide.Target.reset();
    databaseWide.Column.reset();
    EXPECT_NE(databaseWide, permission);
}

TEST(SchemaViewInfo, AnEncryptedViewHasNoDefinition) {
    ViewInfo view{.Schema = QStringLiteral("rpt"), .Name = QStringLiteral("vSales")};
    // Encryption is derived purely from Definition being absent. An empty definition, tried
    // further down, counts as readable, so code filling this record must keep the two apart.
    EXPECT_TRUE(view.IsEncrypted());
    EXPECT_EQ(S(view.FullName()), "rpt.vSales");
    view.Definition = QStringLiteral("CREATE VIEW rpt.vSales AS SELECT 1 AS One");
    EXPECT_FALSE(view.IsEncrypted());
    view.Definition = QString();
    EXPECT_FALSE(view.IsEncrypted());
    // Back to absent, so that the text below ends with IsEncrypted = True.
    view.Definition.reset();
    EXPECT_NE(S(view.ToString()).find("Columns = ColumnInfo[0], ExtendedProperties = ExtendedProperty[0], "
                                      "FullName = rpt.vSales, IsEncrypted = True }"),
              std::string::npos);
}

TEST(SchemaRoutineInfo, ProceduresAreTheKindsContainingProcedure) {
    struct Case {
        const char* kind;
        bool procedure;
    };
    // Matching is case-sensitive, as the lower-case row shows. Both accepted kinds end in
    // PROCEDURE, so these rows would not notice a change from a contains check to a suffix check.
    for (const Case& c : {Case{"SQL_STORED_PROCEDURE", true}, Case{"CLR_STORED_PROCEDURE", true},
                          Case{"SQL_SCALAR_FUNCTION", false}, Case{"SQL_INLINE_TABLE_VALUED_FUNCTION", false},
                          Case{"SQL_TABLE_VALUED_FUNCTION", false}, Case{"CLR_SCALAR_FUNCTION", false},
                          Case{"CLR_TABLE_VALUED_FUNCTION", false}, Case{"AGGREGATE_FUNCTION", false},
                          Case{"sql_stored_procedure", false}}) {
        const RoutineInfo routine{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("r"), .Kind = QString::fromUtf8(c.kind)};
        EXPECT_EQ(routine.IsProcedure(), c.procedure) << c.kind;
        EXPECT_EQ(S(routine.FullName()), "dbo.r");
    }
}

TEST(SchemaRoutineInfo, ParameterTextForm) {
    const ParameterInfo parameter{.Name = QStringLiteral("@rows"),
                                  .Type = QStringLiteral("int"),
                                  .IsOutput = true,
                                  .Description = QStringLiteral("Rows touched")};
    EXPECT_EQ(S(parameter.ToString()),
              "ParameterInfo { Name = @rows, Type = int, IsOutput = True, IsReadOnly = False, Description = Rows touched }");
    // Two separately built parameters are equal because the record holds plain values and no list.
    // The extra parentheses keep the preprocessor from splitting the braced initializer at its
    // commas into several macro arguments.
    EXPECT_EQ(parameter, (ParameterInfo{.Name = QStringLiteral("@rows"),
                                        .Type = QStringLiteral("int"),
                                        .IsOutput = true,
                                        .Description = QStringLiteral("Rows touched")}));
}

TEST(SchemaSequenceInfo, CacheTextForms) {
    struct Case {
        const char* cache;
        const char* shown;
    };
    // The trailing comma in each expected fragment marks the end of the value: "Cache = 50," would
    // not match 500, and "Cache = ," proves that an absent cache prints nothing.
    for (const Case& c : {Case{"NO CACHE", "Cache = NO CACHE,"}, Case{"50", "Cache = 50,"}, Case{nullptr, "Cache = ,"}}) {
        const SequenceInfo sequence{.Schema = QStringLiteral("dbo"),
                                    .Name = QStringLiteral("OrderNumbers"),
                                    .Type = QStringLiteral("bigint"),
                                    .Start = QStringLiteral("1"),
                                    .Cache = Opt(c.cache)};
        EXPECT_NE(S(sequence.ToString()).find(c.shown), std::string::npos) << S(sequence.ToString());
        EXPECT_EQ(S(sequence.FullName()), "dbo.OrderNumbers");
    }
}

TEST(SchemaObjectNames, FullNamesOfTypesAndSynonyms) {
    const UserTypeInfo type{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("Phone"), .BaseType = QStringLiteral("nvarchar(20)")};
    EXPECT_EQ(S(type.FullName()), "dbo.Phone");
    EXPECT_EQ(S(type.ToString()),
              "UserTypeInfo { Schema = dbo, Name = Phone, IsTableType = False, BaseType = nvarchar(20), "
              "Nullable = False, Columns = ColumnInfo[0], Description = , FullName = dbo.Phone }");
    // Target is printed exactly as given, brackets included, whereas FullName joins the synonym's
    // own schema and name without adding any.
    const SynonymInfo synonym{.Schema = QStringLiteral("ref"), .Name = QStringLiteral("Cities"), .Target = QStringLiteral("[Geo].[dbo].[Cities]")};
    EXPECT_EQ(S(synonym.FullName()), "ref.Cities");
    EXPECT_EQ(S(synonym.ToString()),
              "SynonymInfo { Schema = ref, Name = Cities, Target = [Geo].[dbo].[Cities], Description = , "
              "FullName = ref.Cities }");
}

TEST(SchemaDatabaseProperties, FileWithoutLimitShowsNothingForItsMaximum) {
    const DatabaseFile file{.Name = QStringLiteral("Sales_log"), .Type = QStringLiteral("LOG"), .SizeMb = 8, .Growth = 10, .GrowthIsPercent = true};
    EXPECT_EQ(S(file.ToString()),
              "DatabaseFile { Name = Sales_log, Type = LOG, FileGroup = , SizeMb = 8, MaxSizeMb = , Growth = 10, "
              "GrowthIsPercent = True }");
    DatabaseFile limited = file;
    // Once set, the limit prints as plain digits, with no grouping or exponent.
    limited.MaxSizeMb = 2097152;
    EXPECT_NE(limited, file);
    EXPECT_NE(S(limited.ToString()).find("MaxSizeMb = 2097152,"), std::string::npos);
    const DatabaseOption option{QStringLiteral("Auto close"), QStringLiteral("OFF")};
    EXPECT_EQ(S(option.ToString()), "DatabaseOption { Name = Auto close, Value = OFF }");
    // The two spaces before the brace are intended: an absent value adds nothing between "Value =
    // " and " }".
    EXPECT_EQ(S(ExtendedProperty{QStringLiteral("Owner"), std::nullopt}.ToString()), "ExtendedProperty { Name = Owner, Value =  }");
    EXPECT_EQ(S(SchemaInfo{.Name = QStringLiteral("sales"), .Owner = QStringLiteral("dbo")}.ToString()),
              "SchemaInfo { Name = sales, Owner = dbo, Description = , ExtendedProperties = ExtendedProperty[0] }");
}

// Stands in for one read of a database. Each call allocates new one-element lists for Options and
// Tables, which is what makes two results differ despite equal content.
DatabaseSchema ReadSales() {
    DatabaseSchema schema;
    schema.Server = QStringLiteral("db1");
    schema.Database = QStringLiteral("Sales");
    schema.Properties.RecoveryModel = QStringLiteral("FULL");
    schema.Properties.CompatibilityLevel = 160;
    schema.Properties.Files = SharedList<DatabaseFile>(std::vector<DatabaseFile>{});
    schema.Properties.Options = {DatabaseOption{QStringLiteral("Auto close"), QStringLiteral("OFF")}};
    schema.Tables = {TableInfo{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("Orders")}};
    schema.Views = SharedList<ViewInfo>(std::vector<ViewInfo>{});
    return schema;
}

TEST(SchemaDatabaseSchema, TwoReadsWithEqualContentAreNeverEqual) {
    const DatabaseSchema first = ReadSales();
    const DatabaseSchema second = ReadSales();
    // Tables and Properties.Options have separate storage in the two results, which is enough to
    // make the schemas unequal.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.Tables[0], second.Tables[0]);  // the tables themselves hold the same (shared empty) lists
}

TEST(SchemaDatabaseSchema, CopyAndChangeKeepsEveryUntouchedList) {
    const DatabaseSchema read = ReadSales();
    DatabaseSchema withServer = read;
    EXPECT_EQ(withServer, read);
    withServer.ServerInfo = ServerInfo{.Name = QStringLiteral("db1"), .EngineEdition = 5};
    EXPECT_NE(withServer, read);
    // Comparing addresses proves that the copy shares the very same vector, which equality of the
    // contents alone would not show.
    EXPECT_EQ(&withServer.Tables.Items(), &read.Tables.Items());
    // Holds because the copied Properties still share their Files and Options lists; rebuilding
    // Options with the same entry would break it.
    EXPECT_EQ(withServer.Properties, read.Properties);
    DatabaseSchema again = withServer;
    EXPECT_EQ(again, withServer);
    // The change stays in this copy: withServer keeps level 160, so the two now differ by this one
    // value.
    again.Properties.CompatibilityLevel = 150;
    EXPECT_NE(again, withServer);
}

TEST(SchemaDatabaseSchema, TextFormNamesListsWithoutExpandingThem) {
    DatabaseSchema schema = ReadSales();
    const std::string text = S(schema.ToString());
    // rfind with start position 0 can match only at the very beginning, so a result of 0 makes
    // this a prefix check. Properties is a nested record and is expanded, unlike the lists.
    EXPECT_EQ(text.rfind("DatabaseSchema { Server = db1, Database = Sales, Properties = DatabaseProperties { Collation = , "
                         "CompatibilityLevel = 160, RecoveryModel = FULL, ",
                         0),
              0u)
        << text;
    // Picks up after the part of Properties that neither check covers, and runs to the closing
    // brace. ServerInfo is still absent here, so nothing is printed for it.
    EXPECT_NE(text.find("Options = DatabaseOption[1] }, Schemas = SchemaInfo[0], Tables = TableInfo[1], Views = ViewInfo[0], "
                        "Routines = RoutineInfo[0], Triggers = TriggerInfo[0], UserTypes = UserTypeInfo[0], "
                        "Sequences = SequenceInfo[0], Synonyms = SynonymInfo[0], Principals = PrincipalInfo[0], "
                        "Permissions = PermissionInfo[0], Dependencies = DependencyInfo[0], ServerInfo =  }"),
              std::string::npos)
        << text;
    // Once present, ServerInfo is written out as a nested record in the same place.
    schema.ServerInfo = ServerInfo{.Name = QStringLiteral("db1"), .EngineEdition = 5};
    EXPECT_NE(S(schema.ToString()).find("ServerInfo = ServerInfo { Name = db1, "), std::string::npos);
}

}  // namespace
}  // namespace Tarvelin::Sql::Schema
