// The table rows of the scramble view: counts, the plan's verdict, tags and the tick.
#include "common/QtPrinters.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleColumnViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "fill-rules/FillType.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

namespace Tarvelin::Obscuron::Desktop::ViewModels {
namespace {

// The type is parsed from the column's own text, so the two cannot disagree. The name and the rule
// are what the tests vary.
ColumnPlan Plan(const QString& name, ScrambleRule rule) {
    ColumnPlan plan;
    plan.Column.Edit().Name = name;
    plan.Column.Edit().Type = QStringLiteral("nvarchar(50)");
    plan.Type = Vellicor::FillType::Parse(plan.Column->Type);
    plan.Rule = rule;
    return plan;
}

// The table is dbo.Person throughout. The column list may be empty, as in the tag test, where the
// notes alone matter.
TablePlan Table(std::vector<ColumnPlan> columns, std::vector<QString> notes = {}) {
    TablePlan plan;
    plan.Table.Schema = QStringLiteral("dbo");
    plan.Table.Name = QStringLiteral("Person");
    plan.Columns = SharedList<ColumnPlan>(std::move(columns));
    plan.Notes = SharedList<QString>(std::move(notes));
    return plan;
}

// A count that was not set gives no text, which is different from a known count of 0. The singular
// is for 1 alone, so 0 reads "0 rows".
TEST(ScrambleTableViewModel, RowCountTextIsEmptyWhenUnknownAndGroupedOtherwise) {
    ScrambleTableViewModel row({}, QStringLiteral("dbo.Person"));
    EXPECT_EQ(row.RowsNowText(), QString());
    row.SetRows(1);
    EXPECT_EQ(row.RowsNowText(), QStringLiteral("1 row"));
    row.SetRows(0);
    EXPECT_EQ(row.RowsNowText(), QStringLiteral("0 rows"));
    row.SetRows(12408);
    EXPECT_EQ(row.RowsNowText(), QStringLiteral("12,408 rows"));
}

TEST(ScrambleTableViewModel, ChangesTextCountsTheChangedColumns) {
    ScrambleTableViewModel row({}, QStringLiteral("dbo.Person"));
    const TablePlan none = Table({Plan(QStringLiteral("Id"), ScrambleRule::Keep)});
    // Two columns, but Id is kept as it is, so the text counts 1.
    const TablePlan one = Table({Plan(QStringLiteral("Id"), ScrambleRule::Keep), Plan(QStringLiteral("Email"), ScrambleRule::Fake)});
    const TablePlan two = Table({Plan(QStringLiteral("Name"), ScrambleRule::Fake), Plan(QStringLiteral("Email"), ScrambleRule::Mask)});
    row.ApplyPlan(&none, nullptr, false);
    EXPECT_EQ(row.ChangesText(), QStringLiteral("nothing changes"));
    row.ApplyPlan(&one, nullptr, false);
    EXPECT_EQ(row.ChangesText(), QStringLiteral("1 column"));
    row.ApplyPlan(&two, nullptr, false);
    EXPECT_EQ(row.ChangesText(), QStringLiteral("2 columns"));
    // Without a plan the text is empty and not "nothing changes", as there is no verdict yet. The
    // call also clears what the earlier plan left behind.
    row.ApplyPlan(nullptr, nullptr, false);
    EXPECT_EQ(row.ChangesText(), QString());
    EXPECT_TRUE(row.Notes().isEmpty());
}

// The cases fix which tag wins. Being left out comes before notes, and a personal look shows while
// the row is unticked. The tag's text, tip and colour must follow the same choice, so they are
// checked together.
TEST(ScrambleTableViewModel, TagAndTooltipFollowTheVerdictAndTheTick) {
    struct Case {
        const char* Name;
        bool Checked;
        bool Skipped;
        std::vector<QString> Notes;
        bool Personal;
        bool HasTag;
        // Filled even when there is no tag: "looks personal" is what remains when nothing else
        // applies. HasTag, not an empty text, decides whether a tag is there.
        QString Tag;
        std::optional<QString> Tip;
        bool Amber;
        const char* Kind;  // the Tag control's colour
    };
    const QString personalTip = QStringLiteral("Its columns' names say they hold personal data. Tick it to scramble it.");
    const QString why = QStringLiteral("It has no primary key.");
    // A row that is left out is "failed" and not amber, while notes and a personal look are both
    // "differs" and amber. The tip joins notes with a carriage return and line feed, so "a" and
    // "b" become two lines.
    const Case cases[] = {
        {"nothing to say", true, false, {}, false, false, QStringLiteral("looks personal"), std::nullopt, false, ""},
        {"unticked and personal", false, false, {}, true, true, QStringLiteral("looks personal"), personalTip, true, "differs"},
        {"ticking hides personal", true, false, {}, true, false, QStringLiteral("looks personal"), std::nullopt, false, ""},
        {"left out wins over notes", true, true, {QStringLiteral("a")}, true, true, QStringLiteral("left out"), why, false, "failed"},
        {"one note", true, false, {QStringLiteral("a")}, false, true, QStringLiteral("1 note"), QStringLiteral("a"), true, "differs"},
        {"two notes on two lines", true, false, {QStringLiteral("a"), QStringLiteral("b")}, true, true, QStringLiteral("2 notes"), QStringLiteral("a\r\nb"), true, "differs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScrambleTableViewModel row({}, QStringLiteral("dbo.Person"));
        row.SetIsCheckedQuietly(c.Checked);
        const TablePlan plan = Table({}, c.Notes);
        const SkippedTable skipped{QStringLiteral("dbo.Person"), why};
        // A null pointer stands for a table that is not left out. The plan is passed in both
        // cases, so the "left out" case has a note that must lose to the reason.
        row.ApplyPlan(&plan, c.Skipped ? &skipped : nullptr, c.Personal);
        EXPECT_EQ(row.HasTag(), c.HasTag);
        EXPECT_EQ(row.TagText(), c.Tag);
        EXPECT_EQ(row.TagTip(), c.Tip);
        EXPECT_EQ(row.IsAmber(), c.Amber);
        EXPECT_EQ(row.TagKind(), QString::fromLatin1(c.Kind));
        EXPECT_EQ(row.IsLeftOut(), c.Skipped);
    }
}

// The callback must find the new value already stored, and it must run before the signal, so
// whoever hears the signal sees a state the callback has dealt with. The events list records that
// order.
TEST(ScrambleTableViewModel, AUserTickCallsBackAfterStoringAndBeforeAnnouncing) {
    std::vector<QString> events;
    ScrambleTableViewModel* seen = nullptr;
    ScrambleTableViewModel row(
        [&](ScrambleTableViewModel& changed) {
            seen = &changed;
            events.push_back(changed.IsChecked() ? QStringLiteral("callback ticked") : QStringLiteral("callback unticked"));
        },
        QStringLiteral("dbo.Person"));
    // The personal look is set without any plan, so it does not depend on one being there.
    row.ApplyPlan(nullptr, nullptr, true);
    QObject::connect(&row, &ScrambleTableViewModel::isCheckedChanged, [&] { events.push_back(QStringLiteral("announced")); });
    QSignalSpy personal(&row, &ScrambleTableViewModel::showsPersonalChanged);

    row.SetIsChecked(true);
    EXPECT_EQ(seen, &row);
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("callback ticked"), QStringLiteral("announced")}));
    EXPECT_FALSE(row.ShowsPersonal());
    EXPECT_GE(personal.count(), 1);

