/*
 * Tests what ScramblePlanner::Plan makes of a schema, the chosen options and a day. A choice the
 * planner refuses does not throw: it adds a sentence to Problems and leaves the column on Keep, so
 * the tests read both. Columns without a choice get an automatic answer, whose reason is in Why,
 * and tables that are not ticked may turn up as suggestions. The sentences are compared word for
 * word in many places, so a change of wording in the planner has to be made here as well.
 */
#include "common/QtPrinters.h"
#include "scrambler/ScramblePlanner.h"
#include "PlannerFixture.h"

#include <gtest/gtest.h>

using namespace Tarvelin;
using namespace Tarvelin::Obscuron;
using namespace Tarvelin::Sql::Schema;
using namespace Tarvelin::Obscuron::PlannerFixture;

namespace {

// A fixed day, so that no result rests on the clock. One test also plans for 400 days later to
// show that the day does not change the columns.
const DateTime kToday = DateTime::FromParts(2026, 12, 16);

// One column for each kind of case: plain text, a number, a date, a time and xml. Email is unique
// and can not be NULL, while Code is unique but can be, so the two are refused Null for different
// reasons. Changing a type or an index here shifts the results of several tests.
TableInfo People() {
    return Table("dbo", "Person",
                 {Col("Id", "int", false), Col("FirstName", "nvarchar(50)"), Col("Email", "nvarchar(100)", false),
                  Col("Notes", "varchar(200)"), Col("Qty", "int"), Col("Born", "date"), Col("Doc", "xml"),
                  Col("At", "time(7)"), Col("Code", "varchar(10)")},
                 {Index("PK_Person", {"Id"}, true, false), Index("UX_Email", {"Email"}, false, true),
                  Index("UX_Code", {"Code"}, false, true)});
}

// Each call makes a list of its own, so two schemas built from equal tables still share nothing.
DatabaseSchema Schema(std::vector<TableInfo> tables) {
    DatabaseSchema s;
    s.Tables = Sql::Schema::SharedList<TableInfo>(std::move(tables));
    return s;
}

ColumnScramble Rule(ScrambleRule r) {
    ColumnScramble c;
    c.Rule = r;
    return c;
}

// Returns a reference into the plan, so the plan has to outlive it: do not pass a temporary, and
// do not use the result after the plan variable is assigned again. The table is found ignoring
// case, but the column name has to match exactly.
const ColumnPlan& ColumnOf(const ScramblePlan& plan, const QString& table, const QString& column) {
    const TablePlan* t = plan.Find(table);
    EXPECT_NE(t, nullptr) << table.toStdString();
    for (const auto& c : t->Columns)
        if (c.Name() == column) return c;
    ADD_FAILURE() << "no column " << column.toStdString();
    // Static, so that the reference returned after a failure still points to something when the
    // test goes on.
    static ColumnPlan none;
    return none;
}

std::vector<QString> Problems(const ScramblePlan& plan) { return plan.Problems.Items(); }

}  // namespace

TEST(ScramblePlanner, BatchSizeAndMissingTablesAreProblemsInOrder) {
    const auto plan = ScramblePlanner::Plan(Schema({People()}),
                                            Options({{"dbo.Gone", {}}, {"DBO.PERSON", {{"Nope", Rule(ScrambleRule::Null)}}}}, 0),
                                            kToday);
    // The size of a batch is reported first, then the missing table, then the unknown column. The
    // table is named as the schema spells it, dbo.Person, although the choice said DBO.PERSON,
    // while the unknown column keeps the spelling of the choice.
    EXPECT_EQ(Problems(plan), (std::vector<QString>{"The rows changed at a time must be 1 or more.",
                                                    "dbo.Gone is not in the database.", "dbo.Person has no column Nope."}));
    ASSERT_EQ(plan.Tables.size(), 1u);  // matched ignoring case
    EXPECT_EQ(plan.Tables[0].FullName(), "dbo.Person");
    // A copy of this table can be scrambled without any choices in a later test, so here it is the
    // problems that forbid it.
    EXPECT_FALSE(plan.CanScramble());
}

