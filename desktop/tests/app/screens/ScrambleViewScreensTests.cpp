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

class ScrambleViewScreens : public Testing::WorkflowFixture {};

TEST_F(ScrambleViewScreens, AReadDatabaseWithItsTablesColumnsAndPreview) {
    FillShop(20);
    CachePassword();
    ScrambleViewModel model(*services, Services::SavedScramble(Target()));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("TarvelinWindow"),
                           {{QStringLiteral("width"), 1200}, {QStringLiteral("height"), 820}}).release()));
    ASSERT_NE(window, nullptr);
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(
        QmlHarness::Create(QStringLiteral("Tarvelin.Obscuron.Desktop"), QStringLiteral("ScrambleView"),
                           {{QStringLiteral("model"), QVariant::fromValue(&model)}}).release()));
    ASSERT_NE(view, nullptr);
    view->setParentItem(window->contentItem());
    view->setPosition(QPointF(12, 12));
    view->setSize(QSizeF(1176, 796));
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));

    QmlHarness::Click(QmlHarness::Find(window.get(), QStringLiteral("ReadButton")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !model.isBusy() && !model.Tables().empty(); }, 15000));
    EXPECT_EQ(model.property("error").toString(), QString());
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
    QTest::qWait(100);
    EXPECT_EQ(QStringList(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("app-scramble-view-columns"))).size(), 2);

    QmlHarness::Click(QmlHarness::Find(window.get(), QStringLiteral("PreviewButton")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return model.Preview() != nullptr && !model.isBusy(); }, 15000));
    EXPECT_EQ(model.detailTab(), 1);
    ASSERT_TRUE(QmlHarness::WaitFor([&] {
        QQuickItem* grid = QmlHarness::Find(window.get(), QStringLiteral("PreviewGrid"));
        return grid && grid->isVisible() && QmlHarness::Find(window.get(), QStringLiteral("ChangedCell")) != nullptr;
    }));
    QTest::qWait(100);
    EXPECT_EQ(QStringList(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("app-scramble-view-preview"))).size(), 2);
    view.reset();
}

}  // namespace
