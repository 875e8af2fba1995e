// The table list of the scramble view: the filter over the rows and the header tick over the
// rows on show.
#include "common/QtPrinters.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableListViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringList>

#include <functional>

namespace Tarvelin::Obscuron::Desktop::ViewModels {
namespace {

// Holds what the list's callback last reported. The flag stays without a value until the first
// call, so "not called" differs from "called with false".
struct Ticks {
    std::vector<QString> rows;
    std::optional<bool> ticked;
};

// Gives each test a fresh list of three unticked rows, two of which have "person" in their names,
// and records the rows and the tick that the list passes to its callback.
class TableList : public ::testing::Test {
protected:
    TableList()
        : list([this](const std::vector<ScrambleTableViewModel*>& rows, bool tick) {
              // Cleared first, so heard describes the latest call and not the sum of several.
              heard.rows.clear();
              for (const ScrambleTableViewModel* row : rows) heard.rows.push_back(row->Name());
              heard.ticked = tick;
          }) {
        std::vector<ScrambleTableViewModel*> rows;
        for (const char* name : {"dbo.Person", "dbo.Orders", "sales.PersonNote"}) {
            rows.push_back(new ScrambleTableViewModel({}, QString::fromLatin1(name)));
        }
        list.Replace(rows);
    }

    // The index counts the rows of the full list, hidden ones included, so Row(2) is
    // sales.PersonNote whatever the filter.
    ScrambleTableViewModel* Row(std::size_t i) const { return list.Rows()[i]; }

    // Must stay declared before the list, whose callback writes into it: members are built in this
    // order and destroyed in reverse, so heard outlives the list.
    Ticks heard;
    ScrambleTableListViewModel list;
};

// "  person " is trimmed and then matches dbo.Person and sales.PersonNote. The hidden row stays in
// the full list, and clearing the filter brings back the same objects in the same order, since
// pointers are compared.
TEST_F(TableList, TheFilterShowsNamesHoldingTheTrimmedTextInAnyCaseAndKeepsTheRows) {
    list.SetFilter(QStringLiteral("  person "));
    ASSERT_EQ(list.ShownRows().size(), 2u);
    EXPECT_EQ(list.ShownRows()[1], Row(2));
    EXPECT_FALSE(Row(1)->IsShown());
    list.SetFilter(QString());
    EXPECT_EQ(list.ShownRows(), list.Rows());
}

TEST_F(TableList, TheHeaderBoxTicksTheShownRowsUnlessAllOfThemAreTicked) {
    QSignalSpy state(&list, &ScrambleTableListViewModel::tickStateChanged);
    EXPECT_EQ(list.TickState(), Qt::Unchecked);
    // A quiet tick still has to reach the header: one of three rows ticked makes it partial.
    Row(0)->SetIsCheckedQuietly(true);
    EXPECT_EQ(list.TickState(), Qt::PartiallyChecked);

    list.SetFilter(QStringLiteral("Person"));
    list.tickAll();  // mixed: ticks every shown row, and only those
    // The report names both shown rows, including dbo.Person, which was ticked already. It is the
    // set the click applied to, not just the rows that changed.
    EXPECT_EQ(heard.rows, (std::vector<QString>{QStringLiteral("dbo.Person"), QStringLiteral("sales.PersonNote")}));
    EXPECT_EQ(heard.ticked, true);
    EXPECT_TRUE(Row(2)->IsChecked());
    EXPECT_FALSE(Row(1)->IsChecked());
    EXPECT_EQ(list.TickState(), Qt::Checked);

    list.tickAll();  // all ticked: clears them
    EXPECT_EQ(heard.ticked, false);
    EXPECT_FALSE(Row(0)->IsChecked());
    EXPECT_EQ(list.TickState(), Qt::Unchecked);
    // Unticked to partial, to ticked and back to unticked makes three changes. The check is a
    // lower bound, so extra signals do not fail it.
    EXPECT_GE(state.count(), 3);
}

// With no rows on show, "all are ticked" would hold trivially. The header must read as unticked
// instead, and AllTicked must give a plain false rather than no value.
TEST_F(TableList, NoRowsShowIsAnUntickedHeader) {
    list.SetFilter(QStringLiteral("nothing like it"));
    EXPECT_EQ(list.AllTicked(), std::optional<bool>(false));
    EXPECT_EQ(list.TickState(), Qt::Unchecked);
}

// Collects what Qt's model tester reports while it lives (it reports through warnings).
class ModelTesterWarnings {
public:
    ModelTesterWarnings() {
        heard_ = &messages_;
        // The handler applies to the whole process and takes every message whatever its type or
        // category, so any other Qt output during its life is collected as well.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            *heard_ << QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
        });
    }
    ~ModelTesterWarnings() {
        // The old handler goes back before the pointer is cleared. The other way round, a message
        // in between would be written through a null pointer.
        qInstallMessageHandler(previous_);
        heard_ = nullptr;
    }
    const QStringList& Messages() const { return messages_; }

private:
    // Static because Qt takes a plain function as its handler, and a lambda can be one only if it
    // captures nothing. Two collectors must therefore not live at the same time.
    static inline QStringList* heard_ = nullptr;
    QStringList messages_;
    QtMessageHandler previous_;
};