TEST(ScramblePlanner, SkipsTablesItMustNotChange) {
    // All four tables get an Email column, the kind that is faked without being asked. An empty
    // list of suggestions therefore shows that the tables are left out, not that they have nothing
    // to fake.
    TableInfo external = Table("dbo", "Ext", {Col("Email", "nvarchar(100)")});
    external.Kind = TableKind::External;
    TableInfo files = Table("dbo", "Files", {Col("Email", "nvarchar(100)")});
    files.Kind = TableKind::FileTable;
    TableInfo memory = Table("dbo", "Mem", {Col("Email", "nvarchar(100)")});
    memory.IsMemoryOptimized = true;
    TableInfo history = Table("dbo", "PersonHistory", {Col("Email", "nvarchar(100)")});
    history.TemporalType = "HISTORY_TABLE";
    const auto schema = Schema({external, files, memory, history});
    const auto plan = ScramblePlanner::Plan(schema, Options({{"dbo.Ext", {}}, {"dbo.Files", {}}, {"dbo.Mem", {}}}), kToday);
    // Three and not four: a table is listed as skipped only when it is ticked, and the history
    // table is not ticked in this plan.
    ASSERT_EQ(plan.Skipped.size(), 3u);
    EXPECT_EQ(plan.Skipped[0], (SkippedTable{"dbo.Ext", "An external table: its rows live outside the database"}));
    EXPECT_EQ(plan.Skipped[1], (SkippedTable{"dbo.Files", "A FileTable, which holds files"}));
    EXPECT_EQ(plan.Skipped[2], (SkippedTable{"dbo.Mem", "A memory-optimized table, which Obscuron does not change"}));
    EXPECT_TRUE(plan.Tables.empty());
    EXPECT_TRUE(plan.Suggested.empty());  // the unticked history table is skipped too
    const auto h = ScramblePlanner::Plan(schema, Options({{"dbo.PersonHistory", {}}}), kToday);
    EXPECT_EQ(h.Skipped[0].Why, "The history of a system-versioned table, which SQL Server keeps");
}

TEST(ScramblePlanner, LocksColumnsSqlServerOrKeysOwn) {
    ColumnInfo identity = Col("Id", "int", false);
    identity.IsIdentity = true;
    ColumnInfo computed = Col("FullName", "nvarchar(100)");
    computed.Computed = "([First]+[Last])";
    ColumnInfo encrypted = Col("Ssn", "varchar(11)");
    encrypted.Encryption = ColumnEncryption{"CEK1", "DETERMINISTIC", ""};
    ColumnInfo generated = Col("ValidFrom", "datetime2(7)", false);
    generated.GeneratedAlways = "AS_ROW_START";
    ForeignKeyInfo fk;
    fk.Name = "FK_Order_Customer";
    fk.Columns = Sql::Schema::SharedList<QString>({"CustomerEmail"});
    fk.ReferencedSchema = "dbo";
    fk.ReferencedTable = "Customer";
    fk.ReferencedColumns = Sql::Schema::SharedList<QString>({"Email"});
    // The primary key is OrderNo and not Id, so Id is locked for being an identity column and
    // OrderNo for being the key. Each column has a single reason to be locked, which makes the
    // expected Why certain.
    const TableInfo order = Table("dbo", "Order",
                                  {identity, computed, encrypted, generated, Col("Version", "rowversion", false),
                                   Col("OrderNo", "nvarchar(20)", false), Col("CustomerEmail", "nvarchar(100)")},
                                  {Index("PK_Order", {"OrderNo"}, true, false)}, {fk});
    // Email is outside the primary key here, which is Phone. What locks it is the foreign key of
    // dbo.Order, so the planner has to look at the other tables of the schema too.
    const TableInfo customer = Table("dbo", "Customer", {Col("Email", "nvarchar(100)", false), Col("Phone", "nvarchar(30)")},
                                     {Index("PK_Customer", {"Phone"}, true, false)});
    const auto schema = Schema({order, customer});
    struct Case {
        const char* table;
        const char* column;
        const char* why;
    } cases[] = {
        {"dbo.Order", "Id", "Kept: an identity column"},
        {"dbo.Order", "FullName", "Kept: computed by SQL Server"},
        {"dbo.Order", "Ssn", "Kept: Always Encrypted"},
        {"dbo.Order", "ValidFrom", "Kept: set by SQL Server on every write"},
        {"dbo.Order", "Version", "Kept: a rowversion, set by SQL Server"},
        {"dbo.Order", "OrderNo", "Kept: part of a key"},
        {"dbo.Order", "CustomerEmail", "Kept: part of a key"},
        {"dbo.Customer", "Email", "Kept: part of a key"},  // another table's foreign key points at it
    };
    const auto plan = ScramblePlanner::Plan(schema, Options({{"dbo.Order", {}}, {"dbo.Customer", {}}}), kToday);
    // Locking a column nobody chose a rule for is not a problem, only an answer with a reason.
    EXPECT_TRUE(plan.Problems.empty());
    for (const auto& c : cases) {
        const ColumnPlan& p = ColumnOf(plan, c.table, c.column);
        EXPECT_EQ(p.Rule, ScrambleRule::Keep) << c.column;
        EXPECT_EQ(p.Why, c.why) << c.column;
        EXPECT_TRUE(p.Locked) << c.column;
        // A locked column offers Keep alone, whatever its type would allow.
        EXPECT_EQ(ScramblePlanner::Choices(*plan.Find(QString::fromLatin1(c.table)), p), std::vector<ScrambleRule>{ScrambleRule::Keep});
    }
    const auto chosen = ScramblePlanner::Plan(
        schema, Options({{"dbo.Order", {{"Id", Rule(ScrambleRule::Null)}, {"Ssn", Rule(ScrambleRule::Keep)}}}}), kToday);
    // Null on the locked Id is a problem, but Keep on the locked Ssn is not, as it asks for what
    // happens anyway.
    EXPECT_EQ(Problems(chosen), std::vector<QString>{"dbo.Order.Id is an identity column, so it can not be scrambled."});
    // A choice for a locked column does not count as chosen. This differs from a choice that is
    // refused because it does not fit the column, where Chosen stays true.
    EXPECT_FALSE(ColumnOf(chosen, "dbo.Order", "Id").Chosen);
}