    row.SetIsChecked(true);  // no change, no call
    // The quiet change announces itself but does not call back. That makes the third event, after
    // the two from the tick above; the repeated tick before this line added none.
    row.SetIsCheckedQuietly(false);
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(events.back(), QStringLiteral("announced"));
    // The personal look was hidden by the tick, not lost, so unticking brings it back.
    EXPECT_TRUE(row.ShowsPersonal());
}

// Handing columns to the row makes it their parent, and it also has to dispose of those it
// replaces. Other code must not delete them or keep plain pointers to them past the next
// SetColumns.
TEST(ScrambleTableViewModel, ColumnsAreOwnedByTheRowAndReplacedOnesAreDeleted) {
    ScrambleTableViewModel row({}, QStringLiteral("dbo.Person"));
    const ColumnPlan plan = Plan(QStringLiteral("Email"), ScrambleRule::Fake);
    auto* first = new ScrambleColumnViewModel(plan, {ScrambleRule::Keep}, std::nullopt, {});
    // A QPointer turns null when its object is destroyed, which makes the deletion visible without
    // touching freed memory.
    QPointer<ScrambleColumnViewModel> watch(first);
    QSignalSpy has(&row, &ScrambleTableViewModel::hasColumnsChanged);
    row.SetColumns({first});
    EXPECT_TRUE(row.HasColumns());
    EXPECT_EQ(first->parent(), &row);
    row.SetColumns({});
    EXPECT_FALSE(row.HasColumns());
    // Once from empty to filled and once back to empty.
    EXPECT_EQ(has.count(), 2);
    // The replaced column is deleted through a posted event, and no event loop runs in this test.
    // Without sending those events by hand the object would still be alive at the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
