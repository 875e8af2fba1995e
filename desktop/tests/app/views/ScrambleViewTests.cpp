// The scramble view over a real scramble view model: the run settings' number boxes and the
// column row's setting controls, worked with keys as a user would.
#include "Bundle.h"
#include "QmlHarness.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/RuleChoiceViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleColumnViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTexts.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "fill-rules/FillType.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QQmlComponent>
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

// Shows the scramble view and the column row over real view models, works their boxes with keys
// and clicks, and compares the model's values with the text displayed. Host puts one QML item into
// an active window; the models are declared before it, so they outlive the item bound to them. A
// value goes to the model on Enter or when the focus leaves, and the box then shows what the model
// uses. Tests that compare grouped numbers first set the process-wide default locale. The last
// test reads the tab texts in both themes.
const QString kModule = QStringLiteral("Tarvelin.Obscuron.Desktop");

// A window holding one item of the module, shown and active.
class Host {
public:
    // Stops before showing anything if the window or the item could not be made. Otherwise the
    // item is placed in the window and sized by hand, as no layout does it.
    Host(const QString& type, const QVariantMap& properties) {
        window_.reset(qobject_cast<QQuickWindow*>(
            QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("TarvelinWindow"),
                               {{QStringLiteral("width"), 1200}, {QStringLiteral("height"), 800}})
                .release()));
        item_.reset(qobject_cast<QQuickItem*>(QmlHarness::Create(kModule, type, properties).release()));
        if (!window_ || !item_) return;
        // This makes the window draw the item; ownership stays with item_.
        item_->setParentItem(window_->contentItem());
        item_->setSize(QSizeF(1200, 800));
        QmlHarness::ShowAndWait(window_.get());
        // Key events need a window that is active, not just shown, or the boxes would not get the
        // focus the tests rely on.
        QmlHarness::Activate(window_.get());
    }
    // The item goes first, while the window it is shown in still exists.
    ~Host() {
        item_.reset();
        window_.reset();
    }

    QQuickWindow* Window() const { return window_.get(); }
    QQuickItem* Item() const { return item_.get(); }
    QQuickItem* Find(const QString& name) const { return QmlHarness::Find(window_.get(), name); }

    // Enter hands the text over by default; another key can be given to finish in a different way.
    // An empty text leaves the box cleared.
    void Retype(const QString& box, const QString& text, Qt::Key finish = Qt::Key_Return) {
        QmlHarness::Retype(Find(box), text, finish);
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
    // Neither value can be typed into its box: a typed batch size is held to 1,000,000, and this
    // one is twice that. The view has to show such numbers without correcting them.
    options.Seed = -5;
    options.BatchSize = 2000000;
    ScrambleViewModel model(bundle.services, Services::SavedScramble(Target(), options));
    // Set before the view is created, so that its boxes group digits with commas, as in 2,000,000.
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
    // The bundle's folder is new for this test, so a missing file shows that passing through the
    // boxes saved nothing.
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
    // No options were given, so this is the model's own default, shown as a real value and not as
    // a placeholder.
    EXPECT_EQ(host.Find(QStringLiteral("BatchSizeBox"))->property("text").toString(), QStringLiteral("5,000"));

    host.Retype(QStringLiteral("SeedBox"), QStringLiteral("42"));
    EXPECT_EQ(model.Seed(), std::optional<double>(42));
    // Clearing the box takes the seed away altogether; it does not become 0.
    host.Retype(QStringLiteral("SeedBox"), QString());
    EXPECT_EQ(model.Seed(), std::nullopt);
    EXPECT_EQ(seed->property("text").toString(), QString());

    // 3,000,000 is over the limit, so both the model and the box end at 1,000,000.
    host.Retype(QStringLiteral("BatchSizeBox"), QStringLiteral("3000000"));
    EXPECT_EQ(model.BatchSize(), std::optional<double>(1000000));
    EXPECT_EQ(host.Find(QStringLiteral("BatchSizeBox"))->property("text").toString(), QStringLiteral("1,000,000"));
    // The focus is still in the box after Enter, so the Down key steps its number by 1,000, from
    // 1,000,000 to 999,000.
    QTest::keyClick(host.Window(), Qt::Key_Down);
    EXPECT_EQ(model.BatchSize(), std::optional<double>(999000));
}