TEST(ScramblePlanner, TableWithoutUsableKeyChangesOnlyBySet) {
    const TableInfo heap = Table("dbo", "Contact", {Col("Email", "nvarchar(100)"), Col("Notes", "nvarchar(100)")});
    auto plan = ScramblePlanner::Plan(Schema({heap}), Options({{"dbo.Contact", {}}}), kToday);
    // Email would be faked without being asked, but a fake differs from row to row and needs a key
    // to tell the rows apart. The automatic answer falls back to Keep and gives the reason in Why,
    // without adding a problem.
    const ColumnPlan& email = ColumnOf(plan, "dbo.Contact", "Email");
    EXPECT_EQ(email.Rule, ScrambleRule::Keep);
    EXPECT_EQ(email.Why, "Kept: Fake needs a primary key, and the table has none");
    EXPECT_TRUE(plan.Problems.empty());
    EXPECT_EQ(plan.Tables[0].Notes.Items(),
              std::vector<QString>{"dbo.Contact has no primary key, so only Null and Fixed can change it."});
    EXPECT_TRUE(plan.Tables[0].Key.empty());
    // Null and Fixed remain because they give all rows the same value, so no row has to be told
    // from another.
    EXPECT_EQ(ScramblePlanner::Choices(plan.Tables[0], email),
              (std::vector<ScrambleRule>{ScrambleRule::Keep, ScrambleRule::Null, ScrambleRule::Fixed}));

    // A rule that was chosen is treated more strictly than the automatic one: the missing key is
    // now a problem and not just a reason. The assignment also replaces the plan that email refers
    // to, so email must not be read from here on.
    plan = ScramblePlanner::Plan(Schema({heap}), Options({{"dbo.Contact", {{"Notes", Rule(ScrambleRule::Mask)}}}}), kToday);
    EXPECT_EQ(Problems(plan), std::vector<QString>{"dbo.Contact.Notes: Mask changes each row on its own, which needs a primary "
                                                   "key, and dbo.Contact has none. Use Null or Fixed."});
    EXPECT_EQ(ColumnOf(plan, "dbo.Contact", "Notes").Why, "Kept: Mask needs a primary key, and the table has none");

    // A primary key on a geography column is no key to page by.
    const TableInfo geo = Table("dbo", "Place", {Col("Spot", "geography", false), Col("Email", "nvarchar(100)")},
                                {Index("PK_Place", {"Spot"}, true, false)});
    plan = ScramblePlanner::Plan(Schema({geo}), Options({{"dbo.Place", {}}}), kToday);
    // The index is marked as primary, yet Key stays empty, and the table is handled like one
    // without a key.
    EXPECT_TRUE(plan.Tables[0].Key.empty());
    EXPECT_EQ(ColumnOf(plan, "dbo.Place", "Email").Rule, ScrambleRule::Keep);
}

