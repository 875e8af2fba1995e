// The column rows of the scramble view: the lists, the selection loaded from a saved choice, and
// how an edit becomes a choice.
#include "common/QtPrinters.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/LocaleChoice.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleColumnViewModel.h"
#include "fill-rules/FillType.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace Tarvelin::Obscuron::Desktop::ViewModels {
namespace {

// Checks one column row of the scramble view by driving the model through its setters and reading
// back the choice it would save. Plan makes the planner's result for a nullable Email column, and
// Row wraps a model built from it together with a count of its callbacks. The tests look up
// entries in the model's own lists, select them, then compare Settings(), the visible fields and
// the count. Building and Apply must leave that count alone, while a real edit raises it by one.
// The last tests cover the fixed rule names and the language list.
ColumnPlan Plan(const QString& type, ScrambleRule rule, std::optional<QString> generator = std::nullopt) {
    ColumnPlan plan;
    plan.Column.Edit().Name = QStringLiteral("Email");
    plan.Column.Edit().Type = type;
    plan.Column.Edit().Nullable = true;
    plan.Type = Vellicor::FillType::Parse(type);
    plan.Rule = rule;
    plan.Generator = std::move(generator);
    plan.Why = QStringLiteral("Its name says it holds e-mail addresses.");
    return plan;
}

// Noise and DateShift are left out, which lets a test save a rule that is not on offer. The order
// counts too, because the label test expects the model to list the rules exactly as given here.
const std::vector<ScrambleRule> TextRules = {ScrambleRule::Keep, ScrambleRule::Fake, ScrambleRule::Shuffle,
                                             ScrambleRule::Mask, ScrambleRule::Null, ScrambleRule::Fixed};

// A column row with a counter of change callbacks.
struct Row {
    // The callback captures this, so a Row has to stay where it was built; a copy or move would
    // leave the model counting into the old object. The callback also checks that the model hands
    // over itself and not some other row.
    explicit Row(const ColumnPlan& plan, std::optional<ColumnScramble> saved = std::nullopt,
                 std::vector<ScrambleRule> offered = TextRules)
        : model(plan, offered, saved, [this](ScrambleColumnViewModel& changed) {
              ++calls;
              EXPECT_EQ(&changed, &model);
          }) {}

    // Passing std::nullopt finds the automatic entry, since an empty optional equals only another
    // empty one. The pointer comes from the model's own list, so tests can compare it with
    // SelectedRule() by identity. A rule not in the list gives nullptr.
    RuleChoiceViewModel* RuleEntry(std::optional<ScrambleRule> rule) const {
        for (RuleChoiceViewModel* choice : model.RuleChoices()) {
            if (choice->Rule() == rule) return choice;
        }
        return nullptr;
    }
    // The key is compared with case, so callers must spell it as the catalogue does, even where
    // the model itself is more lenient with a saved key.
    GeneratorChoiceViewModel* GeneratorEntry(const QString& key) const {
        for (GeneratorChoiceViewModel* choice : model.GeneratorChoices()) {
            if (choice->Key() == key) return choice;
        }
        return nullptr;
    }

