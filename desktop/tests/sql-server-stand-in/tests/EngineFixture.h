/*
 * Gives each test a freshly seeded in-memory server: SetUp fills the catalog, and Run hands SQL to
 * an engine that works on the fixture's own catalog, session and properties. A test can therefore
 * change a property or read the session directly and see the effect on the next statement. The
 * output of a batch is one mixed list, which the static helpers split by kind, while backups and
 * bulk loads arrive through hooks in two vectors.
 */
#pragma once

#include "sql-server-stand-in/Catalog.h"
#include "sql-server-stand-in/Engine.h"

#include <gtest/gtest.h>

namespace Tarvelin::StandIn::Testing {

// A catalog with database Shop and table dbo.Person (Id identity PK, Email unique, Name, Score),
// and one session on it.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        catalog.CreateDatabase(QStringLiteral("Shop"));
        catalog.CreateDatabase(QStringLiteral("Archive"));
        // The false leaves this database out of the online ones, so a list filtered on state = 0
        // must not show it.
        catalog.CreateDatabase(QStringLiteral("Old"), false);
        TableDef person;
        person.Name = QStringLiteral("Person");
        // The two flags after the type are nullable and identity: Id is a non-null identity, Email
        // and Score accept NULL, and Name does not.
        person.Columns = {{QStringLiteral("Id"), SqlType::Of(SqlTypeKind::Int), false, true},
                          {QStringLiteral("Email"), *SqlType::Parse(QStringLiteral("nvarchar(40)")), true},
                          {QStringLiteral("Name"), *SqlType::Parse(QStringLiteral("nvarchar(20)")), false},
                          {QStringLiteral("Score"), *SqlType::Parse(QStringLiteral("decimal(10,2)")), true}};
        person.Keys = {{QStringLiteral("PK_Person"), KeyKind::PrimaryKey, {QStringLiteral("Id")}},
                       {QStringLiteral("UQ_Person_Email"), KeyKind::UniqueConstraint, {QStringLiteral("Email")}}};
        person.Triggers = {{QStringLiteral("AuditPerson"), true}};
        catalog.CreateTable(QStringLiteral("Shop"), person);
        // Row i has Id i, so Id n sits at index n - 1, and tests index rows that way. Score starts
        // as NULL. The next identity value handed out is 13.
        std::vector<Row> rows;
        for (int i = 1; i <= 12; ++i)
            rows.push_back({std::int32_t(i), QStringLiteral("p%1@example.test").arg(i), QStringLiteral("Person %1").arg(i),
                            CellValue{}});
        catalog.InsertRows(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Person"), rows);
        session.Login = QStringLiteral("app");
        session.Database = QStringLiteral("Shop");
    }

    std::vector<Output> Run(const QString& sql, const std::vector<Parameter>& params = {}, bool inProc = false) {
        return engine.Execute(sql, params, inProc);
    }

    // Informational messages are left out, so an empty result means that no statement failed.
    static std::vector<MessageOutput> Errors(const std::vector<Output>& out) {
        std::vector<MessageOutput> errors;
        for (const auto& o : out)
            if (auto* m = std::get_if<MessageOutput>(&o); m && m->IsError) errors.push_back(*m);
        return errors;
    }
    static std::vector<ResultSet> Results(const std::vector<Output>& out) {
        std::vector<ResultSet> sets;
        for (const auto& o : out)
            if (auto* r = std::get_if<ResultSet>(&o)) sets.push_back(*r);
        return sets;
    }
    static std::vector<DoneOutput> Dones(const std::vector<Output>& out) {
        std::vector<DoneOutput> d;
        for (const auto& o : out)
            if (auto* x = std::get_if<DoneOutput>(&o)) d.push_back(*x);
        return d;
    }
    // Runs and expects no error; returns the first result set (empty when none).
    ResultSet Query(const QString& sql, const std::vector<Parameter>& params = {}) {
        auto out = Run(sql, params);
        auto errors = Errors(out);
        // EXPECT rather than ASSERT, because ASSERT can be used only in functions that return
        // void. After a failure the caller still gets a result set, possibly an empty one.
        EXPECT_TRUE(errors.empty()) << sql.toStdString() << " -> " << (errors.empty() ? "" : errors[0].Text.toStdString());
        auto sets = Results(out);
        return sets.empty() ? ResultSet{} : sets.front();
    }
    std::vector<Row> PersonRows() { return catalog.Rows(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Person")); }

    // The declared type is separate from the value and defaults to int, so a NULL or text value
    // needs its kind passed when int is wrong.
    static Parameter Param(const QString& name, CellValue value, SqlTypeKind kind = SqlTypeKind::Int, int length = 0) {
        return {name, std::move(value), SqlType::Of(kind, length)};
    }

    Catalog catalog;
    SessionData session;
    ServerProperties properties;
    std::vector<BackupRecord> backups;
    std::vector<BulkRecord> bulks;
    // Must stay below the members it is built from: members are initialized in declaration order,
    // and the hooks write into the two vectors of this same object.
    Engine engine{catalog, session, properties,
                  EngineHooks{{}, [this](const BackupRecord& b) { backups.push_back(b); }, [this](const BulkRecord& b) { bulks.push_back(b); }}};
};

}  // namespace Tarvelin::StandIn::Testing