TEST(ScramblePlanner, ChosenRulesAreCheckedAgainstTheColumn) {
    auto fake = [](const char* g) {
        ColumnScramble c = Rule(ScrambleRule::Fake);
        c.Generator = QString::fromLatin1(g);
        return c;
    };
    // The three numbers are easy to mix up at the calls: first Keep for Mask, then Percent for
    // Noise, then Days for DateShift. An empty pair of braces leaves a field unset, which is not
    // the same as 0.
    auto with = [](ScrambleRule r, std::optional<int> keep, std::optional<int> percent, std::optional<int> days,
                   std::optional<QString> value = std::nullopt) {
        ColumnScramble c = Rule(r);
        c.Keep = keep;
        c.Percent = percent;
        c.Days = days;
        c.Value = value;
        return c;
    };
    // The cases sit on both sides of each limit: Noise refuses 0 and 101 and takes 1 and 100, and
    // Mask refuses to keep -1 characters and takes 0. The planned rule is the one expected in the
    // plan, so it is Keep wherever a problem is given.
    struct Case {
        const char* column;
        ColumnScramble choice;
        const char* problem;  // nullptr: accepted
        ScrambleRule planned;
    } cases[] = {
        {"FirstName", fake(" EMAIL "), nullptr, ScrambleRule::Fake},
        {"FirstName", fake("list"), "dbo.Person.FirstName: there is no generator called list that fakes values on its own.",
         ScrambleRule::Keep},
        {"FirstName", fake("nope"), "dbo.Person.FirstName: there is no generator called nope that fakes values on its own.",
         ScrambleRule::Keep},
        {"Qty", fake("birth-date"), "dbo.Person.Qty: Date of birth can not go in a int column.", ScrambleRule::Keep},
        {"Qty", with(ScrambleRule::Noise, {}, 0, {}), "dbo.Person.Qty: Noise moves a number by 1 to 100 in a hundred.",
         ScrambleRule::Keep},
        {"Qty", with(ScrambleRule::Noise, {}, 101, {}), "dbo.Person.Qty: Noise moves a number by 1 to 100 in a hundred.",
         ScrambleRule::Keep},
        {"Qty", with(ScrambleRule::Noise, {}, 1, {}), nullptr, ScrambleRule::Noise},
        {"Qty", with(ScrambleRule::Noise, {}, 100, {}), nullptr, ScrambleRule::Noise},
        {"Notes", with(ScrambleRule::Noise, {}, 5, {}), "dbo.Person.Notes: Noise moves numbers, and the column is varchar(200).",
         ScrambleRule::Keep},
        {"Notes", with(ScrambleRule::Mask, 0, {}, {}), nullptr, ScrambleRule::Mask},
        {"Notes", with(ScrambleRule::Mask, -1, {}, {}), "dbo.Person.Notes: the characters Mask keeps can not be less than 0.",
         ScrambleRule::Keep},
        {"Qty", with(ScrambleRule::Mask, 2, {}, {}), "dbo.Person.Qty: Mask changes text, and the column is int.", ScrambleRule::Keep},
        {"Born", with(ScrambleRule::DateShift, {}, {}, 0), "dbo.Person.Born: Date shift moves a date by 1 day or more.",
         ScrambleRule::Keep},
        {"Born", with(ScrambleRule::DateShift, {}, {}, 30), nullptr, ScrambleRule::DateShift},
        {"At", with(ScrambleRule::DateShift, {}, {}, 30), "dbo.Person.At: Date shift moves dates, and the column is time(7).",
         ScrambleRule::Keep},
        {"Email", Rule(ScrambleRule::Null), "dbo.Person.Email can not be NULL.", ScrambleRule::Keep},
        {"Qty", with(ScrambleRule::Fixed, {}, {}, {}, QString("abc")), "dbo.Person.Qty: the fixed value is not a int.",
         ScrambleRule::Keep},
        {"Qty", with(ScrambleRule::Fixed, {}, {}, {}), "dbo.Person.Qty: Fixed needs the value to set.", ScrambleRule::Keep},
        {"Qty", with(ScrambleRule::Fixed, {}, {}, {}, QString(" 42 ")), nullptr, ScrambleRule::Fixed},
        {"Doc", with(ScrambleRule::Fixed, {}, {}, {}, QString("a<b")), nullptr, ScrambleRule::Fixed},
        {"Doc", Rule(ScrambleRule::Shuffle), "dbo.Person.Doc is xml, so it can only be set to NULL or one value.", ScrambleRule::Keep},
        {"Notes", Rule(ScrambleRule::Shuffle), nullptr, ScrambleRule::Shuffle},
    };
    // Each case has a plan of its own with one choice, so exactly one problem, or none, can be
    // expected.
    for (const auto& c : cases) {
        const auto plan =
            ScramblePlanner::Plan(Schema({People()}), Options({{"dbo.Person", {{c.column, c.choice}}}}), kToday);
        const ColumnPlan& p = ColumnOf(plan, "dbo.Person", c.column);
        SCOPED_TRACE(c.choice.ToString().toStdString());
        EXPECT_EQ(p.Rule, c.planned);
        EXPECT_TRUE(p.Chosen);
        if (c.problem) {
            EXPECT_EQ(Problems(plan), std::vector<QString>{c.problem});
            EXPECT_EQ(p.Why, "Kept, as what you chose can not be used");
            // A refused choice leaves neither generator nor value behind, so nothing of it can be
            // used by mistake with the Keep rule.
            EXPECT_FALSE(p.Generator);
            EXPECT_FALSE(p.Value);
        } else {
            // The text after the check is only built when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(plan.Problems.empty()) << plan.Problems.front().toStdString();
        }
    }
    const auto email = ScramblePlanner::Plan(Schema({People()}), Options({{"dbo.Person", {{"FirstName", fake("EMAIL")}}}}), kToday);
    // The plan holds the generator's own name, not the spelling of the choice. " EMAIL ", with
    // blanks around it, is accepted as well.
    EXPECT_EQ(ColumnOf(email, "dbo.Person", "FirstName").Generator, "email");
    EXPECT_EQ(ColumnOf(email, "dbo.Person", "FirstName").Why, "A fake email, as you chose");
    const auto fixed = ScramblePlanner::Plan(
        Schema({People()}), Options({{"dbo.Person", {{"Qty", with(ScrambleRule::Fixed, {}, {}, {}, QString(" 42 "))}, {"Doc", with(ScrambleRule::Fixed, {}, {}, {}, QString("a<b"))}}}}),
        kToday);
    // The text " 42 " becomes the number 42 in the type of the column, so later steps get a value
    // and not a text to parse.
    EXPECT_EQ(ColumnOf(fixed, "dbo.Person", "Qty").Value, CellValue(std::int32_t{42}));
    EXPECT_EQ(ColumnOf(fixed, "dbo.Person", "Doc").Value, CellValue(QString("a<b")));  // raw text, unconverted
    EXPECT_EQ(ColumnOf(fixed, "dbo.Person", "Qty").Why, "Fixed, as you chose");
    const auto kept = ScramblePlanner::Plan(Schema({People()}), Options({{"dbo.Person", {{"FirstName", Rule(ScrambleRule::Keep)}}}}), kToday);
    // Keeping by choice has its own reason text, which sets it apart from a column the planner
    // keeps by itself.
    EXPECT_EQ(ColumnOf(kept, "dbo.Person", "FirstName").Why, "Kept, as you chose");
}

