/*
 * Holds the one table of assistant tools and the plain-text helpers behind them. An entry pairs
 * what the model is told of a tool with a lambda that takes the arguments out of the JSON and
 * hands them to the tool's own method. Offered and FindTool both read that table, so what is
 * offered and what can be looked up stay in step. Text, Flag, Count and Cut turn loose JSON into
 * typed arguments and keep answers short, and PreviewText tells a preview through names and counts
 * alone.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/ObscuronActions.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScramblePreviewViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "assistant/Providers/ProviderJson.h"
#include "base/Text.h"
#include "base/Wording.h"

#include <QStringList>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

using Assistant::AssistantAction;
using Assistant::Providers::ProviderJson;

namespace {

using Tool = ObscuronActions::Tool;
using Json = ObscuronActions::Json;

// A tool whose work is done by the time it returns.
QCoro::Task<QString> Done(QString result) { co_return result; }

// Turns a missing, blank or non-string argument into an empty name, so the tool's method must deal
// with an empty string itself.
QString TextOf(const Json& arguments, std::string_view member) {
    return ObscuronActions::Text(arguments, member).value_or(QString());
}

// Start is a plain function pointer, so these lambdas can capture nothing; whatever a tool needs
// must come through the scramble or the arguments. Those that dereference the scramble need it to
// be alive when they are called.
std::vector<Tool> MakeTools() {
    return {
        {{QStringLiteral("list_tables"),
          QStringLiteral("Lists every table in the database of the scramble on show, with its rows now, what changes when "
                         "it is ticked, whether it looks personal, and why it is left out when it is, or those whose names "
                         "hold a filter."),
          QStringLiteral(R"({"type":"object","properties":{"filter":{"type":"string","description":"Part of a name, to narrow the list."}}})"),
          false},
         [](QPointer<ScrambleViewModel> scramble, const Json& arguments) {
             // List runs to its end before Done is entered, so the task only carries a finished
             // string. The filter goes through Text rather than TextOf, so a blank one arrives as
             // no filter instead of an empty one.
             return Done(ObscuronActions::List(*scramble, ObscuronActions::Text(arguments, "filter")));
         }},
        {{QStringLiteral("show_table"),
          QStringLiteral("Shows one table: its columns, keys and constraints, and, when it is ticked, how each column is "
                         "scrambled and why."),
          QStringLiteral(R"({"type":"object","properties":{"name":{"type":"string","description":"The table, schema qualified, such as dbo.Person."}},"required":["name"]})"),
          false},
         [](QPointer<ScrambleViewModel> scramble, const Json& arguments) {
             return Done(ObscuronActions::Show(*scramble, TextOf(arguments, "name")));
         }},
        {{QStringLiteral("tick_table"),
          QStringLiteral("Ticks a table so the scramble changes it, or clears it, and plans the scramble again. Nothing is "
                         "written to the database."),
          QStringLiteral(R"({"type":"object","properties":{"table":{"type":"string","description":"The table, schema qualified."},"ticked":{"type":"boolean","description":"True to tick it, false to clear it."}},"required":["table","ticked"]})"),
          false},
         [](QPointer<ScrambleViewModel> scramble, const Json& arguments) {
             // The flag stays optional on the way to Tick, so a missing or unreadable "ticked" can
             // be told apart from false and does not pass for a request to clear the table.
             return Done(ObscuronActions::Tick(*scramble, TextOf(arguments, "table"), ObscuronActions::Flag(arguments, "ticked")));
         }},
        {{QStringLiteral("tick_suggested"),
          QStringLiteral("Ticks every table that is not ticked and looks personal, as the Tick them button does."),
          QStringLiteral(R"({"type":"object","properties":{}})"), false},
         [](QPointer<ScrambleViewModel> scramble, const Json&) { return Done(ObscuronActions::TickSuggested(*scramble)); }},
        // The rows stay on the user's screen: the model learns what changes, never a value.
        {{QStringLiteral("preview_table"),
          QStringLiteral("Reads the first rows of a ticked table and shows them to the user before and after scrambling, "
                         "on the Preview tab. You get no value of them, only the columns and how many shown rows each "
                         "column changes, keeps or sets to NULL. Nothing is written."),
          QStringLiteral(R"({"type":"object","properties":{"name":{"type":"string","description":"The table, schema qualified."}},"required":["name"]})"),
          false},
         [](QPointer<ScrambleViewModel> scramble, const Json& arguments) {
             // Handed on as a QPointer, not a reference, because this work can suspend: the
             // pointer turns null if the view model is deleted meanwhile. The name is copied out
             // of the arguments for the same reason.
             return ObscuronActions::PreviewAsync(scramble, TextOf(arguments, "name"));
         }},
        {{QStringLiteral("scramble_database"),
          QStringLiteral("Scrambles every ticked table in place, one table at a time, through the app's Scramble window, "
                         "which asks about a backup and for the database's name first."),
          QStringLiteral(R"({"type":"object","properties":{}})"), true},
         [](QPointer<ScrambleViewModel> scramble, const Json&) { return ObscuronActions::ScrambleAsync(scramble); }},
        {{QStringLiteral("select_table"), QStringLiteral("Picks a table in the list, so the user sees its columns."),
          QStringLiteral(R"({"type":"object","properties":{"name":{"type":"string","description":"The table, schema qualified."}},"required":["name"]})"),
          false},
         [](QPointer<ScrambleViewModel> scramble, const Json& arguments) {
             return Done(ObscuronActions::Select(*scramble, TextOf(arguments, "name")));
         }},
    };
}

}  // namespace

// Made on the first call and not changed afterwards, so the pointers FindTool gives into it stay
// valid.
const std::vector<ObscuronActions::Tool>& ObscuronActions::Tools() {
    static const std::vector<Tool> tools = MakeTools();
    return tools;
}

const Assistant::SharedList<AssistantAction>& ObscuronActions::Offered() {
    static const Assistant::SharedList<AssistantAction> offered([] {
        std::vector<AssistantAction> actions;
        for (const Tool& tool : Tools()) actions.push_back(tool.Action);
        return actions;
    }());
    return offered;
}

// The comparison is case-sensitive: "list_tables" is found, "List_Tables" gives null, which the
// caller must check for.
const ObscuronActions::Tool* ObscuronActions::FindTool(const QString& name) {
    for (const Tool& tool : Tools())
        if (tool.Action.Name == name) return &tool;
    return nullptr;
}

// --- Arguments and helpers -------------------------------------------------------------------

std::optional<QString> ObscuronActions::Text(const Json& object, std::string_view member) {
    const Json value = object[member];
    // Nothing is converted: a JSON number 5 gives none, not "5".
    if (!value.IsString()) return std::nullopt;
    QString trimmed = Tarvelin::Text::Trim(value.String());
    // "  dbo.Person " comes back as "dbo.Person", while a string of blanks counts as not given.
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

std::optional<bool> ObscuronActions::Flag(const Json& object, std::string_view member) {
    const Json value = object[member];
    switch (value.GetKind()) {
        case ProviderJson::Kind::True:
            return true;
        case ProviderJson::Kind::False:
            return false;
        // A quoted boolean is accepted too: " True " gives true. Other words such as "yes" give
        // none, as do numbers and null, rather than being taken for false.
        case ProviderJson::Kind::String: {
            const QString word = Tarvelin::Text::Trim(value.String());
            if (Tarvelin::Text::EqualsOrdinalIgnoreCase(word, u"true")) return true;
            if (Tarvelin::Text::EqualsOrdinalIgnoreCase(word, u"false")) return false;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

QString ObscuronActions::Count(std::int64_t number, const QString& one, const QString& many) {
    return Tarvelin::Text::FormatCount(number) + u' ' + (number == 1 ? one : many);
}

const QString& ObscuronActions::CutNote() {
    static const QString note = QStringLiteral("\n(cut here, as it was too long)");
    return note;
}

QString ObscuronActions::Cut(const QString& text) {
    // The limit counts UTF-16 units and covers the kept head only; the note is added on top of it.
    // A text of exactly MaxResult units is returned whole.
    if (text.size() <= MaxResult) return text;
    return text.left(Tarvelin::Text::CutBefore(text, MaxResult)) + CutNote();
}

QString ObscuronActions::PreviewText(const QString& name, const ScramblePreviewViewModel& preview) {
    const std::vector<PreviewColumnViewModel>& columns = preview.Columns();
    const std::vector<PreviewRowViewModel>& rows = preview.Rows();
    // The preview holds two rows for each table row, the scrambled one second, so 6 preview rows
    // tell of 3 table rows.
    const std::int64_t tableRows = static_cast<std::int64_t>(rows.size() / 2);
    QStringList lines;
    if (tableRows == 0) {
        lines << Wording::Fill(Wording::kPreviewedEmpty, {name});
    } else {
        lines << Wording::Fill(Wording::kPreviewed, {name, Count(tableRows, QStringLiteral("row"), QStringLiteral("rows"))});
    }
    // The header: key columns, the empty-named state column, then the changing columns.
    std::size_t state = 0;
    while (state < columns.size() && !columns[state].Name.isEmpty()) ++state;
    // The empty-named column splits the header: with Id, "", Name, Email, state is 1, the key is
    // Id and the changing columns are Name and Email. Without such a column state equals the
    // column count, so every column is listed as a key and none as changing.
    QStringList keys;
    for (std::size_t k = 0; k < state; ++k) keys << columns[k].Name;
    QStringList changing;
    for (std::size_t c = state + 1; c < columns.size(); ++c) changing << columns[c].Name;
    if (!keys.isEmpty()) lines << QStringLiteral("Key columns: ") + keys.join(QStringLiteral(", "));
    if (!changing.isEmpty()) lines << QStringLiteral("Changing columns: ") + changing.join(QStringLiteral(", "));
    // An empty table still gets its column names and notes, but no counts, which would all be
    // zero.
    if (tableRows > 0) {
        for (std::size_t c = state + 1; c < columns.size(); ++c) {
            std::int64_t changed = 0;
            std::int64_t kept = 0;
            std::int64_t nulls = 0;
            // Starts at 1 and steps by 2 to read only the scrambled row of each pair; starting at
            // 0 would count the originals.
            for (std::size_t r = 1; r < rows.size(); r += 2) {
                const std::vector<PreviewCellViewModel>& cells = rows[r].Cells;
                // A row with fewer cells than the header is left out for this column, so the three
                // counts can then add up to less than the rows shown.
                if (c >= cells.size()) continue;
                // NULL is tested first, so a cell lands in one count only, and a NULL cell marked
                // as changed counts as NULL. Scrambled cells of NULL, changed, changed and
                // unchanged give 2 changed, 1 kept and 1 NULL.
                if (cells[c].IsNull) ++nulls;
                else if (cells[c].IsChanged) ++changed;
                else ++kept;
            }
            // The values must keep the order of the placeholders in the wording: name, changed,
            // kept, NULL. Only the column's name and counts go in, never a cell's text, which
            // keeps the user's data from the model.
            lines << Wording::Fill(Wording::kPreviewColumn,
                                   {columns[c].Name, Tarvelin::Text::FormatCount(changed), Tarvelin::Text::FormatCount(kept),
                                    Tarvelin::Text::FormatCount(nulls)});
        }
    }
    // The notes come last, so when the text is too long they are cut before the heading and the
    // column names.
    for (const QString& note : preview.Notes()) lines << note;
    return Cut(lines.join(u'\n'));
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