TEST(ScrambleView, BeforeTheFirstReadThereIsNoTableHintAndNoDetail) {
    // With no SQL service made, the model stays as it is before a read. The hint to pick a table
    // must be hidden as well, because there are no tables yet to pick from.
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
    // Rules are selected by position and the choices depend on the list given to the column, so
    // tests look the position up instead of assuming it.
    const auto& choices = column.RuleChoices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i]->Rule() == rule) return static_cast<int>(i);
    }
    // The column was not offered this rule, so there is no position to select.
    return -1;
}

// The fill type comes from the same text as the column's declared type, here nvarchar(20), so the
// two agree. The text has to be set before it is parsed.
ColumnPlan Plan(ScrambleRule rule) {
    ColumnPlan plan;
    plan.Column.Edit().Name = QStringLiteral("CardNumber");
    plan.Column.Edit().Type = QStringLiteral("nvarchar(20)");
    plan.Type = Tarvelin::Vellicor::FillType::Parse(plan.Column->Type);
    plan.Rule = rule;
    return plan;
}

TEST(ColumnRow, EmptySettingBoxesShowThePlannersDefaultsAndTheFixedValueChangesOnlyWhenFocusLeaves) {
    // Counts the column's reports of a change, which shows how often a value is handed over as
    // well as which one.
    int changes = 0;
    ScrambleColumnViewModel column(Plan(ScrambleRule::Mask), {ScrambleRule::Keep, ScrambleRule::Mask, ScrambleRule::Fixed},
                                   std::nullopt, [&](ScrambleColumnViewModel&) { ++changes; });
    Host host(QStringLiteral("ColumnRow"), {{QStringLiteral("column"), QVariant::fromValue(&column)}});
    ASSERT_NE(host.Window(), nullptr);
    column.SetSelectedRuleIndex(IndexOf(column, ScrambleRule::Mask));
    QQuickItem* keep = host.Find(QStringLiteral("KeepBox"));
    ASSERT_TRUE(keep->isVisible());
    EXPECT_EQ(keep->property("text").toString(), QString());
    // The default of 4 is a placeholder over an empty text, so a setting left alone can be told
    // from a 4 that was typed.
    EXPECT_EQ(keep->property("placeholderText").toString(), QStringLiteral("4"));
    // Taken after the rule was selected, so that any report from the selection itself is not
    // counted against the typing.
    const int before = changes;
    host.Retype(QStringLiteral("KeepBox"), QStringLiteral("6"));
    EXPECT_EQ(column.property("keep"), QVariant(6.0));
    EXPECT_EQ(changes, before + 1);

    column.SetSelectedRuleIndex(IndexOf(column, ScrambleRule::Fixed));
    QQuickItem* value = host.Find(QStringLiteral("ValueBox"));
    ASSERT_TRUE(value->isVisible());
    // Taken afresh, since switching to the fixed rule may have reported changes of its own.
    const int typed = changes;
    QmlHarness::Click(value);
    QmlHarness::Type(host.Window(), QStringLiteral("XXXX"));
    // With the focus still in the box the model has nothing yet and no change was reported. Tab
    // then hands over all four letters as one change, not one for each key.
    EXPECT_EQ(column.Value(), QString());
    EXPECT_EQ(changes, typed);
    QTest::keyClick(host.Window(), Qt::Key_Tab);
    EXPECT_EQ(column.Value(), QStringLiteral("XXXX"));
    EXPECT_EQ(changes, typed + 1);
}