    // Has to stay declared before model: members are initialised in this order, so the count is
    // already 0 when the model's constructor runs, and a callback made during building would show
    // up in it.
    int calls = 0;
    ScrambleColumnViewModel model;
};

TEST(ScrambleColumnViewModel, ALockedColumnIsKeptWithNoSettingsToShow) {
    ColumnPlan plan = Plan(QStringLiteral("int"), ScrambleRule::Keep);
    plan.Locked = true;
    // A column that is not nullable shows its bare type, here "int"; a nullable one gets " null"
    // after it, as in "nvarchar(100) null".
    plan.Column.Edit().Nullable = false;
    Row row(plan, std::nullopt, {ScrambleRule::Keep});
    const ScrambleColumnViewModel& m = row.model;
    EXPECT_FALSE(m.CanChoose());
    EXPECT_EQ(m.FixedText(), QStringLiteral("Kept"));
    EXPECT_EQ(m.TypeText(), QStringLiteral("int"));
    // Even a selected rule with settings shows none of them on a locked column.
    row.model.SetSelectedRule(row.RuleEntry(ScrambleRule::Keep));
    EXPECT_FALSE(m.ShowsGenerator() || m.ShowsValue() || m.ShowsKeep() || m.ShowsPercent() || m.ShowsDays());
    EXPECT_TRUE(m.ShowsAutomatic());
}

TEST(ScrambleColumnViewModel, BuildingFromASavedChoiceCallsBackNothingAndShowsIt) {
    // The upper-case key is deliberate. A saved generator is matched without regard to case, so
    // "EMAIL" selects the "email" entry, and Settings() then gives the entry's spelling instead of
    // the saved one.
    const ColumnScramble saved{ScrambleRule::Fake, QStringLiteral("EMAIL")};
    Row row(Plan(QStringLiteral("nvarchar(100)"), ScrambleRule::Fake, QStringLiteral("email")), saved);
    EXPECT_EQ(row.calls, 0);
    EXPECT_TRUE(row.model.IsChosen());
    EXPECT_EQ(row.model.SelectedRule(), row.RuleEntry(ScrambleRule::Fake));
    EXPECT_EQ(row.model.SelectedGenerator(), row.GeneratorEntry(QStringLiteral("email")));
    // The entry's key, as the catalogue writes it.
    EXPECT_EQ(row.model.Settings(), std::optional<ColumnScramble>(ColumnScramble{ScrambleRule::Fake, QStringLiteral("email")}));
    EXPECT_EQ(row.model.TypeText(), QStringLiteral("nvarchar(100) null"));
    EXPECT_EQ(row.model.Why(), QStringLiteral("Its name says it holds e-mail addresses."));
    EXPECT_TRUE(row.model.ShowsGenerator());
    EXPECT_FALSE(row.model.ShowsAutomatic());
}

TEST(ScrambleColumnViewModel, ASavedRuleNoLongerOfferedStaysAtTheEndAndAnUnknownGeneratorIsAutomatic) {
    const ColumnScramble saved{ScrambleRule::Noise, QStringLiteral("no-such-generator")};
    Row row(Plan(QStringLiteral("nvarchar(100)"), ScrambleRule::Keep), saved);
    // Six offered rules, plus the automatic entry in front and the saved Noise at the back, make
    // 8. Without the extra entry the saved rule would have nothing in the list to select.
    EXPECT_EQ(row.model.RuleChoices().size(), TextRules.size() + 2);
    EXPECT_EQ(row.model.RuleChoices().back()->Rule(), ScrambleRule::Noise);
    EXPECT_EQ(row.model.SelectedRule(), row.model.RuleChoices().back());
    EXPECT_TRUE(row.model.SelectedGenerator()->IsAutomatic());
}

TEST(ScrambleColumnViewModel, TheListsHoldTheAutomaticEntryThenTheOfferedRulesAndFittingMadeGenerators) {
    Row text(Plan(QStringLiteral("nvarchar(100)"), ScrambleRule::Fake, QStringLiteral("email")));
    QStringList labels;
    for (RuleChoiceViewModel* choice : text.model.RuleChoices()) labels << choice->Label();
    EXPECT_EQ(labels, QStringList({"Automatic: Fake", "Keep", "Fake", "Shuffle", "Mask", "Set to NULL", "One value"}));
    EXPECT_TRUE(text.GeneratorEntry(QStringLiteral("email")));
    EXPECT_EQ(text.GeneratorEntry(QStringLiteral("email"))->Group(), QStringLiteral("Person"));
    EXPECT_FALSE(text.GeneratorEntry(QStringLiteral("list")));  // not one the value maker makes

    // The generator list follows the column's type: an int gets "integer" but not "email", and it
    // is filled even though the plan's rule is Keep. With no generator in the plan, the first
    // entry is plain "Automatic".
    Row number(Plan(QStringLiteral("int"), ScrambleRule::Keep));
    EXPECT_TRUE(number.GeneratorEntry(QStringLiteral("integer")));
    EXPECT_FALSE(number.GeneratorEntry(QStringLiteral("sequence")));
    EXPECT_FALSE(number.GeneratorEntry(QStringLiteral("email")));
    EXPECT_EQ(number.model.GeneratorChoices().front()->Label(), QStringLiteral("Automatic"));
}

TEST(ScrambleColumnViewModel, ARuleChangeResetsGeneratorAndSettingsAndCallsBackOnce) {
    Row row(Plan(QStringLiteral("nvarchar(100)"), ScrambleRule::Fake, QStringLiteral("email")),
            ColumnScramble{ScrambleRule::Fake, QStringLiteral("user-name")});
    // The value is stored and counted as an edit even while the rule is Fake, which gives the rule
    // change below something to clear.
    row.model.SetValue(QStringLiteral("x"));
    EXPECT_EQ(row.calls, 1);
    QSignalSpy shows(&row.model, &ScrambleColumnViewModel::showsKeepChanged);

    // One selection clears the generator and the value and switches the visible fields, yet the
    // count goes only from 1 to 2. A callback for each cleared setting would push it higher.
    row.model.SetSelectedRule(row.RuleEntry(ScrambleRule::Mask));
    EXPECT_EQ(row.calls, 2);
    EXPECT_TRUE(row.model.SelectedGenerator()->IsAutomatic());
    EXPECT_EQ(row.model.Value(), QString());
    EXPECT_TRUE(row.model.ShowsKeep());
    EXPECT_EQ(shows.count(), 1);
    EXPECT_EQ(row.model.Settings(), std::optional<ColumnScramble>(ColumnScramble{ScrambleRule::Mask}));

    // Back to Fake: the earlier generator does not come back.
    row.model.SetSelectedRule(row.RuleEntry(ScrambleRule::Fake));
    EXPECT_EQ(row.calls, 3);
    EXPECT_TRUE(row.model.SelectedGenerator()->IsAutomatic());
    EXPECT_EQ(row.model.Settings(), std::optional<ColumnScramble>(ColumnScramble{ScrambleRule::Fake}));
}

TEST(ScrambleColumnViewModel, MaskKeepsTheWholeNumberWithHalvesToEven) {
    Row row(Plan(QStringLiteral("nvarchar(100)"), ScrambleRule::Fake));
    row.model.SetSelectedRule(row.RuleEntry(ScrambleRule::Mask));
    EXPECT_EQ(row.model.Settings()->Keep, std::nullopt);  // empty box: the planner's 4
    // 2.5 tells rounding to even from rounding up, which would give 3; 3.5 below tells it from
    // cutting off the fraction, which would also give 3.
    row.model.SetKeep(2.5);
    EXPECT_EQ(row.model.Settings()->Keep, 2);
    EXPECT_EQ(row.model.property("keep"), QVariant(2.0));  // the box shows the number in use
    row.model.SetKeep(3.5);
    EXPECT_EQ(row.model.Settings()->Keep, 4);
    EXPECT_EQ(row.model.property("keep"), QVariant(4.0));
    // One callback for selecting Mask and one for each of the two numbers.
    EXPECT_EQ(row.calls, 3);
    row.model.SetKeep(3.5);  // the same number is no edit
    EXPECT_EQ(row.calls, 3);
    row.model.SetKeep(std::nullopt);
    EXPECT_EQ(row.calls, 4);
    // An emptied box reads as an invalid QVariant, which is different from a box holding 0.
    EXPECT_EQ(row.model.property("keep"), QVariant());
}

TEST(ScrambleColumnViewModel, EachRuleKeepsOnlyItsOwnSetting) {
    Row row(Plan(QStringLiteral("nvarchar(100)"), ScrambleRule::Keep));
    row.model.SetSelectedRule(row.RuleEntry(ScrambleRule::Fixed));
    EXPECT_EQ(row.model.Settings(), std::optional<ColumnScramble>(ColumnScramble{ScrambleRule::Fixed}));  // planner's problem
    row.model.SetValue(QStringLiteral(" a "));
    // Keep belongs to Mask, so under Fixed it does not reach Settings(). The spaces around the
    // value do, as the text is not trimmed.
    row.model.SetKeep(3);
    EXPECT_EQ(row.model.Settings(), std::optional<ColumnScramble>(ColumnScramble{
                                        ScrambleRule::Fixed, std::nullopt, QStringLiteral(" a ")}));
    row.model.SetSelectedRule(row.RuleEntry(ScrambleRule::Fake));
    row.model.SetSelectedGenerator(row.GeneratorEntry(QStringLiteral("city")));
    // The percentage is likewise left out under Fake, where only the generator is part of the
    // choice.
    row.model.SetPercent(5);
    EXPECT_EQ(row.model.Settings(), std::optional<ColumnScramble>(ColumnScramble{ScrambleRule::Fake, QStringLiteral("city")}));
}

TEST(ScrambleColumnViewModel, SelectingAutomaticDropsTheChoice) {
    // The saved choice fills rule, generator, value and keep in that order, so this is a mask that
    // keeps 2. Going back to automatic must clear that 2 as well as the rule.
    Row row(Plan(QStringLiteral("nvarchar(100)"), ScrambleRule::Fake), ColumnScramble{ScrambleRule::Mask, {}, {}, 2});
    EXPECT_TRUE(row.model.IsChosen());
    row.model.SetSelectedRule(row.RuleEntry(std::nullopt));
    EXPECT_EQ(row.model.Settings(), std::nullopt);
    EXPECT_FALSE(row.model.IsChosen());
    EXPECT_EQ(row.calls, 1);
    EXPECT_TRUE(row.model.ShowsAutomatic());
    EXPECT_EQ(row.model.Keep(), std::nullopt);
}

TEST(ScrambleColumnViewModel, ApplyNamesWhatTheAutomaticChoiceDoesWithoutTouchingTheSelection) {
    Row row(Plan(QStringLiteral("nvarchar(100)"), ScrambleRule::Fake, QStringLiteral("email")));
    EXPECT_EQ(row.model.RuleChoices().front()->Label(), QStringLiteral("Automatic: Fake"));
    EXPECT_EQ(row.model.GeneratorChoices().front()->Label(), QStringLiteral("Automatic: Email"));
    EXPECT_EQ(row.model.AutomaticSetting(), QStringLiteral("Email"));

    row.model.SetSelectedRule(row.RuleEntry(ScrambleRule::Mask));
    ColumnPlan masked = Plan(QStringLiteral("nvarchar(100)"), ScrambleRule::Mask);
    masked.Keep = 4;
    masked.Why = QStringLiteral("You chose it.");
    row.model.Apply(masked);
    // The single call comes from selecting Mask. Apply brings in a new plan without reporting an
    // edit; if it called back, this would be 2.
    EXPECT_EQ(row.calls, 1);
    EXPECT_EQ(row.model.SelectedRule(), row.RuleEntry(ScrambleRule::Mask));
    // With Mask selected and a Mask plan applied, the first entry no longer names a rule, and the
    // plan's effect shows in AutomaticSetting() instead.
    EXPECT_EQ(row.model.RuleChoices().front()->Label(), QStringLiteral("Automatic"));
    EXPECT_EQ(row.model.GeneratorChoices().front()->Label(), QStringLiteral("Automatic"));
    EXPECT_EQ(row.model.AutomaticSetting(), QStringLiteral("keeps the last 4"));
    EXPECT_EQ(row.model.Why(), QStringLiteral("You chose it."));

    // A generator key the catalogue lacks shows as itself.
    Row unknown(Plan(QStringLiteral("nvarchar(100)"), ScrambleRule::Fake, QStringLiteral("made-up")));
    EXPECT_EQ(unknown.model.GeneratorChoices().front()->Label(), QStringLiteral("Automatic: made-up"));
}

TEST(ScrambleColumnViewModel, SettingTextSaysWhatThePlanDoes) {
    ColumnPlan plan = Plan(QStringLiteral("nvarchar(100)"), ScrambleRule::Keep);
    // Keep, Percent and Days are all set at once, so each expectation below also proves that the
    // text reads only the field its rule uses.
    plan.Keep = 2;
    plan.Percent = 15;
    plan.Days = 36500;
    // Works on a copy of the plan, so a generator or value given for one case does not leak into
    // the next.
    const auto text = [&](ScrambleRule rule, std::optional<QString> generator = std::nullopt,
                          std::optional<CellValue> value = std::nullopt) {
        ColumnPlan p = plan;
        p.Rule = rule;
        p.Generator = std::move(generator);
        p.Value = std::move(value);
        return ScrambleColumnViewModel::SettingText(p);
    };
    EXPECT_EQ(text(ScrambleRule::Fake, QStringLiteral("phone")), QStringLiteral("Phone number"));
    EXPECT_EQ(text(ScrambleRule::Fake, QStringLiteral("nope")), QStringLiteral("nope"));
    EXPECT_EQ(text(ScrambleRule::Fake), QString());
    EXPECT_EQ(text(ScrambleRule::Mask), QStringLiteral("keeps the last 2"));
    EXPECT_EQ(text(ScrambleRule::Fixed, std::nullopt, CellValue(QStringLiteral("n/a"))), QStringLiteral("n/a"));
    // A fixed rule without a value reads as "NULL", while a rule that has no setting, such as
    // Shuffle, gives an empty text.
    EXPECT_EQ(text(ScrambleRule::Fixed), QStringLiteral("NULL"));
    EXPECT_EQ(text(ScrambleRule::Noise), QStringLiteral("up to 15 in a hundred"));
    // Days are written with a thousands separator, so 36500 becomes "36,500".
    EXPECT_EQ(text(ScrambleRule::DateShift), QStringLiteral("up to 36,500 days"));
    EXPECT_EQ(text(ScrambleRule::Shuffle), QString());
    EXPECT_EQ(text(ScrambleRule::Null), QString());
}

TEST(RuleChoiceViewModel, NamesEveryRule) {
    // The loop checks only the pairs listed here, so a rule added to ScrambleRule needs its own
    // line.
    const std::pair<ScrambleRule, const char*> cases[] = {
        {ScrambleRule::Keep, "Keep"},
        {ScrambleRule::Fake, "Fake"},
        {ScrambleRule::Shuffle, "Shuffle"},
        {ScrambleRule::Mask, "Mask"},
        {ScrambleRule::Null, "Set to NULL"},
        {ScrambleRule::Fixed, "One value"},
        {ScrambleRule::Noise, "Noise"},
        {ScrambleRule::DateShift, "Date shift"},
    };
    for (const auto& [rule, name] : cases) EXPECT_EQ(RuleChoiceViewModel::Name(rule), QString::fromUtf8(name));
}

TEST(LocaleChoice, OffersTheEighteenLanguagesEnglishFirst) {
    const auto& all = LocaleChoice::All();
    QStringList keys;
    for (const LocaleChoice& choice : all) keys << choice.Key;
    // Compares the order as well as the content. The indexes used below depend on it: counting
    // from 0, nb_NO is entry 14.
    EXPECT_EQ(keys, QStringList({"en", "en_GB", "en_US", "en_AU", "en_CA", "en_IE", "en_ZA", "de", "fr", "es", "it",
                                 "nl", "pt_BR", "sv", "nb_NO", "pl", "ja", "zh_CN"}));
    EXPECT_EQ(all.front().ToString(), QStringLiteral("LocaleChoice { Key = en, Label = English }"));
    EXPECT_EQ(all[14].Label, QStringLiteral("Norwegian"));
    EXPECT_EQ(all.back().Label, QStringLiteral("Chinese (Simplified)"));
    // Only the case of the key differs, so equality must compare keys with case. The extra
    // parentheses keep the macro from splitting the braces at the comma.
    EXPECT_NE(all[0], (LocaleChoice{QStringLiteral("EN"), QStringLiteral("English")}));
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
