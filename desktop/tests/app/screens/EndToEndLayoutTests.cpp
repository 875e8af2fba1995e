// The main window at its first size and a larger one, with the assistant docked and not: what the
// user decides on for the picked table (its name, both tabs, the first columns' rules and settings,
// the preview's first columns) and readable table names are all in sight, with nothing to scroll
// sideways; the dock gives way where the window is narrow without touching the width the user saved,
// the parts give way in their order as the window narrows, a drag of the dock's handle is the
// user's, and a short window with the dock open still shows five of the picked table's columns.
#include "EndToEndSupport.h"
#include "InSight.h"
#include "RealWindow.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "sql-server-stand-in/SqlType.h"

#include <QFile>
#include <QTest>
#include <QFont>
#include <QFontMetricsF>

#include <cstdio>
#include <functional>

namespace {

using namespace Tarvelin::Obscuron::Desktop;
using Tarvelin::Desktop::Testing::QmlHarness;
using Testing::HoverTip;
using Testing::SceneBox;
using Testing::Unseen;
using Testing::UnseenUnder;

const QString LongTable = QStringLiteral("dbo.CustomerContactPreferenceHistory");

QQuickItem* ItemAt(QQuickItem* list, int index) {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
}

// Drags the item from its middle by the distance across, with the mouse, in steps.
void DragBy(QQuickWindow* window, QQuickItem* item, double across) {
    const QPointF from = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mousePress(window, Qt::LeftButton, {}, from.toPoint());
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(window, (from + QPointF(across * step / 10, 0)).toPoint());
    QTest::mouseRelease(window, Qt::LeftButton, {}, (from + QPointF(across, 0)).toPoint());
}

class EndToEndLayout : public Testing::EndToEndFixture {
protected:
    void SetUp() override {
        EndToEndFixture::SetUp();
        AddLongTable();
        ListShop();
        // The user's own width, which no narrow window may overwrite.
        QFile file(AppFile(QStringLiteral("assistant-dock.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("420");
    }

    // A table of Shop with a long name and six columns, five of them personal.
    void AddLongTable() {
        using Tarvelin::StandIn::ColumnDef;
        using Tarvelin::StandIn::SqlType;
        const auto col = [](const char* name, const char* type) {
            return ColumnDef{QString::fromLatin1(name), *SqlType::Parse(QString::fromLatin1(type)), true};
        };
        Tarvelin::StandIn::TableDef table;
        table.Name = LongTable.mid(4);
        table.Columns = {ColumnDef{QStringLiteral("Id"), *SqlType::Parse(QStringLiteral("int")), false},
                         col("FirstName", "nvarchar(40)"), col("LastName", "nvarchar(40)"),
                         col("Email", "nvarchar(80)"), col("Phone", "varchar(20)"),
                         col("City", "nvarchar(40)")};
        table.Keys = {{QStringLiteral("PK_History"), Tarvelin::StandIn::KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
        std::vector<Tarvelin::StandIn::Row> rows;
        for (int i = 1; i <= 8; ++i) {
            rows.push_back({std::int32_t(i), QStringLiteral("Aurelle%1").arg(i),
                            QStringLiteral("Vantorp%1").arg(i),
                            QStringLiteral("h%1@original.test").arg(i),
                            QStringLiteral("+44 20 7946 %1").arg(2000 + i), QStringLiteral("Duskmere")});
        }
        server->Database().CreateTable(QStringLiteral("Shop"), table);
        server->Database().InsertRows(QStringLiteral("Shop"), QStringLiteral("dbo"), table.Name, rows);
    }

    // Tables of Shop that look personal, none of them ticked: a long suggestion.
    void AddContactTables(int count) {
        using Tarvelin::StandIn::ColumnDef;
        using Tarvelin::StandIn::SqlType;
        for (int t = 0; t < count; ++t) {
            Tarvelin::StandIn::TableDef table;
            table.Name = QStringLiteral("T%1_Contact").arg(t, 4, 10, QLatin1Char('0'));
            table.Columns = {ColumnDef{QStringLiteral("Id"), *SqlType::Parse(QStringLiteral("int")), false},
                             ColumnDef{QStringLiteral("Email"), *SqlType::Parse(QStringLiteral("nvarchar(80)")), true}};
            table.Keys = {{QStringLiteral("PK_") + table.Name, Tarvelin::StandIn::KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
            server->Database().CreateTable(QStringLiteral("Shop"), table);
        }
    }

    // Reads Shop, ticks all its tables or only the long one, and picks the long one.
    void ReadAndPickTheLongTable(bool tickAll) {
        ASSERT_TRUE(SelectAndReadShop());
        ViewModels::ScrambleViewModel* current = Model().Current();
        if (tickAll) {
            Harness::Click(Named("AllTickedBox"));
            ASSERT_TRUE(Harness::WaitFor([&] { return current->AllTicked() == std::optional<bool>(true); }));
        }
        for (auto* table : current->Tables()) {
            if (table->Name() == LongTable) {
                table->SetIsChecked(true);
                current->SetSelectedTable(table);
            }
        }
        ASSERT_NE(current->SelectedTable(), nullptr);
        ASSERT_TRUE(Harness::WaitFor([&] { return Named("DetailTabs")->isVisible() && !current->planPending(); }));
    }

    QQuickItem* Named(const char* name) const { return Harness::Find(main_, QString::fromLatin1(name)); }

    // Sizes the window and shows or hides the dock, then waits until the panes stand still.
    void Arrange(QSize size, bool docked) {
        main_->resize(size);
        ASSERT_TRUE(Harness::WaitFor([&] { return main_->size() == size; }))
            << main_->width() << "x" << main_->height();
        // The status bar follows the new height a frame later.
        QQuickItem* toggle = Named("AssistantToggle");
        ASSERT_TRUE(Harness::WaitFor([&] { return SceneBox(toggle).bottom() <= size.height(); }));
        ASSERT_TRUE(Harness::WaitUntilStill(toggle));
        if (Model().showAssistant() != docked) Harness::Click(Named("AssistantToggle"));
        ASSERT_TRUE(Harness::WaitFor([&] { return Named("AssistantDock")->isVisible() == docked; }));
        ASSERT_TRUE(Harness::WaitUntilStill(Named("TableName")));
        ASSERT_TRUE(Harness::WaitUntilStill(Named("PreviewTab")));
        ASSERT_TRUE(Harness::WaitForFrame(main_));
    }

    // Nothing scrolls sideways; the picked table's name and what is said under it, both tabs
    // (while the table has columns) and the first table's name are in sight, the picked name whole
    // or cut with an ellipsis, the table's about 20 characters.
    void ExpectTheFrame(const std::string& where, bool tabs = true) {
        QQuickItem* scroll = Named("MainAreaScroll");
        EXPECT_FALSE(scroll->property("narrow").toBool()) << where;
        EXPECT_EQ(Named("MainArea")->width(), scroll->width()) << where;

        QQuickItem* heading = Named("TableName");
        EXPECT_EQ(Unseen(heading, "the picked table's name"), "") << where;
        EXPECT_EQ(heading->property("text").toString(), LongTable) << where;
        const bool whole = heading->width() >= heading->implicitWidth();
        const bool elided = heading->property("truncated").toBool() &&
                            heading->property("elide").toInt() == Qt::ElideRight;
        EXPECT_TRUE(whole || elided) << where;
        // Cut, the whole name shows as its tooltip.
        if (!whole) {
            EXPECT_EQ(HoverTip(main_, heading), LongTable) << where;
        }
        EXPECT_GE(heading->width(), std::min(heading->implicitWidth(), 200.0)) << where;
        EXPECT_EQ(UnseenUnder(Named("TableHeader")).join(QStringLiteral("; ")).toStdString(), "") << where;
        for (const char* tab : {"ColumnsTab", "PreviewTab"}) {
            if (!tabs) break;
            EXPECT_EQ(Unseen(Named(tab), tab), "") << where;
            EXPECT_GE(Named(tab)->width(), Named(tab)->implicitWidth()) << where << ": " << tab << " is cut";
        }

        QQuickItem* name = Harness::FindUnder(ItemAt(Named("TableList"), 0), QStringLiteral("TableRowName"));
        ASSERT_NE(name, nullptr) << where;
        EXPECT_EQ(Unseen(name, "the first table's name"), "") << where;
        const QString text = name->property("text").toString();
        const QFontMetricsF metrics(name->property("font").value<QFont>());
        const double twenty = metrics.horizontalAdvance(text.left(20));
        EXPECT_GE(name->width(), twenty) << where << ": " << text.toStdString();
    }

    // The first two column rows are wholly in sight with all they show: the rule, fixed or to pick,
    // and its setting.
    void ExpectTheColumns(const std::string& where) {
        QQuickItem* list = Named("ColumnList");
        int picks = 0;
        for (int index = 0; index < 2; ++index) {
            QQuickItem* row = ItemAt(list, index);
            ASSERT_NE(row, nullptr) << where;
            EXPECT_EQ(Unseen(row, "column row " + std::to_string(index)), "") << where;
            EXPECT_EQ(UnseenUnder(row).join(QStringLiteral("; ")).toStdString(), "") << where;
            QQuickItem* rule = Harness::FindUnder(row, QStringLiteral("RuleBox"));
            QQuickItem* fixed = Harness::FindUnder(row, QStringLiteral("FixedText"));
            EXPECT_TRUE(rule->isVisible() || fixed->isVisible()) << where;
            if (rule->isVisible()) {
                ++picks;
                EXPECT_GE(rule->width(), 180) << where;
            }
        }
        EXPECT_GE(picks, 1) << where << ": a rule to pick among the first rows";
    }

    // At least three preview columns are wholly in sight: the key, the Before and After labels and
    // the first value; how many more depends on how wide the values are.
    void ExpectThePreview(const std::string& where) {
        QQuickItem* header = Named("PreviewHeader");
        ASSERT_NE(header, nullptr) << where;
        QStringList seen;
        for (QQuickItem* cell : header->childItems()) {
            if (cell->width() <= 0) continue;  // the repeater
            const QQuickItem* label = cell->childItems().isEmpty() ? nullptr : cell->childItems().back();
            const QString text = label ? label->property("text").toString() : QString();
            if (Unseen(cell, "").empty()) seen << (text.isEmpty() ? QStringLiteral("(Before/After)") : text);
        }
        const std::string shown = seen.join(QStringLiteral(", ")).toStdString();
        ASSERT_GE(seen.size(), 3) << where << ": in sight " << shown;
        EXPECT_EQ(seen.mid(0, 3).join(QStringLiteral(", ")).toStdString(), "Id, (Before/After), FirstName")
            << where;
        QQuickItem* changed = Harness::FindShownNamed(main_, QStringLiteral("ChangedCell"));
        EXPECT_EQ(Unseen(changed, "the first changed cell"), "") << where;
        std::printf("%s: preview columns in sight: %s\n", where.c_str(), shown.c_str());
    }

    QString PictureName(const QString& name) const {
        const QString manager = Testing::WindowManager();
        return manager.isEmpty() ? name : name + QStringLiteral("-") + manager;
    }
};

TEST_F(EndToEndLayout, ThePickedTableItsTabsRulesAndPreviewAndTheTableNamesAreInSightAtBothSizesDockedOrNot) {
    Start();
    ASSERT_NO_FATAL_FAILURE(ReadAndPickTheLongTable(true));
    ViewModels::ScrambleViewModel* current = Model().Current();
    Harness::Click(Named("PreviewButton"));
    ASSERT_TRUE(Harness::WaitUntil([&] { return current->Preview() != nullptr && !current->isBusy(); },
                                   "the preview", QmlHarness::WorkPatience));
    ASSERT_EQ(current->property("error").toString(), QString());

    struct Case {
        QSize size;
        bool docked;
        double dock;  // the dock's width on show
        const char* picture;
    };
    // 1280 leaves the scramble view its least width only with the dock at about its least.
    for (const Case& c : {Case{{1280, 800}, false, 0, "app-e2e-layout-1280"},
                          Case{{1280, 800}, true, 300, "app-e2e-layout-1280-docked"},
                          Case{{1600, 1000}, true, 420, "app-e2e-layout-1600-docked"},
                          Case{{1600, 1000}, false, 0, "app-e2e-layout-1600"}}) {
        const std::string where = std::to_string(c.size.width()) + (c.docked ? " docked" : "");
        ASSERT_NO_FATAL_FAILURE(Arrange(c.size, c.docked));
        if (c.docked) {
            EXPECT_EQ(Named("AssistantDock")->width(), c.dock) << where;
            QQuickItem* question = Harness::FindShownNamed(main_, QStringLiteral("QuestionBox"));
            EXPECT_EQ(Unseen(question, "the question box"), "") << where;
        }

        Harness::Click(Named("ColumnsTab"));
        ASSERT_TRUE(Harness::WaitFor([&] { return Named("ColumnList")->isVisible(); })) << where;
        ASSERT_TRUE(Harness::WaitForFrame(main_));
        ExpectTheFrame(where);
        ExpectTheColumns(where);
        const QString picture = PictureName(QString::fromLatin1(c.picture));
        QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(main_, picture));

        Harness::Click(Named("PreviewTab"));
        ASSERT_TRUE(Harness::WaitFor([&] { return Named("PreviewGrid")->isVisible(); })) << where;
        ASSERT_TRUE(Harness::WaitForFrame(main_));
        ExpectTheFrame(where);
        ExpectThePreview(where);
        const QString preview = picture + QStringLiteral("-preview");
        QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(main_, preview));
    }

    // Unticked, the picked table says how to go on, in full.
    ASSERT_NO_FATAL_FAILURE(Arrange({1280, 800}, true));
    current->SelectedTable()->SetIsChecked(false);
    ASSERT_TRUE(Harness::WaitFor([&] { return Named("TickHint")->isVisible(); }));
    ASSERT_TRUE(Harness::WaitForFrame(main_));
    ExpectTheFrame("1280 docked, unticked", false);

    QFile saved(AppFile(QStringLiteral("assistant-dock.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("420")) << "the dock gave way without saving";
}

// As the window narrows with the dock open, the saved scrambles give way first (300 to 200), then
// the dock (its saved 420 to 300), then the tables side (420 to 360), and only then does the picked
// table put its settings under its rules. Each case stands just inside or just past a limit.
TEST_F(EndToEndLayout, AsTheWindowNarrowsTheScramblesGiveWayFirstThenTheDockThenTheTablesSideThenThePickedTable) {
    Start();
    ASSERT_NO_FATAL_FAILURE(ReadAndPickTheLongTable(true));
    struct Case {
        int width;
        double scrambles;  // the column of saved scrambles, without its margins
        double dock;
        double tables;
        bool settingsBeside;  // the picked table's settings in a column of their own
    };
    for (const char* name : {"ScramblesColumn", "AssistantDock", "TablesSide", "ColumnsPage", "MainAreaScroll"})
        ASSERT_NE(Named(name), nullptr) << name;
    for (const Case& c : {Case{1600, 213, 420, 420, true}, Case{1588, 201, 420, 420, true},
                          Case{1586, 200, 419, 420, true}, Case{1467, 200, 300, 420, true},
                          Case{1466, 200, 300, 419, true}, Case{1407, 200, 300, 360, true},
                          Case{1406, 200, 300, 360, false}}) {
        const std::string where = std::to_string(c.width) + " docked";
        ASSERT_NO_FATAL_FAILURE(Arrange({c.width, 1000}, true));
        EXPECT_NEAR(Named("ScramblesColumn")->width(), c.scrambles, 0.5) << where;
        EXPECT_NEAR(Named("AssistantDock")->width(), c.dock, 0.5) << where;
        EXPECT_NEAR(Named("TablesSide")->width(), c.tables, 0.5) << where;
        EXPECT_EQ(Named("ColumnsPage")->property("wide").toBool(), c.settingsBeside) << where;
        EXPECT_FALSE(Named("MainAreaScroll")->property("narrow").toBool()) << where;
        if (c.width == 1600) {
            ExpectTheFrame(where);
            QmlHarness::ExpectTwoPictures(
                QmlHarness::SaveScreenshots(main_, PictureName(QStringLiteral("app-e2e-layout-1600-give-way"))));
        }
    }
}

// The dock opens given way at 1280; the user's drag of its handle widens it all the same, up to the
// window's width less 360, and saves the width. The main area then keeps its least width and
// scrolls sideways. Shown again, the dock gives way once more and the saved width stays.
TEST_F(EndToEndLayout, ADragOfTheHandleWidensTheDockUpToTheWindowLess360AndSavesIt) {
    Start();
    ASSERT_NO_FATAL_FAILURE(ReadAndPickTheLongTable(true));
    ASSERT_NO_FATAL_FAILURE(Arrange({1280, 800}, true));
    QQuickItem* dock = Named("AssistantDock");
    QQuickItem* handle = Named("Handle");
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(Named("MainAreaScroll"), nullptr);
    EXPECT_EQ(dock->width(), 300);
    const QString saved = AppFile(QStringLiteral("assistant-dock.txt"));
    const auto file = [&] {
        QFile text(saved);
        return text.open(QIODevice::ReadOnly) ? text.readAll() : QByteArray("(none)");
    };

    DragBy(main_, handle, -220);
    ASSERT_TRUE(Harness::WaitFor([&] { return dock->width() == 520; })) << dock->width();
    EXPECT_EQ(file(), QByteArray("520"));
    ASSERT_TRUE(Harness::WaitUntilStill(handle));
    DragBy(main_, handle, -399);
    ASSERT_TRUE(Harness::WaitFor([&] { return dock->width() == 919; })) << dock->width();
    ASSERT_TRUE(Harness::WaitUntilStill(handle));
    DragBy(main_, handle, -2);  // a pixel past the limit
    ASSERT_TRUE(Harness::WaitFor([&] { return dock->width() == 920; })) << dock->width();
    EXPECT_EQ(file(), QByteArray("920"));
    ASSERT_TRUE(Harness::WaitForFrame(main_));

    // The main area keeps its least widths and scrolls sideways; the question box is in sight.
    EXPECT_NEAR(Named("ScramblesColumn")->width(), 200, 0.5);
    QQuickItem* scroll = Named("MainAreaScroll");
    EXPECT_TRUE(scroll->property("narrow").toBool());
    EXPECT_EQ(Named("MainArea")->width(), scroll->property("leastWidth").toInt());
    EXPECT_EQ(Unseen(Harness::FindShownNamed(main_, QStringLiteral("QuestionBox")), "the question box"), "");
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(main_, PictureName(QStringLiteral("app-e2e-dock-dragged"))));

    // Back to the right: it stops at its least width, a pixel past it too.
    ASSERT_TRUE(Harness::WaitUntilStill(handle));
    DragBy(main_, handle, 621);
    ASSERT_TRUE(Harness::WaitFor([&] { return dock->width() == 300; })) << dock->width();
    EXPECT_EQ(file(), QByteArray("300"));
    ASSERT_TRUE(Harness::WaitUntilStill(handle));
    DragBy(main_, handle, -300);
    ASSERT_TRUE(Harness::WaitFor([&] { return dock->width() == 600; })) << dock->width();
    EXPECT_EQ(file(), QByteArray("600"));

    // Hidden and shown again, it gives way; at 1600 it takes back what the user saved.
    Harness::Click(Named("AssistantToggle"));
    ASSERT_TRUE(Harness::WaitFor([&] { return !dock->isVisible(); }));
    Harness::Click(Named("AssistantToggle"));
    ASSERT_TRUE(Harness::WaitFor([&] { return dock->isVisible() && dock->width() == 300; })) << dock->width();
    ASSERT_NO_FATAL_FAILURE(Arrange({1600, 1000}, true));
    EXPECT_EQ(dock->width(), 433);  // 1600 less what the content needs before anything in it gives way
    ASSERT_NO_FATAL_FAILURE(Arrange({1800, 1000}, true));
    EXPECT_EQ(dock->width(), 600);
    EXPECT_EQ(file(), QByteArray("600"));

    // At the least window width the main area scrolls sideways under the database header and the
    // commands, which stay in sight.
    ASSERT_NO_FATAL_FAILURE(Arrange({1040, 800}, true));
    EXPECT_EQ(dock->width(), 300);
    EXPECT_TRUE(Named("MainAreaScroll")->property("narrow").toBool());
    for (const char* name : {"ReadButton", "PreviewButton", "ScrambleButton", "DatabaseHeader"})
        EXPECT_EQ(Unseen(Named(name), name), "");
    EXPECT_EQ(file(), QByteArray("600"));
}

// At 1280x800 with the dock dragged from its least width to its limit, a step at a time, the
// database header and the commands stay wholly in sight: beside each other while both fit, then
// the commands under the header, one under another where need be, while the main area below
// scrolls sideways.
TEST_F(EndToEndLayout, AtEveryWidthOfTheDockFromItsLeastToItsLimitTheHeaderAndTheCommandsAreWhollyInSight) {
    Start();
    ASSERT_NO_FATAL_FAILURE(ReadAndPickTheLongTable(true));
    ASSERT_NO_FATAL_FAILURE(Arrange({1280, 800}, true));
    QQuickItem* dock = Named("AssistantDock");
    QQuickItem* handle = Named("Handle");
    QQuickItem* header = Named("DatabaseHeader");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(dock->width(), 300);
    const int limit = 1280 - 360;
    for (int wanted = 300;; wanted = std::min(limit, wanted + 20)) {
        const std::string where = "the dock at " + std::to_string(wanted);
        if (dock->width() != wanted) {
            ASSERT_TRUE(Harness::WaitUntilStill(handle)) << where;
            DragBy(main_, handle, dock->width() - wanted);
            ASSERT_TRUE(Harness::WaitFor([&] { return dock->width() == wanted; })) << where << ": " << dock->width();
        }
        ASSERT_TRUE(Harness::WaitForFrame(main_));
        ASSERT_TRUE(Harness::WaitUntilStill(Named("ScrambleButton"))) << where;
        for (const char* name : {"DatabaseHeader", "ReadButton", "PreviewButton", "ScrambleButton"})
            EXPECT_EQ(Unseen(Named(name), name), "") << where;
        const bool under = SceneBox(Named("ReadButton")).top() >= SceneBox(header).bottom();
        if (wanted == 300) {
            EXPECT_FALSE(under) << "with room, the commands stand beside the header";
        }
        if (wanted == limit) {
            EXPECT_TRUE(under) << where;
            EXPECT_TRUE(Named("MainAreaScroll")->property("narrow").toBool());
            break;
        }
    }
    QmlHarness::ExpectTwoPictures(
        QmlHarness::SaveScreenshots(main_, PictureName(QStringLiteral("app-e2e-dock-at-its-limit"))));
}

// A window of 1280x775 (a 1280x800 screen less its panel) with the dock open: a long suggestion
// takes two lines and names every table in its tooltip, and five column rows of the picked table
// are wholly in sight.
TEST_F(EndToEndLayout, OnA1280x775WindowWithTheDockOpenFiveColumnRowsAreInSightUnderATwoLineSuggestion) {
    AddContactTables(24);
    Start();
    ASSERT_NO_FATAL_FAILURE(ReadAndPickTheLongTable(false));
    ASSERT_NO_FATAL_FAILURE(Arrange({1280, 775}, true));
    Harness::Click(Named("ColumnsTab"));
    ASSERT_TRUE(Harness::WaitFor([&] { return Named("ColumnList")->isVisible(); }));
    ASSERT_TRUE(Harness::WaitForFrame(main_));
    ExpectTheFrame("1280x775 docked");

    QQuickItem* suggestion = Named("SuggestedText");
    ASSERT_TRUE(suggestion->isVisible());
    EXPECT_LE(suggestion->property("lineCount").toInt(), 2);
    EXPECT_EQ(Unseen(suggestion, "the suggestion"), "");
    const QString tip = Model().Current()->property("suggestedTip").toString();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("26 tables not ticked look personal: "))) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(QStringLiteral("dbo.T0022_Contact, dbo.T0023_Contact."))) << tip.toStdString();
    EXPECT_EQ(HoverTip(main_, suggestion), tip);

    QQuickItem* list = Named("ColumnList");
    for (int index = 0; index < 5; ++index) {
        QQuickItem* row = ItemAt(list, index);
        ASSERT_NE(row, nullptr) << index;
        EXPECT_EQ(Unseen(row, "column row " + std::to_string(index)), "");
    }
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(main_, PictureName(QStringLiteral("app-e2e-layout-1280x775-docked"))));
}

}  // namespace