TEST(ScramblePlanner, UniqueColumnsTakeNeitherOneValueNorNull) {
    ColumnScramble fixed = Rule(ScrambleRule::Fixed);
    // The text fits Email's type, so only the unique index stands in the way.
    fixed.Value = "X";
    const auto plan = ScramblePlanner::Plan(
        Schema({People()}), Options({{"dbo.Person", {{"Email", fixed}, {"Code", Rule(ScrambleRule::Null)}}}}), kToday);
    EXPECT_EQ(Problems(plan),
              (std::vector<QString>{
                  "dbo.Person.Email is unique, so Fixed would give every row the same value. Use Fake, Mask or Null.",
                  "dbo.Person.Code is unique, and a unique index lets only one row be NULL. Use Fake or Mask."}));
    const ColumnPlan& email = ColumnOf(plan, "dbo.Person", "Email");
    const ColumnPlan& code = ColumnOf(plan, "dbo.Person", "Code");
    EXPECT_TRUE(email.Unique);
    EXPECT_EQ(email.Rule, ScrambleRule::Keep);
    EXPECT_EQ(code.Rule, ScrambleRule::Keep);
    EXPECT_EQ(code.Why, "Kept, as what you chose can not be used");
    // Shuffle stays open for a unique column, because moving the values between rows adds no
    // duplicates. Null is missing although Code may be NULL, and Fixed is missing because it would
    // repeat one value.
    EXPECT_EQ(ScramblePlanner::Choices(plan.Tables[0], code),
              (std::vector<ScrambleRule>{ScrambleRule::Keep, ScrambleRule::Fake, ScrambleRule::Shuffle, ScrambleRule::Mask}));
}

