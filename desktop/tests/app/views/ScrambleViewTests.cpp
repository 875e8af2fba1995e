// The scramble view over a real scramble view model: the run settings' number boxes and the
// column row's setting controls, worked with keys as a user would.
#include "Bundle.h"
#include "QmlHarness.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/RuleChoiceViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleColumnViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "fill-rules/FillType.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

using namespace Tarvelin::Obscuron;
using namespace Tarvelin::Obscuron::Desktop;
using Tarvelin::Desktop::Testing::QmlHarness;
using ViewModels::ScrambleColumnViewModel;
using ViewModels::ScrambleViewModel;

const QString kModule = QStringLiteral("Tarvelin.Obscuron.Desktop");

// A window holding one item of the module, shown and active.
class Host {
public:
    Host(const QString& type, const QVariantMap& properties) {
        window_.reset(qobject_cast<QQuickWindow*>(
            QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("TarvelinWindow"),
                               {{QStringLiteral("width"), 1200}, {QStringLiteral("height"), 800}}).release()));
        item_.reset(qobject_cast<QQuickItem*>(QmlHarness::Create(kModule, type, properties).release()));
        if (!window_ || !item_) return;
        item_->setParentItem(window_->contentItem());
        item_->setSize(QSizeF(1200, 800));
        QmlHarness::ShowAndWait(window_.get());
        QmlHarness::Activate(window_.get());
    }
    ~Host() {
        item_.reset();
        window_.reset();
    }

    QQuickWindow* Window() const { return window_.get(); }
    QQuickItem* Find(const QString& name) const { return QmlHarness::Find(window_.get(), name); }

    // Clicks into the box, selects what it holds and types over it, then presses the key.
    void Retype(const QString& box, const QString& text, Qt::Key finish = Qt::Key_Return) {
        QQuickItem* item = Find(box);
        QmlHarness::Click(item);
        QMetaObject::invokeMethod(item, "selectAll");
        if (text.isEmpty()) QTest::keyClick(window_.get(), Qt::Key_Delete);
        QmlHarness::Type(window_.get(), text);
        QTest::keyClick(window_.get(), finish);
    }

private:
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<QQuickItem> item_;
};

Tarvelin::Sql::SqlTarget Target() {
    return Tarvelin::Sql::SqlTarget{QStringLiteral("sqlhost"), QStringLiteral("Shop"), Tarvelin::Sql::SqlSignIn::Windows, false, {}};
}

TEST(ScrambleView, AnImportedSeedAndBatchSizeOutsideTheBoxesLimitsShowAndSurviveUntouched) {
    Testing::Bundle bundle([] { return nullptr; });
    ScrambleOptions options;
    options.Seed = -5;
    options.BatchSize = 2000000;
    ScrambleViewModel model(bundle.services, Services::SavedScramble(Target(), options));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Host host(QStringLiteral("ScrambleView"), {{QStringLiteral("model"), QVariant::fromValue(&model)}});
    ASSERT_NE(host.Window(), nullptr);
    EXPECT_EQ(host.Find(QStringLiteral("SeedBox"))->property("text").toString(), QStringLiteral("-5"));
    EXPECT_EQ(host.Find(QStringLiteral("BatchSizeBox"))->property("text").toString(), QStringLiteral("2,000,000"));
    EXPECT_EQ(host.Find(QStringLiteral("Title"))->property("text").toString(), QStringLiteral("Shop"));

    // Focus passing through both boxes, and Enter in them, hand nothing back.
    QmlHarness::Click(host.Find(QStringLiteral("SeedBox")));
    QTest::keyClick(host.Window(), Qt::Key_Return);
    QmlHarness::Click(host.Find(QStringLiteral("BatchSizeBox")));
    QTest::keyClick(host.Window(), Qt::Key_Tab);
    QmlHarness::Click(host.Find(QStringLiteral("FilterBox")));
    EXPECT_EQ(model.Seed(), std::optional<double>(-5));
    EXPECT_EQ(model.BatchSize(), std::optional<double>(2000000));
    EXPECT_FALSE(QFile::exists(bundle.store.Path()));
}