TEST(ScrambleView, TypedFractionsReachTheModelWhoseWholeNumberTheBoxShowsAndTextThatIsNoNumberIsRefused) {
    Testing::Bundle bundle([] { return nullptr; });
    ScrambleViewModel model(bundle.services, Services::SavedScramble(Target()));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Host host(QStringLiteral("ScrambleView"), {{QStringLiteral("model"), QVariant::fromValue(&model)}});
    ASSERT_NE(host.Window(), nullptr);
    QQuickItem* seed = host.Find(QStringLiteral("SeedBox"));
    // Built from the options as they are at the moment of the call, so it shows whether the model
    // really counts a seed as set, apart from what the box displays.
    const auto confirmation = [&] {
        return ViewModels::ScrambleTexts::ConfirmText(ScramblePlan{}, model.Scramble().Options, QStringLiteral("Shop"));
    };

    // The box hands the fraction on as typed; the model's halves-to-even rule decides.
    struct Case {
        const char* typed;
        double handed;
        const char* shown;
    };
    // 12.5 and 13.5 both lie halfway and go to the even neighbour, 12 and 14. The pair is needed:
    // rounding halves up would give 13 for the first, and cutting the fraction off would give 13
    // for the second. 2,147,483,647 is the largest 32-bit signed number; its commas are accepted,
    // but the seed is shown without them.
    for (const Case& c : {Case{"12.5", 12.5, "12"}, Case{"13.5", 13.5, "14"}, Case{"2,147,483,647", 2147483647, "2147483647"}}) {
        host.Retype(QStringLiteral("SeedBox"), QString::fromLatin1(c.typed));
        // Seed still gives the fraction as it was typed, while the text checked next is already
        // the whole number.
        EXPECT_EQ(model.Seed(), std::optional<double>(c.handed)) << c.typed;
        EXPECT_EQ(seed->property("text").toString(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_FALSE(confirmation().contains(QStringLiteral("With no seed"))) << c.typed;
    }

    // Letters, typed or pasted, never enter the box; the number in use stays shown.
    host.Retype(QStringLiteral("SeedBox"), QStringLiteral("abc"));
    EXPECT_EQ(seed->property("text").toString(), QStringLiteral("2147483647"));
    // (A paste inserts the clipboard's text as insert does, through the same check.)
    QmlHarness::Click(seed);
    QMetaObject::invokeMethod(seed, "insert", Q_ARG(int, 0), Q_ARG(QString, QStringLiteral("all letters")));
    QTest::keyClick(host.Window(), Qt::Key_Return);
    EXPECT_EQ(seed->property("text").toString(), QStringLiteral("2147483647"));
    EXPECT_EQ(model.Seed(), std::optional<double>(2147483647));

    // A pasted 5,000-digit number is held to the box's limit, and the box shows the seed in use.
    host.Retype(QStringLiteral("SeedBox"), QString());
    // The seed is emptied first, so the number found afterwards cannot be left over from the cases
    // above.
    ASSERT_EQ(model.Seed(), std::nullopt);
    QmlHarness::Click(seed);
    QMetaObject::invokeMethod(seed, "insert", Q_ARG(int, 0), Q_ARG(QString, QString(5000, u'7')));
    // All the digits are in the box before Enter, so the limit is applied when the text is handed
    // over and not while it is entered.
    ASSERT_EQ(seed->property("text").toString().size(), 5000);
    QTest::keyClick(host.Window(), Qt::Key_Return);
    EXPECT_EQ(seed->property("text").toString(), QStringLiteral("2147483647"));
    // The option is a 32-bit number, so a value of 5,000 digits has to be cut to its maximum
    // before it is stored.
    EXPECT_EQ(model.Scramble().Options.Seed, std::optional<std::int32_t>(2147483647));
    EXPECT_FALSE(confirmation().contains(QStringLiteral("With no seed")));

    // Text of allowed characters that still is no number puts the number in use back.
    host.Retype(QStringLiteral("SeedBox"), QStringLiteral("1.2.3"));
    EXPECT_EQ(seed->property("text").toString(), QStringLiteral("2147483647"));
    EXPECT_EQ(model.Scramble().Options.Seed, std::optional<std::int32_t>(2147483647));
}

TEST(ColumnRow, AKeptFractionShowsTheWholeNumberTheChoiceKeeps) {
    ScrambleColumnViewModel column(Plan(ScrambleRule::Mask), {ScrambleRule::Keep, ScrambleRule::Mask}, std::nullopt,
                                   [](ScrambleColumnViewModel&) {});
    Host host(QStringLiteral("ColumnRow"), {{QStringLiteral("column"), QVariant::fromValue(&column)}});
    ASSERT_NE(host.Window(), nullptr);
    column.SetSelectedRuleIndex(IndexOf(column, ScrambleRule::Mask));
    // 2.5 goes to the even 2 where rounding up would give 3, and 3.5 goes to 4 where cutting the
    // fraction off would give 3.
    for (const auto& [typed, kept] : {std::pair{"2.5", 2}, std::pair{"3.5", 4}}) {
        host.Retype(QStringLiteral("KeepBox"), QString::fromLatin1(typed));
        EXPECT_EQ(column.Settings()->Keep, std::optional<std::int32_t>(kept)) << typed;
        EXPECT_EQ(host.Find(QStringLiteral("KeepBox"))->property("text").toString(), QString::number(kept)) << typed;
    }
}

// A window narrowed or widened a pixel at a time, as a user drags its edge or the splitter: the
// setting's words wrap under their box and back, and no binding feeds back into itself (the
// harness fails on the warning).
TEST(ColumnRow, ANumberSettingFollowsEveryWidthWithoutABindingLoop) {
    ScrambleColumnViewModel column(Plan(ScrambleRule::Mask), {ScrambleRule::Keep, ScrambleRule::Mask}, std::nullopt,
                                   [](ScrambleColumnViewModel&) {});
    Host host(QStringLiteral("ColumnRow"), {{QStringLiteral("column"), QVariant::fromValue(&column)}});
    ASSERT_NE(host.Window(), nullptr);
    column.SetSelectedRuleIndex(IndexOf(column, ScrambleRule::Mask));
    ASSERT_TRUE(host.Find(QStringLiteral("KeepBox"))->isVisible());
    // The words wrap in a cell narrower than they are, in both arrangements of the row.
    for (const bool wide : {true, false}) {
        // Set from outside, so both arrangements are tried at the same widths instead of one being
        // chosen by the width.
        host.Item()->setProperty("wide", wide);
        // Narrowing goes through 480, 476 and so on down to 320, and widening through 321, 325 and
        // so on up to 481, so the way back tests widths that the way down skipped.
        for (int width = 480; width >= 320; width -= 4) {
            host.Item()->setWidth(width);
            // Waiting for a frame lets the layout settle at this width. Without it several widths
            // could fall into one update and a loop at one of them would be missed.
            ASSERT_TRUE(QmlHarness::WaitForFrame(host.Window()));
        }
        for (int width = 321; width <= 481; width += 4) {
            host.Item()->setWidth(width);
            ASSERT_TRUE(QmlHarness::WaitForFrame(host.Window()));
        }
    }
    // Taken after both arrangements have run; the full list goes into the failure message, which
    // helps to find the binding.
    const QStringList warnings = QmlHarness::TakeWarnings();
    EXPECT_TRUE(warnings.filter(QStringLiteral("Binding loop")).isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST(TabItem, TheTabNotOnShowReadsWellInLightAndDark) {
    // Puts Light back however the test ends, so the theme does not reach later tests.
    struct LightAfterwards {
        ~LightAfterwards() { QmlHarness::SetDark(false); }
    } lightAfterwards;
    // Uses the harness's engine, which has to find the imported Tarvelin.Desktop module. With
    // currentIndex at 0, Columns is the tab that is on and Preview the one that is not.
    QQmlComponent component(&QmlHarness::Engine());
    component.setData(
        "import QtQuick\nimport QtQuick.Controls\nimport Tarvelin.Desktop\n"
        "TarvelinWindow { width: 320; height: 80\n"
        "  TabBar { objectName: \"Bar\"; x: 10; y: 10; currentIndex: 0\n"
        "    TabItem { text: \"Columns\"; width: implicitWidth }\n"
        "    TabItem { text: \"Preview\"; width: implicitWidth } } }",
        QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    // A mistake in the inline QML gives no window, and the component's own error text then says
    // why.
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "in Dark" : "in Light");
        QmlHarness::SetDark(dark);
        const Tarvelin::Desktop::Testing::TextReading reading =
            QmlHarness::ReadTexts(window.get(), QmlHarness::Find(window.get(), QStringLiteral("Bar")));
        // An exact list of both tabs, so the check for faint texts cannot pass because the tab
        // that is not on went unread.
        EXPECT_THAT(reading.judged, testing::UnorderedElementsAre("Columns", "Preview"));
        EXPECT_THAT(reading.faint, testing::IsEmpty());
    }
}

}  // namespace