TEST(ScramblePlanner, ChoicesFollowTheColumn) {
    const auto plan = ScramblePlanner::Plan(Schema({People()}), Options({{"dbo.Person", {}}}), kToday);
    const TablePlan& t = plan.Tables[0];
    using R = ScrambleRule;
    // The order of the rules is compared too. The place after Shuffle depends on the type: Mask
    // for text, Noise for numbers, DateShift for dates.
    EXPECT_EQ(ScramblePlanner::Choices(t, ColumnOf(plan, "dbo.Person", "Notes")),
              (std::vector<R>{R::Keep, R::Fake, R::Shuffle, R::Mask, R::Null, R::Fixed}));
    EXPECT_EQ(ScramblePlanner::Choices(t, ColumnOf(plan, "dbo.Person", "Qty")),
              (std::vector<R>{R::Keep, R::Fake, R::Shuffle, R::Noise, R::Null, R::Fixed}));
    EXPECT_EQ(ScramblePlanner::Choices(t, ColumnOf(plan, "dbo.Person", "Born")),
              (std::vector<R>{R::Keep, R::Fake, R::Shuffle, R::DateShift, R::Null, R::Fixed}));
    // An xml column loses Fake and Shuffle as well, which leaves Keep and the rules that set one
    // value or NULL.
    EXPECT_EQ(ScramblePlanner::Choices(t, ColumnOf(plan, "dbo.Person", "Doc")), (std::vector<R>{R::Keep, R::Null, R::Fixed}));
    // Null and Fixed are both gone: the column does not allow NULL, and its unique index allows no
    // repeated value.
    EXPECT_EQ(ScramblePlanner::Choices(t, ColumnOf(plan, "dbo.Person", "Email")),
              (std::vector<R>{R::Keep, R::Fake, R::Shuffle, R::Mask}));
    EXPECT_EQ(ColumnOf(plan, "dbo.Person", "Doc").Why, "Kept: a xml column is only set to NULL or one value, when you choose");
}