TEST(ScrambleView, AnEmptySeedShowsItsPlaceholderAndTypedNumbersAreHandedBackWithinTheLimits) {
    Testing::Bundle bundle([] { return nullptr; });
    ScrambleViewModel model(bundle.services, Services::SavedScramble(Target()));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Host host(QStringLiteral("ScrambleView"), {{QStringLiteral("model"), QVariant::fromValue(&model)}});
    ASSERT_NE(host.Window(), nullptr);
    QQuickItem* seed = host.Find(QStringLiteral("SeedBox"));
    EXPECT_EQ(seed->property("text").toString(), QString());
    EXPECT_EQ(seed->property("placeholderText").toString(), QStringLiteral("New each run"));
    EXPECT_EQ(host.Find(QStringLiteral("BatchSizeBox"))->property("text").toString(), QStringLiteral("5,000"));

    host.Retype(QStringLiteral("SeedBox"), QStringLiteral("42"));
    EXPECT_EQ(model.Seed(), std::optional<double>(42));
    host.Retype(QStringLiteral("SeedBox"), QString());
    EXPECT_EQ(model.Seed(), std::nullopt);
    EXPECT_EQ(seed->property("text").toString(), QString());

    host.Retype(QStringLiteral("BatchSizeBox"), QStringLiteral("3000000"));
    EXPECT_EQ(model.BatchSize(), std::optional<double>(1000000));
    EXPECT_EQ(host.Find(QStringLiteral("BatchSizeBox"))->property("text").toString(), QStringLiteral("1,000,000"));
    QTest::keyClick(host.Window(), Qt::Key_Down);
    EXPECT_EQ(model.BatchSize(), std::optional<double>(999000));
}

TEST(ScrambleView, BeforeTheFirstReadThereIsNoTableHintAndNoDetail) {
    Testing::Bundle bundle([] { return nullptr; });
    ScrambleViewModel model(bundle.services, Services::SavedScramble(Target()));
    Host host(QStringLiteral("ScrambleView"), {{QStringLiteral("model"), QVariant::fromValue(&model)}});
    ASSERT_NE(host.Window(), nullptr);
    EXPECT_FALSE(host.Find(QStringLiteral("PickTableHint"))->isVisible());
    EXPECT_FALSE(host.Find(QStringLiteral("TableHeader"))->isVisible());
    EXPECT_FALSE(host.Find(QStringLiteral("DetailTabs"))->isVisible());
    EXPECT_FALSE(host.Find(QStringLiteral("ReadCancelButton"))->isVisible());
}

// The position of the rule in the column's list of rules.
int IndexOf(const ScrambleColumnViewModel& column, ScrambleRule rule) {
    const auto& choices = column.RuleChoices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i]->Rule() == rule) return static_cast<int>(i);
    }
    return -1;
}

ColumnPlan Plan(ScrambleRule rule) {
    ColumnPlan plan;
    plan.Column.Edit().Name = QStringLiteral("CardNumber");
    plan.Column.Edit().Type = QStringLiteral("nvarchar(20)");
    plan.Type = Tarvelin::Vellicor::FillType::Parse(plan.Column->Type);
    plan.Rule = rule;
    return plan;
}

TEST(ColumnRow, EmptySettingBoxesShowThePlannersDefaultsAndTheFixedValueChangesOnlyWhenFocusLeaves) {
    int changes = 0;
    ScrambleColumnViewModel column(Plan(ScrambleRule::Mask), {ScrambleRule::Keep, ScrambleRule::Mask, ScrambleRule::Fixed},
                                   std::nullopt, [&](ScrambleColumnViewModel&) { ++changes; });
    Host host(QStringLiteral("ColumnRow"), {{QStringLiteral("column"), QVariant::fromValue(&column)}});
    ASSERT_NE(host.Window(), nullptr);
    column.SetSelectedRuleIndex(IndexOf(column, ScrambleRule::Mask));
    QQuickItem* keep = host.Find(QStringLiteral("KeepBox"));
    ASSERT_TRUE(keep->isVisible());
    EXPECT_EQ(keep->property("text").toString(), QString());
    EXPECT_EQ(keep->property("placeholderText").toString(), QStringLiteral("4"));
    const int before = changes;
    host.Retype(QStringLiteral("KeepBox"), QStringLiteral("6"));
    EXPECT_EQ(column.property("keep"), QVariant(6.0));
    EXPECT_EQ(changes, before + 1);

    column.SetSelectedRuleIndex(IndexOf(column, ScrambleRule::Fixed));
    QQuickItem* value = host.Find(QStringLiteral("ValueBox"));
    ASSERT_TRUE(value->isVisible());
    const int typed = changes;
    QmlHarness::Click(value);
    QmlHarness::Type(host.Window(), QStringLiteral("XXXX"));
    EXPECT_EQ(column.Value(), QString());
    EXPECT_EQ(changes, typed);
    QTest::keyClick(host.Window(), Qt::Key_Tab);
    EXPECT_EQ(column.Value(), QStringLiteral("XXXX"));
    EXPECT_EQ(changes, typed + 1);
}

}  // namespace