// Reads the names through the model's display role, as a view would, and not from the row objects.
QStringList Texts(const Tarvelin::Desktop::ViewModelList& list) {
    QStringList texts;
    for (int row = 0; row < list.rowCount(); ++row) {
        texts << list.data(list.index(row), Qt::DisplayRole).toString();
    }
    return texts;
}

TEST_F(TableList, BothListModelsPassQtsModelTesterThroughFiltersAndReplacedRowsAndShowNamesAsText) {
    const auto rows = [](std::initializer_list<const char*> names) {
        std::vector<ScrambleTableViewModel*> made;
        for (const char* name : names) made.push_back(new ScrambleTableViewModel({}, QString::fromLatin1(name)));
        return made;
    };
    struct Step {
        const char* name;
        std::function<void(ScrambleTableListViewModel&)> act;
        QStringList shown;
    };
    // The steps build on each other: each starts with the rows and the filter the one before it
    // left. Rows replaced while "ORD" is set come out without dbo.Account, and the last step still
    // has "order" set, so y.Other stays hidden. Moving a step changes what the later ones must
    // show.
    const std::vector<Step> steps{
        {"a filter that hides the middle row", [](auto& l) { l.SetFilter(QStringLiteral("  person ")); }, {"dbo.Person", "sales.PersonNote"}},
        {"a filter that hides every row", [](auto& l) { l.SetFilter(QStringLiteral("nothing like it")); }, {}},
        {"the filter cleared", [](auto& l) { l.SetFilter(QString()); }, {"dbo.Person", "dbo.Orders", "sales.PersonNote"}},
        {"a filter that shows one row", [](auto& l) { l.SetFilter(QStringLiteral("ORD")); }, {"dbo.Orders"}},
        {"rows replaced under a filter",
         [&](auto& l) { l.Replace(rows({"dbo.Account", "dbo.Order2", "dbo.Orders", "hr.Ordinal"})); },
         {"dbo.Order2", "dbo.Orders", "hr.Ordinal"}},
        {"a filter that shows every row", [](auto& l) { l.SetFilter(QStringLiteral("o")); }, {"dbo.Account", "dbo.Order2", "dbo.Orders", "hr.Ordinal"}},
        {"another filter that hides the ends", [](auto& l) { l.SetFilter(QStringLiteral("order")); }, {"dbo.Order2", "dbo.Orders"}},
        {"rows replaced by none", [&](auto& l) { l.Replace({}); }, {}},
        {"rows replaced into an empty list", [&](auto& l) { l.Replace(rows({"x.Order", "y.Other"})); }, {"x.Order"}},
    };
    // Declared before the two testers, so it catches what they report while being set up and is
    // destroyed after them.
    ModelTesterWarnings warnings;
    QAbstractItemModelTester allRows(list.RowList(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester shownRows(list.ShownList(), QAbstractItemModelTester::FailureReportingMode::Warning);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(list);
        EXPECT_EQ(Texts(*list.ShownList()), step.shown);
        // The messages are not cleared between steps, so the first step that fails here is the one
        // that broke the model.
        EXPECT_EQ(warnings.Messages(), QStringList());
    }
    // The role is looked up by its name, which is what delegates use, so the test does not depend
    // on its number.
    const int itemRole = list.ShownList()->roleNames().key(QByteArrayLiteral("item"));
    EXPECT_EQ(list.ShownList()->data(list.ShownList()->index(0), itemRole).value<QObject*>(), list.ShownRows()[0])
        << "the delegates' role still gives the row itself";
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
