#include "Tarvelin.Obscuron.Desktop/ViewModels/ObscuronActions.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/MainViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/RuleChoiceViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleColumnViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScramblePreviewViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "assistant/Providers/ProviderJson.h"
#include "assistant/SchemaObjects.h"
#include "base/Text.h"

#include <QObject>
#include <QStringList>

#include <algorithm>
#include <memory>

// The tools' work on the scramble on show, and the lines of the assistant's context.
namespace Tarvelin::Obscuron::Desktop::ViewModels {

using Assistant::AssistantCall;
using Assistant::SchemaObjects;
using Assistant::Providers::ProviderJson;

namespace {

const QString kBusy = QStringLiteral(
    "Nothing was changed: the scramble on show is busy scrambling or waiting in the Scramble window. Try again "
    "when it has finished.");

QString Summary(const ScrambleViewModel& scramble) { return scramble.Summary().value_or(QString()); }

}  // namespace

Assistant::AssistantActions ObscuronActions::Create(MainViewModel& main, Services::ObscuronServices&) {
    QPointer<MainViewModel> owner(&main);
    Assistant::AssistantActions actions;
    actions.Offered = Offered();
    actions.Run = std::make_shared<const Assistant::AssistantActionRunner>(
        [owner](AssistantCall call, std::stop_token) { return RunAsync(owner, std::move(call)); });
    return actions;
}

QCoro::Task<QString> ObscuronActions::RunAsync(QPointer<MainViewModel> main, AssistantCall call) {
    QPointer<ScrambleViewModel> scramble(main ? main->Current() : nullptr);
    if (!scramble) co_return QStringLiteral("No scramble is picked. Ask the user to pick one in the Scrambles list first.");
    if (!scramble->Schema()) {
        QString text = QStringLiteral("The database has not been read yet");
        if (scramble->Error()) text += QStringLiteral(": ") + *scramble->Error();
        co_return text + QStringLiteral(". Ask the user to press Read again first.");
    }

    const QByteArray json =
        Tarvelin::Text::IsNullOrWhiteSpace(call.Arguments) ? QByteArrayLiteral("{}") : call.Arguments.toUtf8();
    const ProviderJson parsed = ProviderJson::Parse(json);
    // Anything but an object counts as an empty one.
    const Json arguments = parsed.Root().IsObject() ? parsed.Root() : ProviderJson::Parse("{}").Root();
    const auto text = [&](std::string_view member) { return Text(arguments, member).value_or(QString()); };

    const QString& name = call.Name;
    if (name == u"list_tables") co_return List(*scramble, Text(arguments, "filter"));
    if (name == u"show_table") co_return Show(*scramble, text("name"));
    if (name == u"tick_table") co_return Tick(*scramble, text("table"), Flag(arguments, "ticked"));
    if (name == u"tick_suggested") co_return TickSuggested(*scramble);
    if (name == u"preview_table") {
        QCoro::Task<QString> previewing = PreviewAsync(scramble, text("name"));
        co_return co_await std::move(previewing);
    }
    if (name == u"scramble_database") {
        QCoro::Task<QString> scrambling = ScrambleAsync(scramble);
        co_return co_await std::move(scrambling);
    }
    if (name == u"select_table") co_return Select(*scramble, text("name"));
    co_return QStringLiteral("There is no action called ") + name + QStringLiteral(".");
}

bool ObscuronActions::IsBusy(ScrambleViewModel& scramble) {
    return scramble.isScrambling() || scramble.scrambleCommand()->isRunning();
}

ScrambleTableViewModel* ObscuronActions::Find(const ScrambleViewModel& scramble, const QString& name) {
    QString key = Tarvelin::Text::Trim(name);
    key.remove(u'[').remove(u']');
    for (ScrambleTableViewModel* row : scramble.Tables()) {
        const QString& full = row->Name();
        if (Tarvelin::Text::EqualsOrdinalIgnoreCase(full, key)) return row;
        if (full.size() > key.size() && full[full.size() - key.size() - 1] == u'.' &&
            Tarvelin::Text::EqualsOrdinalIgnoreCase(QStringView(full).right(key.size()), key)) {
            return row;
        }
    }
    return nullptr;
}

QString ObscuronActions::NotFound(const ScrambleViewModel& scramble, const QString& name) {
    return QStringLiteral("There is no table called ") + Tarvelin::Text::Trim(name) + QStringLiteral(" in ") +
           scramble.Scramble().Target.Database + QStringLiteral(". Use list_tables to see its tables.");
}

// --- The tools -------------------------------------------------------------------------------

QString ObscuronActions::PlanLine(const ScrambleViewModel& scramble) {
    QString line = QStringLiteral("Plan: ") + scramble.Summary().value_or(QStringLiteral("not planned yet"));
    if (scramble.Suggested()) line += u' ' + *scramble.Suggested();
    return line;
}

QString ObscuronActions::List(ScrambleViewModel& scramble, const std::optional<QString>& filter) {
    const QString wanted = Tarvelin::Text::Trim(filter.value_or(QString()));
    QStringList lines;
    for (const ScrambleTableViewModel* row : scramble.Tables()) {
        if (wanted.isEmpty() || Tarvelin::Text::ContainsOrdinal(Tarvelin::Text::ToUpperInvariant(row->Name()),
                                                                 Tarvelin::Text::ToUpperInvariant(wanted))) {
            lines << TableLine(*row);
        }
    }
    if (lines.isEmpty()) {
        if (!wanted.isEmpty()) return QStringLiteral("No table's name holds ") + wanted + QStringLiteral(".");
        return scramble.Scramble().Target.Database + QStringLiteral(" has no tables.");
    }
    lines.prepend(PlanLine(scramble));
    return Cut(lines.join(u'\n'));
}

QString ObscuronActions::Show(ScrambleViewModel& scramble, const QString& name) {
    ScrambleTableViewModel* row = Find(scramble, name);
    if (!row) return NotFound(scramble, name);
    QString description;
    if (const std::optional<QString> full = SchemaObjects::Find(*scramble.Schema(), row->Name())) {
        description = SchemaObjects::Describe(*scramble.Schema(), *full, 6000) + u'\n';
    }
    // Building the columns of a ticked table picks it, which a running scramble must not see.
    if (row->IsChecked() && row->Columns().empty() && scramble.SelectedTable() != row && !IsBusy(scramble)) {
        scramble.SetSelectedTable(row);
    }
    return Cut(TableLine(*row) + u'\n' + description + ColumnLines(*row));
}

QString ObscuronActions::Tick(ScrambleViewModel& scramble, const QString& name, std::optional<bool> ticked) {
    ScrambleTableViewModel* row = Find(scramble, name);
    if (!row) return NotFound(scramble, name);
    if (!ticked) return QStringLiteral("Not changed: say whether to tick the table or clear it.");
    if (IsBusy(scramble)) return kBusy;
    row->SetIsChecked(*ticked);
    if (!*ticked) {
        return QStringLiteral("Cleared ") + row->Name() + QStringLiteral(", so the scramble leaves it as it is. Plan: ") +
               Summary(scramble);
    }
    QString text = QStringLiteral("Ticked ") + row->Name() + QStringLiteral(": ") + TableLine(*row) +
                   QStringLiteral(". Plan: ") + Summary(scramble);
    if (!scramble.problems().isEmpty()) text += QStringLiteral(" Stops the scramble: ") + scramble.problems().join(u' ');
    return text;
}

QString ObscuronActions::TickSuggested(ScrambleViewModel& scramble) {
    if (IsBusy(scramble)) return kBusy;
    if (!scramble.tickSuggestedCommand()->canExecute()) {
        return QStringLiteral("Nothing to tick: every table that looks personal is ticked. Plan: ") + Summary(scramble);
    }
    QStringList names;
    if (scramble.Plan()) {
        for (const QString& table : scramble.Plan()->Suggested) names << table;
    }
    scramble.tickSuggestedCommand()->execute();
    return QStringLiteral("Ticked ") + names.join(QStringLiteral(", ")) + QStringLiteral(". Plan: ") + Summary(scramble);
}

QString ObscuronActions::Select(ScrambleViewModel& scramble, const QString& name) {
    ScrambleTableViewModel* row = Find(scramble, name);
    if (!row) return NotFound(scramble, name);
    if (IsBusy(scramble)) return kBusy;
    if (!row->IsShown()) scramble.setFilter(QString());
    scramble.SetSelectedTable(row);
    scramble.setDetailTab(0);
    return QStringLiteral("Picked ") + row->Name() + QStringLiteral(" in the list.");
}

QCoro::Task<QString> ObscuronActions::PreviewAsync(QPointer<ScrambleViewModel> scramble, QString name) {
    QPointer<ScrambleTableViewModel> row(Find(*scramble, name));
    if (!row) co_return NotFound(*scramble, name);
    if (IsBusy(*scramble)) co_return kBusy;
    const QString table = row->Name();
    scramble->SetSelectedTable(row);
    Tarvelin::Desktop::AsyncCommand* command = scramble->previewCommand();
    if (!command->canExecute()) {
        if (row->IsChecked()) {
            QString text = QStringLiteral("Not previewed: nothing changes in ") + table;
            if (row->SkippedWhy()) text += QStringLiteral(": ") + *row->SkippedWhy();
            co_return text + QStringLiteral(", or the scramble is busy.");
        }
        co_return QStringLiteral("Not previewed: ") + table +
            QStringLiteral(" is not ticked. Use tick_table to tick it first.");
    }
    const QPointer<ScramblePreviewViewModel> before(scramble->Preview());
    QCoro::Task<> previewing = command->ExecuteAsync();
    co_await std::move(previewing);
    // The view model may have been dropped while the rows were read.
    if (!scramble) co_return QStringLiteral("Not previewed: the user picked another scramble meanwhile.");
    if (scramble->Error()) co_return QStringLiteral("Not previewed: ") + *scramble->Error();
    ScramblePreviewViewModel* preview = scramble->Preview();
    if (scramble->LastPreview() == ViewModels::PreviewOutcome::Dropped) {
        co_return QStringLiteral("Not previewed: the table on show or the scramble's settings changed while the rows "
                                 "were read, so the preview was dropped. Preview it again to see it as it is now.");
    }
    if (scramble->LastPreview() == ViewModels::PreviewOutcome::Failed && scramble->Message()) {
        co_return QStringLiteral("Not previewed: ") + *scramble->Message();
    }
    if (!preview || preview == before) co_return QStringLiteral("Not previewed: no password was given.");
    co_return PreviewText(table, *preview);
}

QCoro::Task<QString> ObscuronActions::ScrambleAsync(QPointer<ScrambleViewModel> scramble) {
    Tarvelin::Desktop::AsyncCommand* command = scramble->scrambleCommand();
    if (!command->canExecute()) {
        if (!scramble->problems().isEmpty()) {
            co_return QStringLiteral("Not scrambled: ") + scramble->problems().join(u' ');
        }
        bool changes = false;
        if (scramble->Plan()) {
            for (const TablePlan& table : scramble->Plan()->Tables) changes = changes || !table.Changed().empty();
        }
        if (!changes) {
            co_return QStringLiteral("Not scrambled: no ticked table changes. Use tick_table to tick the tables first.");
        }
        co_return QStringLiteral("Not scrambled: the scramble is busy.");
    }
    QCoro::Task<ScrambleResult> scrambling = scramble->ExecuteScrambleAsync();
    const ScrambleResult result = co_await std::move(scrambling);
    if (!scramble) {
        co_return Started(result) ? QStringLiteral("The scramble ended while the user moved to another scramble; its "
                                                   "outcome is on the screen.")
                                  : QStringLiteral("The Scramble window was closed without scrambling.");
    }
    co_return ScrambleResultText(result);
}

bool ObscuronActions::Started(const ScrambleResult& result) {
    return result.Outcome != ScrambleOutcome::NotPlanned && result.Outcome != ScrambleOutcome::NotConfirmed;
}

QString ObscuronActions::ScrambleResultText(const ScrambleResult& result) {
    switch (result.Outcome) {
    case ScrambleOutcome::NotPlanned:
    case ScrambleOutcome::NotConfirmed:
        return QStringLiteral("The Scramble window was closed without scrambling.");
    case ScrambleOutcome::NoPassword:
        return QStringLiteral("Not scrambled: no password was given.");
    case ScrambleOutcome::Cancelled:
        return result.Text;
    case ScrambleOutcome::Failed:
        // Tables done before the failure stay scrambled, and a table whose commit went unanswered
        // may be: the model must not hear "not scrambled" then.
        return (result.Scrambled.empty() && !result.Uncertain ? QStringLiteral("Not scrambled: ")
                                                               : QStringLiteral("The scramble stopped: ")) +
               result.Text;
    case ScrambleOutcome::Done:
        // Scrambled: the outcome, and a failure of the reading after it on its own.
        if (result.ReadError) {
            return result.Text + QStringLiteral(" Reading the database again afterwards failed: ") + *result.ReadError;
        }
        return result.Text;
    }
    return result.Text;
}

// --- Lines for results and the context -------------------------------------------------------

QString ObscuronActions::TableLine(const ScrambleTableViewModel& row) {
    QString line = row.Name() + QStringLiteral(": ");
    line += row.Rows() ? Count(*row.Rows(), QStringLiteral("row"), QStringLiteral("rows")) + QStringLiteral(" now")
                       : QStringLiteral("rows now unknown");
    line += QStringLiteral(", ");
    if (row.IsChecked()) {
        const QString& changes = row.ChangesText();
        line += QStringLiteral("ticked, ") + (changes.isEmpty() ? QStringLiteral("not planned") : changes);
        if (!changes.isEmpty() && changes != u"nothing changes") line += QStringLiteral(" change");
    } else {
        line += row.LooksPersonal() ? QStringLiteral("not ticked, looks personal") : QStringLiteral("not ticked");
    }
    if (row.SkippedWhy()) {
        line += QStringLiteral("; left out: ") + *row.SkippedWhy();
    } else if (!row.Notes().isEmpty()) {
        line += QStringLiteral("; ") + row.Notes().mid(0, 3).join(QStringLiteral("; "));
    }
    return line;
}

QString ObscuronActions::ColumnLines(const ScrambleTableViewModel& row) {
    if (!row.IsChecked()) return row.Name() + QStringLiteral(" is not ticked, so the scramble leaves it as it is.");
    if (row.Columns().empty()) {
        QString text = row.Name() + QStringLiteral(" is ticked but not planned");
        if (row.SkippedWhy()) text += QStringLiteral(": ") + *row.SkippedWhy();
        return text + u'.';
    }
    QStringList lines{QStringLiteral("How the scramble changes ") + row.Name() + u':'};
    for (const ScrambleColumnViewModel* column : row.Columns()) {
        QString change;
        if (!column->CanChoose()) {
            change = QStringLiteral("Kept");
        } else if (column->SelectedRule() && column->SelectedRule()->Rule()) {
            change = column->SelectedRule()->Label() + QStringLiteral(" (chosen by the user)");
        } else if (!column->RuleChoices().empty()) {
            change = column->RuleChoices().front()->Label();
        }
        QString line = column->Name() + u' ' + column->TypeText() + QStringLiteral(": ") + change;
        if (!column->AutomaticSetting().isEmpty()) line += QStringLiteral(", ") + column->AutomaticSetting();
        lines << line + QStringLiteral("; ") + column->Why();
    }
    return lines.join(u'\n');
}

std::optional<QString> ObscuronActions::PlanLines(const ScrambleViewModel& scramble) {
    const std::vector<ScrambleTableViewModel*> tables = scramble.Tables();
    if (tables.empty()) {
        if (!scramble.Schema()) return std::nullopt;
        return QStringLiteral("The database has no tables.");
    }
    QStringList lines{PlanLine(scramble)};
    const std::size_t shown = std::min<std::size_t>(tables.size(), MaxPlanTables);
    for (std::size_t i = 0; i < shown; ++i) lines << TableLine(*tables[i]);
    if (tables.size() > shown) {
        lines << u'(' + QString::number(tables.size() - shown) +
                     QStringLiteral(" more tables are not listed; use list_tables with a filter)");
    }
    return lines.join(u'\n');
}

QString ObscuronActions::SettingsLines(const ScrambleViewModel& scramble) {
    const ScrambleOptions& options = scramble.Scramble().Options;
    QStringList lines{QStringLiteral("Seed ") +
                      (options.Seed ? QString::number(*options.Seed) : QStringLiteral("new each run")) +
                      QStringLiteral(", language ") + options.Locale + QStringLiteral(", ") +
                      Tarvelin::Text::FormatCount(options.BatchSize) +
                      QStringLiteral(" rows at a time, let triggers fire ") +
                      (options.FireTriggers ? QStringLiteral("on") : QStringLiteral("off")) + u'.'};
    for (const QString& problem : scramble.problems()) lines << QStringLiteral("Stops the scramble: ") + problem;
    return lines.join(u'\n');
}

std::optional<QString> ObscuronActions::PickedTable(const ScrambleViewModel& scramble) {
    const ScrambleTableViewModel* row = scramble.SelectedTable();
    if (!row || !scramble.Schema()) return std::nullopt;
    QString text;
    if (const std::optional<QString> full = SchemaObjects::Find(*scramble.Schema(), row->Name())) {
        QString described = SchemaObjects::Describe(*scramble.Schema(), *full, 6000);
        if (described.size() > 6000) described = described.left(6000) + CutNote();
        text = described + QStringLiteral("\r\n");
    }
    return Tarvelin::Text::Trim(text + ColumnLines(*row));
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
