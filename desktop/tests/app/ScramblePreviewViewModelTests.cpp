// The before-and-after grid of a preview.
#include "common/QtPrinters.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScramblePreviewViewModel.h"

#include <gtest/gtest.h>

namespace Tarvelin::Obscuron::Desktop::ViewModels {
namespace {

using Texts = Sql::Schema::SharedList<std::optional<QString>>;
using Sql::Schema::SharedList;

// Checks how a preview of scrambled rows becomes a grid. Each source row turns into a Before and
// an After grid row, made of the key cells, one state cell and the value cells. Row builds a
// source row from its key, before and after texts, where an empty optional stands for NULL, and
// CellTexts reads a finished grid row back from left to right. The remaining tests cover column
// widths, the sentence that counts the rows, and the text forms of the records.
ScramblePreviewRow Row(Texts key, Texts before, Texts after) {
    return ScramblePreviewRow{std::move(key), std::move(before), std::move(after)};
}

// A NULL cell carries the text "NULL", so this list cannot tell it from a value spelled that way;
// tests that care look at IsNull too.
QStringList CellTexts(const PreviewRowViewModel& row) {
    QStringList texts;
    for (const PreviewCellViewModel& cell : row.Cells) texts << cell.Text;
    return texts;
}

TEST(ScramblePreviewViewModel, WidthComesFromTheLongestTextBetween70And260) {
    // The numbers fit 7.5 per character plus 16, held between 70 and 260. 24 characters give 180 +
    // 16 = 196 and 31 give 248.5, while 40 would give 316 and stop at 260. The eight emoji take
    // two UTF-16 units each, so they count as 16 and give 136.
    const std::pair<QStringList, double> cases[] = {
        {{}, 70},
        {{QStringLiteral("Id"), QStringLiteral("1")}, 70},
        {{QString(24, u'x')}, 196},
        {{QStringLiteral("ab"), QString(31, u'y')}, 248.5},
        {{QString(40, u'z')}, 260},
        {{QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600")}, 136},
    };
    for (const auto& [texts, width] : cases) EXPECT_DOUBLE_EQ(ScramblePreviewViewModel::Width(texts), width);
}

TEST(ScramblePreviewViewModel, ATwoColumnKeyShowsOnceAndChangedValuesAreMarked) {
    ScramblePreview preview;
    preview.Table = QStringLiteral("dbo.OrderLine");
    preview.Key = SharedList<QString>({QStringLiteral("OrderId"), QStringLiteral("Line")});
    preview.Columns = SharedList<QString>({QStringLiteral("Note"), QStringLiteral("Email")});
    // The first row has a NULL that becomes text and a value that stays the same; the second has a
    // NULL in its key, a NULL that stays NULL, and a 40-character text that pushes the Email
    // column to its widest.
    preview.Rows = SharedList<ScramblePreviewRow>({
        Row(Texts({QStringLiteral("1"), QStringLiteral("1")}), Texts({std::nullopt, QStringLiteral("a@b.example")}),
            Texts({QStringLiteral("hello"), QStringLiteral("a@b.example")})),
        Row(Texts({QStringLiteral("1"), std::nullopt}), Texts({std::nullopt, QString(40, u'q')}),
            Texts({std::nullopt, QStringLiteral("c@d.example")})),
    });
    preview.Notes = SharedList<QString>({QStringLiteral("A note.")});
    const ScramblePreviewViewModel model(preview);

    // Two key columns, the unnamed state column and two value columns.
    ASSERT_EQ(model.Columns().size(), 5u);
    EXPECT_EQ(model.Columns()[0], (PreviewColumnViewModel{QStringLiteral("OrderId"), 70}));
    EXPECT_EQ(model.Columns()[2], (PreviewColumnViewModel{QString(), 64}));
    EXPECT_EQ(model.Columns()[4], (PreviewColumnViewModel{QStringLiteral("Email"), 260}));
    EXPECT_EQ(model.Notes(), QStringList{QStringLiteral("A note.")});

    ASSERT_EQ(model.Rows().size(), 4u);
    for (const PreviewRowViewModel& row : model.Rows()) {
        ASSERT_EQ(row.Cells.size(), model.Columns().size());
        // Each cell repeats the width of its column, which keeps the grid rows lined up with the
        // header.
        for (std::size_t i = 0; i < row.Cells.size(); ++i) EXPECT_EQ(row.Cells[i].Width, model.Columns()[i].Width);
    }
    EXPECT_EQ(CellTexts(model.Rows()[0]), QStringList({"1", "1", "Before", "NULL", "a@b.example"}));
    // The After row leaves its key cells blank, so the key is read from the Before row above it.
    EXPECT_EQ(CellTexts(model.Rows()[1]), QStringList({"", "", "After", "hello", "a@b.example"}));
    const PreviewRowViewModel& before = model.Rows()[0];
    const PreviewRowViewModel& after = model.Rows()[1];
    EXPECT_TRUE(before.Cells[3].IsNull);
    EXPECT_FALSE(before.Cells[3].IsChanged);
    EXPECT_TRUE(after.Cells[3].IsChanged);   // a NULL turned into a text
    EXPECT_FALSE(after.Cells[4].IsChanged);  // the same text
    EXPECT_EQ(before.Cells[2], (PreviewCellViewModel{QStringLiteral("Before"), false, false, 64, true}));
    // A blank key cell is not marked as NULL, which keeps it apart from a key value that really is
    // NULL.
    EXPECT_EQ(after.Cells[0], (PreviewCellViewModel{QString(), false, false, 70, false}));
    // A NULL key value, and NULL before and after, which is no change.
    EXPECT_EQ(model.Rows()[2].Cells[1], ScramblePreviewViewModel::Cell(std::nullopt, false, 70));
    EXPECT_TRUE(model.Rows()[2].Cells[1].IsNull);
    EXPECT_FALSE(model.Rows()[3].Cells[3].IsChanged);
    EXPECT_TRUE(model.Rows()[3].Cells[4].IsChanged);
    // Counts the 2 source rows, not the 4 grid rows made from them.
    EXPECT_EQ(model.Text(), QStringLiteral("The first 2 rows of dbo.OrderLine, before and after. Nothing is written."));
}

TEST(ScramblePreviewViewModel, NoRowsGiveTheHeaderAndTheirOwnSentence) {
    ScramblePreview preview;
    preview.Table = QStringLiteral("dbo.Person");
    preview.Key = SharedList<QString>({QStringLiteral("Id")});
    preview.Columns = SharedList<QString>({QStringLiteral("Email")});
    const ScramblePreviewViewModel model(preview);
    EXPECT_TRUE(model.Rows().empty());
    ASSERT_EQ(model.Columns().size(), 3u);
    // The state column has a fixed width of 64, below the minimum of 70 that applies to the
    // others.
    EXPECT_EQ(model.Columns()[1].Width, 64);
    EXPECT_EQ(model.Text(), QStringLiteral("The table has no rows."));
}

TEST(ScramblePreviewViewModel, TheLineCountsRowsInTheUsersCulture) {
    const auto line = [](int rows) {
        ScramblePreview preview;
        preview.Table = QStringLiteral("dbo.T");
        // The rows are default-made and the preview has no key or columns, because the sentence
        // depends only on the table name and the number of rows.
        std::vector<ScramblePreviewRow> list(static_cast<std::size_t>(rows));
        preview.Rows = SharedList<ScramblePreviewRow>(std::move(list));
        return ScramblePreviewViewModel(preview).Text();
    };
    // A count of 1 takes the singular "row"; 1200 below is grouped as "1,200".
    EXPECT_EQ(line(1), QStringLiteral("The first 1 row of dbo.T, before and after. Nothing is written."));
    EXPECT_EQ(line(50), QStringLiteral("The first 50 rows of dbo.T, before and after. Nothing is written."));
    EXPECT_EQ(line(1200), QStringLiteral("The first 1,200 rows of dbo.T, before and after. Nothing is written."));
}

TEST(PreviewRecords, TextFormsNameTheirFields) {
    // A whole width prints without decimals, as 70, while 98.5 below keeps its fraction; booleans
    // print as True and False.
    EXPECT_EQ((PreviewColumnViewModel{QStringLiteral("Email"), 70}).ToString(),
              QStringLiteral("PreviewColumnViewModel { Name = Email, Width = 70 }"));
    EXPECT_EQ(ScramblePreviewViewModel::Cell(std::nullopt, true, 98.5).ToString(),
              QStringLiteral("PreviewCellViewModel { Text = NULL, IsNull = True, IsChanged = True, Width = 98.5, IsState = False }"));
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
