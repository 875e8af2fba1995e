#pragma once

#include "assistant/AssistantRecords.h"
#include "assistant-views/AssistantActions.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace Tarvelin::Assistant::Providers {
class ProviderJsonValue;
}
namespace Tarvelin::Obscuron::Desktop::Services {
class ObscuronServices;
}

namespace Tarvelin::Obscuron::Desktop::ViewModels {

class MainViewModel;
class ScramblePreviewViewModel;
class ScrambleTableViewModel;
class ScrambleViewModel;
struct ScrambleResult;

// The application's tools for the assistant: they act on the scramble on show through the same
// properties and commands as the user's clicks, so the screen follows what the assistant does,
// and answer the model in plain text. No result ever holds a value of the user's data: the
// preview tells the model what changes, never the rows. Also the context lines the main view
// model tells the assistant before every request. UI thread only.
class ObscuronActions {
public:
    using Json = Assistant::Providers::ProviderJsonValue;

    // One tool: what the model is told of it, and the work a call starts. Start reads the
    // arguments before it returns, so the task never refers to them.
    struct Tool {
        Assistant::AssistantAction Action;
        QCoro::Task<QString> (*Start)(QPointer<ScrambleViewModel> scramble, const Json& arguments);
    };
    // The seven tools, in the order they are offered; made once. A new tool is one entry of this
    // table (ObscuronActions.cpp), its work below (ObscuronActionsTools.cpp), and its tests.
    static const std::vector<Tool>& Tools();
    // The tool of that exact name; none for another.
    static const Tool* FindTool(const QString& name);
    // What the model is offered of the tools, in their order; made once.
    static const Assistant::SharedList<Assistant::AssistantAction>& Offered();
    // The tools and their runner for one main view model; the runner looks up the scramble on
    // show afresh for every call and ignores the question's stop token (stopping a question does
    // not stop a preview or a scramble a tool started). The services are not needed.
    static Assistant::AssistantActions Create(MainViewModel& main, Services::ObscuronServices& services);

    // Runs one call on the scramble on show. Arguments that are not JSON make the call fail
    // (ProviderJsonError); blank ones count as an empty object.
    static QCoro::Task<QString> RunAsync(QPointer<MainViewModel> main, Assistant::AssistantCall call);

    // The tools, one per name.
    static QString List(ScrambleViewModel& scramble, const std::optional<QString>& filter);
    static QString Show(ScrambleViewModel& scramble, const QString& name);
    static QString Tick(ScrambleViewModel& scramble, const QString& name, std::optional<bool> ticked);
    static QString TickSuggested(ScrambleViewModel& scramble);
    static QCoro::Task<QString> PreviewAsync(QPointer<ScrambleViewModel> scramble, QString name);
    static QCoro::Task<QString> ScrambleAsync(QPointer<ScrambleViewModel> scramble);
    static QString Select(ScrambleViewModel& scramble, const QString& name);

    // The first row whose name is the given one, or ends with "." and it (brackets and blanks
    // dropped, any case); none when nothing matches.
    static ScrambleTableViewModel* Find(const ScrambleViewModel& scramble, const QString& name);
    static QString NotFound(const ScrambleViewModel& scramble, const QString& name);
    // A scramble runs, or its confirmation is open: the tools that change the screen wait.
    static bool IsBusy(ScrambleViewModel& scramble);

    // A string member, trimmed; none when missing, blank or of another kind.
    static std::optional<QString> Text(const Json& object, std::string_view member);
    // JSON true or false, or a string holding "true" or "false" (any case, blanks around).
    static std::optional<bool> Flag(const Json& object, std::string_view member);
    // "1,234 rows": invariant grouping whatever the user's culture, the singular only for 1.
    static QString Count(std::int64_t number, const QString& one, const QString& many);
    // Results over 16,384 characters keep their head and say they were cut.
    static QString Cut(const QString& text);
    // "\n(cut here, as it was too long)".
    static const QString& CutNote();

    // The context lines: one table, its columns, the plan with the first 150 tables, the
    // settings, and the picked table with its schema facts.
    static QString TableLine(const ScrambleTableViewModel& row);
    static QString ColumnLines(const ScrambleTableViewModel& row);
    static std::optional<QString> PlanLines(const ScrambleViewModel& scramble);
    static QString SettingsLines(const ScrambleViewModel& scramble);
    static std::optional<QString> PickedTable(const ScrambleViewModel& scramble);

    static constexpr int MaxResult = 16384;
    static constexpr int MaxPlanTables = 150;

    // The preview on show told without a single value: the rows read, the key and changing
    // columns, per changing column how many shown rows change, stay or become NULL, the notes.
    static QString PreviewText(const QString& name, const ScramblePreviewViewModel& preview);
    // How a scramble command ended, told to the model: "The scramble stopped: " before the
    // failure when the result names tables already scrambled or a table whose commit went
    // unanswered, "Not scrambled: " when it names neither.
    // A failure that SQL Server reported is told by its number, what it means and what the user
    // can do, never in the server's words, which may quote row values; the screen shows those.
    // A backup made before the failure is named, as the app's own sentence on the screen does.
    static QString ScrambleResultText(const ScrambleResult& result, const std::exception_ptr& failure = nullptr);
    // The server's error behind a failure, found through the failures inside it: its number and
    // the table being scrambled; none when SQL Server did not report it.
    struct ServerFailure {
        std::int32_t Number = 0;
        std::optional<QString> Table;
        friend bool operator==(const ServerFailure&, const ServerFailure&) = default;
    };
    static std::optional<ServerFailure> FindServerFailure(const std::exception_ptr& failure);
    // "SQL Server error 2627 (...)" and what the user can do about it, closed by where the full
    // message is. Knows the numbers a scramble meets; any other number is told without meaning.
    static QString ServerFailureText(std::int32_t number);
    // The command's error for the model: the app's own sentence as it stands, or, when SQL Server
    // reported the failure, its ServerFailureText.
    static QString ErrorForModel(const ScrambleViewModel& scramble);
    // Whether the run got past the confirmation.
    static bool Started(const ScrambleResult& result);

private:
    static QString PlanLine(const ScrambleViewModel& scramble);
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
