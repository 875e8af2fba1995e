// The scramble view over a real read of the stand-in: ticked tables, a column row per column,
// and a preview, driven with the mouse and saved as pictures in Light and Dark.
#include "QmlHarness.h"
#include "integration/WorkflowFixture.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScramblePreviewViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

using namespace Tarvelin::Obscuron::Desktop;
using Tarvelin::Desktop::Testing::QmlHarness;
using ViewModels::ScrambleViewModel;

// Shows a scramble view in a window of its own, without the main window around it, and checks
// after clicks and keys that the view and its model agree. Each test fills Shop and caches the
// password first, because a read without a known password asks for one. It then builds the model
// on the saved target, puts the view over it and starts a read. Reading, previewing and planning
// finish later than the click or command that starts them, so the tests wait on the model's state
// before they look at the result.
class ScrambleViewScreens : public Testing::WorkflowFixture {
protected:
    // The scramble view of the model in a window of 1200x820, shown and drawn.
    static void Show(ScrambleViewModel& model, std::unique_ptr<QQuickWindow>& window, std::unique_ptr<QQuickItem>& view) {
        // An ASSERT in a helper ends only the helper, so callers wrap Show in
        // ASSERT_NO_FATAL_FAILURE to stop as well. A failed cast leaves the pointer null, which
        // the next ASSERT catches.
        window.reset(qobject_cast<QQuickWindow*>(
            QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("TarvelinWindow"),
                               {{QStringLiteral("width"), 1200}, {QStringLiteral("height"), 820}})
                .release()));
        ASSERT_NE(window, nullptr);
        // The view gets a bare pointer to the model, so the model has to outlive it.
        view.reset(qobject_cast<QQuickItem*>(
            QmlHarness::Create(QStringLiteral("Tarvelin.Obscuron.Desktop"), QStringLiteral("ScrambleView"),
                               {{QStringLiteral("model"), QVariant::fromValue(&model)}})
                .release()));
        ASSERT_NE(view, nullptr);
        // This sets the visual parent only: the window draws the view, but the caller's unique_ptr
        // still owns it.
        view->setParentItem(window->contentItem());
        view->setPosition(QPointF(12, 12));
        // A margin of 12 on every side: 1200 - 2 * 12 = 1176 wide and 820 - 2 * 12 = 796 high.
        view->setSize(QSizeF(1176, 796));
        ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    }
};

TEST_F(ScrambleViewScreens, AReadDatabaseWithItsTablesColumnsAndPreview) {
    FillShop(20);
    CachePassword();
    // Declared before the window and the view so that it is destroyed after both, also when an
    // ASSERT leaves the test early.
    ScrambleViewModel model(*services, Services::SavedScramble(Target()));
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> view;
    ASSERT_NO_FATAL_FAILURE(Show(model, window, view));

    QmlHarness::Click(QmlHarness::Find(window.get(), QStringLiteral("ReadButton")));
    // Not being busy is no proof of a read, as it also holds before the read begins; the tables
    // have to be there too.
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !model.isBusy() && !model.Tables().empty(); }, QmlHarness::WorkPatience));
    EXPECT_EQ(model.property("error").toString(), QString());
    // AllTicked is an optional, and an empty one would not equal this definite false.
    EXPECT_EQ(model.AllTicked(), std::optional<bool>(false));

    QmlHarness::Click(QmlHarness::Find(window.get(), QStringLiteral("AllTickedBox")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return model.AllTicked() == std::optional<bool>(true); }));
    ViewModels::ScrambleTableViewModel* person = nullptr;
    for (auto* table : model.Tables()) {
        if (table->Name().endsWith(QStringLiteral("Person"))) person = table;
    }
    ASSERT_NE(person, nullptr);
    model.SetSelectedTable(person);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return QmlHarness::Find(window.get(), QStringLiteral("DetailTabs"))->isVisible(); }));
    // Two pictures are expected, one in Light and one in Dark.
    EXPECT_EQ(QStringList(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("app-scramble-view-columns"))).size(), 2);

    QmlHarness::Click(QmlHarness::Find(window.get(), QStringLiteral("PreviewButton")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return model.Preview() != nullptr && !model.isBusy(); }, QmlHarness::WorkPatience));
    // No tab is clicked here: previewing itself has to bring the second tab, index 1, to the
    // front.
    EXPECT_EQ(model.detailTab(), 1);
    // Both items are looked up afresh on each try, since the cells may not exist until the grid
    // has been filled. One ChangedCell is enough to show that the preview marks a changed value.
    ASSERT_TRUE(QmlHarness::WaitFor([&] {
        QQuickItem* grid = QmlHarness::Find(window.get(), QStringLiteral("PreviewGrid"));
        return grid && grid->isVisible() && QmlHarness::Find(window.get(), QStringLiteral("ChangedCell")) != nullptr;
    }));
    EXPECT_EQ(QStringList(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("app-scramble-view-preview"))).size(), 2);
    // The view goes while the model it is bound to and the window that shows it are both still
    // alive.
    view.reset();
}

