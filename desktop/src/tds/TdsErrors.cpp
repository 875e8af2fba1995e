#include "tds/TdsErrors.h"

#include "base/ServerMessageValues.h"
#include "base/Text.h"

#include <QStringList>

namespace Tarvelin::Tds {
namespace {

// The forms in which a message of ours quotes a server's text: whole, or with its values cut,
// each without the blanks at its ends. A cut sentence leaves a blank at its end that the message
// does not quote, and replacing that too would glue the entry to the message's next sentence.
QStringList ShownForms(const QString& text) {
    QStringList forms{Text::Trim(text), Text::Trim(ServerMessageValues::Cut(text))};
    forms.removeDuplicates();
    return forms;
}

}  // namespace

QString SqlError::LogEntry(const SqlErrorInfo& error) {
    QString entry = QStringLiteral("SQL Server error ") + QString::number(error.Number) + QStringLiteral(", state ") +
                    QString::number(error.State) + QStringLiteral(", class ") + QString::number(error.Class);
    if (!error.Procedure.isEmpty()) entry += QStringLiteral(", procedure ") + error.Procedure;
    entry += QStringLiteral(", line ") + QString::number(error.LineNumber) + QStringLiteral(": ");
    const std::optional<QString> text = ServerMessageValues::Loggable(error.Number, error.Message);
    if (text) return entry + *text;
    return entry + QStringLiteral("its text is withheld (") + QString::number(error.Message.size()) +
           QStringLiteral(" characters).");
}

QList<Error::LogText> SqlError::Withheld() const {
    QList<LogText> texts;
    if (errors_.isEmpty()) return texts;
    QStringList entries;
    for (const SqlErrorInfo& error : errors_) {
        const QString logged = LogEntry(error);
        entries << logged;
        for (const QString& shown : ShownForms(error.Message)) texts.append({shown, logged});
    }
    const QString all = entries.join(u' ');
    for (const QString& shown : ShownForms(Message())) texts.append({shown, all});
    return texts;
}

}  // namespace Tarvelin::Tds
