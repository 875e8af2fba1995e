/*
 * Turns failures into short texts for the screen and shortens typed text that a message repeats.
 * The pointer overload of Short() unpacks the exception and passes it to the other one, which logs
 * the failure before choosing its text. Echo() and WithEcho() work on strings alone and log
 * nothing.
 */
#include "desktop-shell/ErrorText.h"

#include "base/Error.h"
#include "base/Text.h"
#include "core/Diagnostics/DiagnosticLog.h"
#include "core/Http/HttpClient.h"

#include <typeinfo>

namespace Tarvelin::Desktop {
namespace {

const QString kFirewallCode = QStringLiteral("ForbiddenByFirewall");
const QString kClientAddress = QStringLiteral("Client address:");

QString AzureFailureText(const QString& message) {
    QStringList lines = message.split(u'\n');
    for (QString& line : lines) line = Text::Trim(line);
    if (message.contains(kFirewallCode)) {
        for (const QString& line : lines) {
            if (!line.startsWith(kClientAddress)) continue;
            const QString address = Text::Trim(line.mid(kClientAddress.size()));
            return QStringLiteral("The Azure service's firewall blocks your address ") + address +
                   QStringLiteral(
                       ". Add it to the service's allowed addresses in the Azure portal, or use an "
                       "allowed network.");
        }
        return QStringLiteral(
            "The Azure service's firewall blocks your network. Add your address to the service's "
            "allowed addresses in the Azure portal, or use an allowed network.");
    }
    // split() gives at least one item even for an empty message, so there is a first line to take.
    return lines.constFirst();
}

}  // namespace

QString ErrorText::Short(const std::exception& error) {
    Core::Diagnostics::DiagnosticLog::Error(QStringLiteral("Screen"), QStringLiteral("What the screen shows"), error);
    const QString message = MessageOf(error);
    // Only the failure status of an Azure service counts, not the kinds made from it.
    if (typeid(error) == typeid(Core::Http::HttpRequestError) &&
        static_cast<const Core::Http::HttpRequestError&>(error).StatusCode()) {
        return AzureFailureText(message);
    }
    return message;
}

QString ErrorText::Short(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return Short(e);
    } catch (...) {
    }
    // Reached for a null pointer and for a thrown type not derived from std::exception; neither is
    // logged.
    return QStringLiteral("Something went wrong that the program did not expect.");
}

bool ErrorText::IsCancellation(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const OperationCancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString ErrorText::Echo(const QString& typed) {
    QString text = typed;
    // CR LF goes first so that it becomes one blank, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    if (text.size() <= kEchoLength) return text;
    // The three dots count towards the limit: the cut is asked for at 77, and 77 + 3 gives 80.
    return text.left(Text::CutBefore(text, kEchoLength - 3)) + QStringLiteral("...");
}

QString ErrorText::WithEcho(const QString& message, const QString& typed) {
    // The length is compared before line breaks are folded: 79 characters and a CR LF make 81 and
    // go on, yet Echo() folds them to 80 and adds no dots.
    if (typed.size() <= kEchoLength) return message;
    QString text = message;
    return text.replace(typed, Echo(typed));
}

}  // namespace Tarvelin::Desktop