// The named control that holds the keys: the focus item or the nearest named item above it.
QString Focused(QQuickWindow* window) {
    for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty()) return item->objectName();
    }
    // Empty both when nothing holds the keys and when neither the focus item nor anything above it
    // has a name.
    return QString();
}

TEST_F(ScrambleViewScreens, TabAloneWalksTheViewInOrderAndTheTableListIsOneStopOfArrowsAndSpace) {
    FillShop(20);
    CachePassword();
    ScrambleViewModel model(*services, Services::SavedScramble(Target()));
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> view;
    ASSERT_NO_FATAL_FAILURE(Show(model, window, view));
    QmlHarness::Activate(window.get());
    model.readCommand()->execute();
    // The steps below address tables by row, up to index 2, so all three must be there.
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !model.isBusy() && model.Tables().size() == 3u; }, QmlHarness::WorkPatience));
    ASSERT_TRUE(QmlHarness::WaitForFrame(window.get()));

    // From the first command, Tab alone: every group in reading order (the commands beside the
    // database, then the tables side from its run settings down), the table list once, and round
    // to the first command again.
    QMetaObject::invokeMethod(QmlHarness::Find(window.get(), QStringLiteral("ReadButton")), "forceActiveFocus");
    QStringList walked{Focused(window.get())};
    // The walk starts on ReadButton, so the size check lets the first Tab through; after that,
    // coming back to ReadButton ends it. The limit of 40 stops a walk that is caught somewhere and
    // never returns, and the ASSERT below then fails with the stops it made.
    for (int i = 0; i < 40 && (walked.size() == 1 || walked.back() != QStringLiteral("ReadButton")); ++i) {
        QTest::keyClick(window.get(), Qt::Key_Tab);
        walked << Focused(window.get());
    }
    ASSERT_EQ(walked.back(), QStringLiteral("ReadButton")) << walked.join(u' ').toStdString();
    const QStringList order{QStringLiteral("ReadButton"), QStringLiteral("SeedBox"), QStringLiteral("LanguageBox"),
                            QStringLiteral("BatchSizeBox"), QStringLiteral("TriggersBox"), QStringLiteral("TickSuggestedButton"),
                            QStringLiteral("AllTickedBox"), QStringLiteral("FilterBox"), QStringLiteral("TableList")};
    // Starting at -1 makes the first search begin at index 0.
    qsizetype at = -1;
    for (const QString& stop : order) {
        // Each stop is searched for after the one before, so other stops may lie between them. A
        // missing stop gives -1 and fails, but max keeps the last good place: with at = 3 and next
        // = -1, the search for the following stop still starts at 4.
        const qsizetype next = walked.indexOf(stop, at + 1);
        EXPECT_GT(next, at) << stop.toStdString() << " out of order in: " << walked.join(u' ').toStdString();
        at = std::max(at, next);
    }
    // Focused names the nearest named item, so a second stop on an unnamed part of the list would
    // be counted here too.
    EXPECT_EQ(walked.count(QStringLiteral("TableList")), 1) << walked.join(u' ').toStdString();
    EXPECT_EQ(walked.count(QStringLiteral("TableTick")), 0) << walked.join(u' ').toStdString();

    // In the list, Down, End and Home pick the tables and Space ticks the picked one.
    QMetaObject::invokeMethod(QmlHarness::Find(window.get(), QStringLiteral("TableList")), "forceActiveFocus");
    model.SetSelectedTable(model.ShownTables()[0]);
    struct Step {
        Qt::Key key;
        int picked;
    };
    // From row 0, Down goes to 1 and then 2, and the third Down stays on 2 because the list does
    // not wrap round. Up gives 1, Home 0 and End 2, which leaves the last table picked for the
    // Space checks.
    for (const Step& step : {Step{Qt::Key_Down, 1}, Step{Qt::Key_Down, 2}, Step{Qt::Key_Down, 2}, Step{Qt::Key_Up, 1},
                             Step{Qt::Key_Home, 0}, Step{Qt::Key_End, 2}}) {
        QTest::keyClick(window.get(), step.key);
        EXPECT_EQ(model.SelectedTable(), model.ShownTables()[static_cast<std::size_t>(step.picked)]) << step.key;
        // The model's pick and the list's own index are separate values, and the keys must move
        // them together.
        EXPECT_EQ(QmlHarness::Find(window.get(), QStringLiteral("TableList"))->property("currentIndex").toInt(), step.picked);
    }
    ViewModels::ScrambleTableViewModel* last = model.ShownTables()[2];
    ASSERT_FALSE(last->IsChecked());
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_TRUE(last->IsChecked());
    EXPECT_TRUE(model.Scramble().Options.Tables->count(last->Name()) > 0);  // saved at once
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_FALSE(last->IsChecked());
    EXPECT_EQ(Focused(window.get()), QStringLiteral("TableList"));
    view.reset();
}

