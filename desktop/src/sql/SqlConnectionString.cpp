#include "sql/SqlConnectionString.h"

#include "base/Text.h"

namespace Tarvelin::Sql {
namespace {

bool NeedsQuotes(const QString& value) {
    if (value.isEmpty()) return false;
    for (const QChar c : value) {
        if (c == u';' || c == u'=' || c == u'"' || c == u'\'' || Text::IsWhiteSpace(c) || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Quotes as the usual connection-string builders do: double quotes, else single quotes when
// the value holds a double quote but no single one, else double quotes with inner ones doubled.
QString Quote(const QString& value) {
    if (!NeedsQuotes(value)) return value;
    if (!value.contains(u'"')) return u'"' + value + u'"';
    if (!value.contains(u'\'')) return u'\'' + value + u'\'';
    QString doubled = value;
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QString Flag(bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace

QString SqlConnectionString::ToString() const {
    return QStringLiteral("Data Source=") + Quote(DataSource) + QStringLiteral(";Initial Catalog=") +
           Quote(InitialCatalog) + QStringLiteral(";Encrypt=") + Flag(Encrypt) +
           QStringLiteral(";Trust Server Certificate=") + Flag(TrustServerCertificate) +
           QStringLiteral(";Integrated Security=") + Flag(IntegratedSecurity) + QStringLiteral(";Application Name=") +
           Quote(ApplicationName) + QStringLiteral(";Connect Timeout=") + QString::number(ConnectTimeout);
}

}  // namespace Tarvelin::Sql