TEST(ScramblePlanner, NotesSuggestionsAndCanScramble) {
    // A copy of Person under another name, so it has columns that are faked without being asked.
    // That matters below, as the note on the history appears only when something in the table
    // changes.
    TableInfo temporal = People();
    temporal.Name = "Staff";
    temporal.TemporalType = "SYSTEM_VERSIONED_TEMPORAL_TABLE";
    temporal.HistoryTable = "dbo.StaffHistory";
    const TableInfo region = Table("dbo", "Region", {Col("Id", "int", false), Col("Label", "nvarchar(50)")},
                                   {Index("PK_Region", {"Id"}, true, false)});
    const TableInfo contact = Table("sales", "contact", {Col("Id", "int", false), Col("Email", "nvarchar(100)")},
                                    {Index("PK_Contact", {"Id"}, true, false)});
    const TableInfo alpha = Table("dbo", "Alpha", {Col("Id", "int", false), Col("PhoneNumber", "nvarchar(30)")},
                                  {Index("PK_Alpha", {"Id"}, true, false)});
    const auto schema = Schema({People(), temporal, region, contact, alpha});

    auto plan = ScramblePlanner::Plan(schema, Options({{"dbo.Staff", {}}, {"dbo.Region", {}}}), kToday);
    EXPECT_EQ(plan.Find("DBO.STAFF")->Notes.Items(),
              std::vector<QString>{"dbo.Staff keeps its history in dbo.StaffHistory, which still holds the real values. "
                                   "Clear or drop the history too."});
    EXPECT_TRUE(plan.Find("dbo.Region")->Notes.empty());
    // The suggestions are tables that are not ticked and have a column to fake. They come sorted
    // by name and not in the order of the schema, where contact stands before Alpha. Staff and
    // Region are missing because they are ticked.
    EXPECT_EQ(plan.Suggested.Items(), (std::vector<QString>{"dbo.Alpha", "dbo.Person", "sales.contact"}));
    EXPECT_TRUE(plan.CanScramble());

    // Only Keep columns: no history note, and nothing to scramble.
    std::map<QString, ColumnScramble> keepAll;
    // Each column gets an explicit Keep, as a column left out would get its automatic rule and
    // bring back both the note and the change.
    for (const auto& c : temporal.Columns) keepAll[c.Name] = Rule(ScrambleRule::Keep);
    plan = ScramblePlanner::Plan(schema, Options({{"dbo.Staff", keepAll}, {"dbo.Region", {}}}), kToday);
    EXPECT_TRUE(plan.Find("dbo.Staff")->Notes.empty());
    // Person, contact and Alpha could still be scrambled, but they are not ticked and do not
    // count.
    EXPECT_FALSE(plan.CanScramble());
    EXPECT_EQ(plan.Find("nope"), nullptr);
}

TEST(ScramblePlanner, AutomaticAnswersInOnePlanMatchEachTablePlannedAlone) {
    // The same column names in tables whose names lead some of them to different answers.
    const auto make = [](const QString& name) {
        return Table("dbo", name,
                     {Col("Id", "int", false), Col("Name", "nvarchar(50)"), Col("FirstName", "nvarchar(50)"),
                      Col("Title", "nvarchar(50)"), Col("Email", "nvarchar(100)")},
                     {Index("PK_" + name, {"Id"}, true, false)});
    };
    const std::vector<TableInfo> tables{make("Customer"), make("Product"), make("Employee"), make("Log")};
    const auto together = ScramblePlanner::Plan(
        Schema(tables), Options({{"dbo.Customer", {}}, {"dbo.Product", {}}, {"dbo.Employee", {}}, {"dbo.Log", {}}}), kToday);
    for (const auto& table : tables) {
        SCOPED_TRACE(table.Name.toStdString());
        // Planning a table alone gives an answer that no other table can have touched. If an
        // answer were remembered by column name only, Name in Product would take over the
        // full-name generator of Customer and differ from its plan here.
        const auto alone = ScramblePlanner::Plan(Schema({table}), Options({{table.FullName(), {}}}), kToday);
        const TablePlan* mixed = together.Find(table.FullName());
        ASSERT_NE(mixed, nullptr);
        ASSERT_EQ(mixed->Columns.size(), alone.Tables[0].Columns.size());
        for (std::size_t i = 0; i < mixed->Columns.size(); ++i) EXPECT_EQ(mixed->Columns[i], alone.Tables[0].Columns[i]);
    }
    EXPECT_EQ(ColumnOf(together, "dbo.Customer", "Name").Generator, "full-name");
    // The same column name and type as in Customer, but here it is kept, so the name of the table
    // takes part in the decision.
    EXPECT_EQ(ColumnOf(together, "dbo.Product", "Name").Rule, ScrambleRule::Keep);
    EXPECT_EQ(ColumnOf(together, "dbo.Log", "FirstName").Generator, "first-name");
}

TEST(ScramblePlanner, PlansCompareByIdentityAndDoNotDependOnTheDay) {
    const auto schema = Schema({People()});
    const auto options = Options({{"dbo.Person", {}}});
    const auto a = ScramblePlanner::Plan(schema, options, kToday);
    const auto b = ScramblePlanner::Plan(schema, options, kToday.AddDays(400));
    // Two calls give two plans that are not equal even when their content is, so the columns are
    // compared one by one below. A copy shares its lists with the original and does compare equal.
    EXPECT_FALSE(a == b);
    ASSERT_EQ(a.Tables[0].Columns.size(), b.Tables[0].Columns.size());
    for (std::size_t i = 0; i < a.Tables[0].Columns.size(); ++i) EXPECT_EQ(a.Tables[0].Columns[i], b.Tables[0].Columns[i]);
    const ScramblePlan copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_TRUE(a.ToString().startsWith("ScramblePlan { Tables = "));
}