TEST_F(ScrambleViewScreens, TickingTheLastSuggestedTableLeavesTheListWhereItWas) {
    FillShop(20);
    CachePassword();
    ScrambleViewModel model(*services, Services::SavedScramble(Target()));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("TarvelinWindow"),
                           {{QStringLiteral("width"), 1200}, {QStringLiteral("height"), 820}})
            .release()));
    ASSERT_NE(window, nullptr);
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(
        QmlHarness::Create(QStringLiteral("Tarvelin.Obscuron.Desktop"), QStringLiteral("ScrambleView"),
                           {{QStringLiteral("model"), QVariant::fromValue(&model)}})
            .release()));
    ASSERT_NE(view, nullptr);
    view->setParentItem(window->contentItem());
    // Unlike in Show, the view fills the whole window from its corner, with no margin.
    view->setSize(QSizeF(1200, 820));
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    model.readCommand()->execute();
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !model.isBusy() && model.Tables().size() == 3u; }, QmlHarness::WorkPatience));
    ASSERT_TRUE(QmlHarness::WaitForFrame(window.get()));
    // Without a suggestion at the start, the checks at the end would hold with nothing having
    // changed.
    ASSERT_TRUE(model.hasSuggested());
    QQuickItem* list = QmlHarness::Find(window.get(), QStringLiteral("TableList"));
    // Taken in window coordinates, so a shift of anything that holds the list shows up as well.
    const double top = list->mapToScene(QPointF(0, 0)).y();

    // Each suggested table ticked by its own box, as with the mouse; the last one ends the suggestion.
    for (auto* table : model.Tables()) {
        if (!table->LooksPersonal()) continue;
        QQuickItem* tick = nullptr;
        // The row is found by the table it carries, not by its position in Tables(), which need
        // not be the order shown. itemAtIndex gives null for a row that has no item at the moment,
        // and such a row is passed over.
        for (int row = 0; row < list->property("count").toInt() && !tick; ++row) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
            if (item && item->property("item").value<QObject*>() == table) {
                tick = item->findChild<QQuickItem*>(QStringLiteral("TableTick"));
            }
        }
        ASSERT_NE(tick, nullptr) << table->Name().toStdString();
        QmlHarness::Click(tick);
        ASSERT_TRUE(QmlHarness::WaitFor([&] { return table->IsChecked(); })) << table->Name().toStdString();
        // Changes of layout take effect with the next frame, so measuring before it could miss a
        // jump.
        ASSERT_TRUE(QmlHarness::WaitForFrame(window.get()));
        EXPECT_EQ(list->mapToScene(QPointF(0, 0)).y(), top) << table->Name().toStdString();
    }
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !model.planPending(); }));
    EXPECT_FALSE(model.hasSuggested());
    // The button is gone by now, yet the list kept its top after every tick, so hiding the button
    // must not pull the list up.
    EXPECT_FALSE(QmlHarness::Find(window.get(), QStringLiteral("TickSuggestedButton"))->isVisible());
    view.reset();
}

}  // namespace
