/*
 * Turns the scramble's plan, options and summary into sentences by counting tables, columns and
 * rows and picking the singular or plural word. CultureNumbers formats those counts; some
 * sentences are put together from literals, the others by filling a Wording template. The
 * suggestion and its tooltip come from one helper and differ only in how many names it may list.
 * Nothing is kept between calls, so the functions can be called in any order.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTexts.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/CultureNumbers.h"
#include "base/Wording.h"

#include <QStringList>

#include <algorithm>

namespace Tarvelin::Obscuron::Desktop::ViewModels::ScrambleTexts {
namespace {

// The suggestion line names at most this many tables, and its tooltip this many: the tooltip must
// still fit on a screen.
constexpr std::size_t SuggestedNamed = 5;
constexpr std::size_t SuggestedTipNamed = 100;

// The suggestion naming at most `most` tables and counting the rest.
std::optional<QString> Suggestion(const ScramblePlan& plan, std::size_t most) {
    // None and one are settled first: the sentence further down is worded for several tables and
    // opens with their count.
    if (plan.Suggested.size() == 0) return std::nullopt;
    if (plan.Suggested.size() == 1) return plan.Suggested[0] + QStringLiteral(" is not ticked, and it looks personal.");
    // With 7 suggested tables and a `most` of 5, five are named and the tail says "and 2 more";
    // with 100, all seven are named and there is no tail.
    const std::size_t named = std::min(plan.Suggested.size(), most);
    QStringList names;
    for (std::size_t i = 0; i < named; ++i) names << plan.Suggested[i];
    QString text = CultureNumbers::Grouped(static_cast<std::int64_t>(plan.Suggested.size())) +
                   QStringLiteral(" tables not ticked look personal: ") + names.join(QStringLiteral(", "));
    if (named < plan.Suggested.size()) {
        text += QStringLiteral(" and ") +
                CultureNumbers::Grouped(static_cast<std::int64_t>(plan.Suggested.size() - named)) +
                QStringLiteral(" more");
    }
    return text + u'.';
}

}  // namespace

QString SafeName(const QString& name) {
    QString safe = name;
    // One UTF-16 unit is swapped for one, so the length stays the same and an empty name stays
    // empty: "a/b:c" becomes "a_b_c". Different names can end up equal, as "a/b" and "a:b" do.
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'\\' || u == u'/' || u == u':' || u == u'*' || u == u'?' || u == u'"' || u == u'<' ||
            u == u'>' || u == u'|') {
            c = u'_';
        }
    }
    return safe;
}

QString Count(std::int64_t number, const QString& one, const QString& many) {
    return CultureNumbers::Counted(number, one, many);
}

QString PlanText(const ScramblePlan& plan) {
    // Comes before the look at Skipped, so a plan without tables gives the prompt even when it
    // left some out.
    if (plan.Tables.size() == 0) return Wording::Fill(Wording::kNothingTicked, {});
    std::int64_t changed = 0;
    // A planned table without changes still counts as a table: two tables with 3 and 0 changed
    // columns give "2 tables" and "3 columns change". ConfirmText counts only the one that
    // changes.
    for (const TablePlan& table : plan.Tables) changed += static_cast<std::int64_t>(table.Changed().size());
    const QString tables = Count(static_cast<std::int64_t>(plan.Tables.size()), QStringLiteral("table"), QStringLiteral("tables"));
    const QString columns = Count(changed, QStringLiteral("column changes"), QStringLiteral("columns change"));
    if (plan.Skipped.size() == 0) return Wording::Fill(Wording::kPlanCounts, {tables, columns});
    return Wording::Fill(Wording::kPlanCountsLeftOut,
                         {tables, columns, CultureNumbers::Grouped(static_cast<std::int64_t>(plan.Skipped.size()))});
}

std::optional<QString> Suggestion(const ScramblePlan& plan) {
    // Thousands of names would fill the view: a few name the kind, the count says the rest.
    return Suggestion(plan, SuggestedNamed);
}

QString SuggestionTip(const ScramblePlan& plan) { return Suggestion(plan, SuggestedTipNamed).value_or(QString()); }

QString TickSuggestedText(const ScramblePlan* plan) {
    return plan && plan->Suggested.size() == 1 ? QStringLiteral("Tick it") : QStringLiteral("Tick them");
}

QString ConfirmText(const ScramblePlan& plan, const ScrambleOptions& options, const QString& database) {
    std::int64_t tables = 0;
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    bool anyCount = false;
    for (const TablePlan& table : plan.Tables) {
        const std::size_t changed = table.Changed().size();
        if (changed == 0) continue;
        ++tables;
        columns += static_cast<std::int64_t>(changed);
        // Only known row counts are added up, and one of them is enough to show the total, hence
        // "about". anyCount keeps a known total of 0, shown as "about 0 rows", apart from no count
        // at all, which drops the part.
        if (table.Table.Space) {
            rows += table.Table.Space->Rows;
            anyCount = true;
        }
    }
    const QString rowPart = anyCount ? QStringLiteral(", about ") + CultureNumbers::Grouped(rows) + u' ' +
                                           (rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
                                     : QString();
    QStringList sentences{
        QStringLiteral("This changes ") + Count(columns, QStringLiteral("column"), QStringLiteral("columns")) +
        QStringLiteral(" in ") + Count(tables, QStringLiteral("table"), QStringLiteral("tables")) + QStringLiteral(" of ") +
        database + rowPart +
        QStringLiteral(", in place, one table at a time; each table is scrambled whole or left as it was. It can not be "
                       "undone, so only scramble a test or dev copy, never the live database. The database is read "
                       "again first, so the scramble fits it as it is now.")};
    // Asks whether a seed is set, not what it is, so a seed of 0 counts as one.
    if (!options.Seed) sentences << QStringLiteral("With no seed, the values will not match the preview.");
    if (options.FireTriggers) sentences << QStringLiteral("The tables' triggers fire as rows change.");
    return sentences.join(u' ');
}

QString Done(const ScrambleSummary& summary) {
    return Wording::Fill(Wording::kDone, {Count(summary.Rows(), QStringLiteral("row"), QStringLiteral("rows")),
                                          Count(static_cast<std::int64_t>(summary.Tables.size()), QStringLiteral("table"),
                                                QStringLiteral("tables"))});
}

QString NotesText(const ScrambleSummary& summary) {
    QStringList notes;
    for (const ScrambledTable& table : summary.Tables) {
        for (const QString& note : table.Notes) {
            // A note shared by several tables is kept once, at the place where it was first met.
            if (!notes.contains(note)) notes << note;
        }
    }
    QString text;
    // mid returns fewer than three when the list is shorter, so without notes the text stays
    // empty. With 5 distinct notes, three are written and the closing template is filled with 2.
    for (const QString& note : notes.mid(0, 3)) text += Wording::Fill(Wording::kOutcomeNote, {note});
    if (notes.size() > 3) text += Wording::Fill(Wording::kMoreNotes, {QString::number(notes.size() - 3)});
    return text;
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels::ScrambleTexts