TEST(ScramblePlanner, LaterPlansOfOneSchemaGiveWhatAFirstPlanGivesAfterEveryEdit) {
    const auto tables = [] {
        return std::vector<TableInfo>{
            People(),
            Table("dbo", "Region", {Col("Id", "int", false), Col("Label", "nvarchar(50)")}, {Index("PK_Region", {"Id"}, true, false)}),
            Table("dbo", "Alpha", {Col("Id", "int", false), Col("PhoneNumber", "nvarchar(30)")}, {Index("PK_Alpha", {"Id"}, true, false)}),
            Table("dbo", "Loose", {Col("Email", "nvarchar(100)")})};
    };
    // One schema serves all the edits, so whatever the planner may keep from an earlier plan of it
    // can be used again. Each result must still be what a first plan would give.
    const auto schema = Schema(tables());
    // Compares part by part, because two plans from separate calls are never equal as a whole.
    // Columns are compared last, with all their fields.
    const auto same = [](const ScramblePlan& later, const ScramblePlan& first) {
        EXPECT_EQ(Problems(later), Problems(first));
        EXPECT_EQ(later.Suggested.Items(), first.Suggested.Items());
        EXPECT_EQ(later.Skipped.Items(), first.Skipped.Items());
        // A different number of tables ends the comparison here, before the loop could index past
        // the end of the shorter list.
        ASSERT_EQ(later.Tables.size(), first.Tables.size());
        for (std::size_t t = 0; t < first.Tables.size(); ++t) {
            const TablePlan& a = later.Tables[t];
            const TablePlan& b = first.Tables[t];
            EXPECT_EQ(a.FullName(), b.FullName());
            EXPECT_EQ(a.Key.Items(), b.Key.Items());
            EXPECT_EQ(a.Notes.Items(), b.Notes.Items());
            EXPECT_EQ(a.Columns.Items(), b.Columns.Items());
        }
    };
    const auto emailFake = [] {
        ColumnScramble c = Rule(ScrambleRule::Fake);
        c.Generator = "email";
        return c;
    }();
    auto edits = std::vector<ScrambleOptions>{
        Options({{"dbo.Person", {{"Email", emailFake}}}, {"dbo.Region", {}}, {"dbo.Loose", {{"Email", Rule(ScrambleRule::Mask)}}}}),
        // One table's choices change, and they bring problems; the others keep their maps.
        Options({{"dbo.Person", {{"Email", Rule(ScrambleRule::Null)}, {"Qty", Rule(ScrambleRule::Mask)}}}, {"dbo.Region", {}}, {"dbo.Loose", {{"Email", Rule(ScrambleRule::Mask)}}}}),
        // Unticked and ticked tables move between the plan and the suggestions.
        Options({{"dbo.Person", {}}, {"dbo.Alpha", {}}, {"dbo.Nowhere", {}}}),
    };
    // Copies the outer map only, so the column maps of Person and Region are the very same objects
    // as in the first edit. A new call of Options would make new ones and lose what this edit
    // tries.
    auto kept = std::make_shared<ScrambleOptions::TableMap>(*edits[0].Tables);
    kept->erase("dbo.Loose");
    edits.push_back(edits[0]);
    edits.back().Tables = kept;  // the maps of Person and Region as in the first edit
    std::vector<ScramblePlan> later;
    // All plans are made in a row before any of them is checked, so a later plan that changed an
    // earlier one would show up in the comparison.
    for (const auto& options : edits) later.push_back(ScramblePlanner::Plan(schema, options, kToday));
    for (std::size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(i);
        // A schema of its own: nothing of the plans before can be used for it.
        same(later[i], ScramblePlanner::Plan(Schema(tables()), edits[i], kToday));
    }
    // Null on Email, which can not be NULL, Mask on the number Qty, and Mask on dbo.Loose, which
    // has no key. Without this count, two plans that both missed the problems would pass as equal.
    EXPECT_EQ(Problems(later[1]).size(), 3u);
}
