/*
 * Forms the support address, the web site and the support mail link from two macros of the build;
 * the compile stops when either is missing.
 */
#include "core/TarvelinLinks.h"

#include "base/Text.h"

#include <QByteArray>

#ifndef TARVELIN_SUPPORT_ADDRESS
#error "TARVELIN_SUPPORT_ADDRESS must be set by the build"
#endif

#ifndef TARVELIN_WEBSITE
#error "TARVELIN_WEBSITE must be set by the build"
#endif

namespace Tarvelin::Core {

QString TarvelinLinks::SupportAddress() { return QStringLiteral(TARVELIN_SUPPORT_ADDRESS); }

QString TarvelinLinks::Website() { return QStringLiteral(TARVELIN_WEBSITE); }

QString TarvelinLinks::SupportMail(const QString& subject) {
    QString link = QStringLiteral("mailto:") + SupportAddress();
    // A blank subject adds no "?subject=" part.
    if (Text::IsNullOrWhiteSpace(subject)) return link;
    // Everything but A-Z, a-z, 0-9 and - . _ ~ is escaped, with upper-case hex digits.
    const QByteArray encoded = Text::Trim(subject).toUtf8().toPercentEncoding();
    // Percent-encoded bytes are plain ASCII, so Latin-1 loses nothing: "A b" gives
    // "?subject=A%20b".
    return link + QStringLiteral("?subject=") + QString::fromLatin1(encoded);
}

}  // namespace Tarvelin::Core
