// The table list of the scramble view: the filter over the rows and the header tick over the
// rows on show.
#include "common/QtPrinters.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableListViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace Tarvelin::Obscuron::Desktop::ViewModels {
namespace {

struct Ticks {
    std::vector<QString> rows;
    std::optional<bool> ticked;
};

class TableList : public ::testing::Test {
protected:
    TableList()
        : list([this](const std::vector<ScrambleTableViewModel*>& rows, bool tick) {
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

    ScrambleTableViewModel* Row(std::size_t i) const { return list.Rows()[i]; }

    Ticks heard;
    ScrambleTableListViewModel list;
};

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
    Row(0)->SetIsCheckedQuietly(true);
    EXPECT_EQ(list.TickState(), Qt::PartiallyChecked);

    list.SetFilter(QStringLiteral("Person"));
    list.tickAll();  // mixed: ticks every shown row, and only those
    EXPECT_EQ(heard.rows, (std::vector<QString>{QStringLiteral("dbo.Person"), QStringLiteral("sales.PersonNote")}));
    EXPECT_EQ(heard.ticked, true);
    EXPECT_TRUE(Row(2)->IsChecked());
    EXPECT_FALSE(Row(1)->IsChecked());
    EXPECT_EQ(list.TickState(), Qt::Checked);

    list.tickAll();  // all ticked: clears them
    EXPECT_EQ(heard.ticked, false);
    EXPECT_FALSE(Row(0)->IsChecked());
    EXPECT_EQ(list.TickState(), Qt::Unchecked);
    EXPECT_GE(state.count(), 3);
}

TEST_F(TableList, NoRowsShowIsAnUntickedHeader) {
    list.SetFilter(QStringLiteral("nothing like it"));
    EXPECT_EQ(list.AllTicked(), std::optional<bool>(false));
    EXPECT_EQ(list.TickState(), Qt::Unchecked);
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
