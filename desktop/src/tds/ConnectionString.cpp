/*
 * Turns connection-string text into settings and back, and splits a data source into host, port
 * and instance. ConnectionString::Parse only finds the keyword and value boundaries; it passes
 * each pair to Set, which alone knows the keywords and their synonyms. ToString goes the other
 * way, with Quote wrapping values so that Parse finds the same boundaries again. The data source
 * stays plain text in the settings, and DataSource::Parse takes it apart in a separate call. Input
 * that is not understood throws instead of being skipped.
 */
#include "tds/ConnectionString.h"

#include "base/Error.h"

#include <QStringList>

namespace Tarvelin::Tds {

namespace {

// simplified() turns tabs and runs of blanks into single spaces, so removing the space character
// then drops all white space: "Data  Source" and "datasource" both give "datasource". Underscores
// stay, so "trusted_connection" is matched with its own.
QString Canonical(const QString& keyword) {
    QString k = keyword.simplified().toLower();
    k.remove(QLatin1Char(' '));
    return k;
}

// Accepts "sspi" as true for whichever keyword is being read, as the keyword serves only the error
// text. Numbers such as "1" are refused.
bool ParseBool(const QString& keyword, const QString& value) {
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("sspi")) return true;
    if (v == QLatin1String("false") || v == QLatin1String("no")) return false;
    // Both texts go into one arg() call, so a "%2" typed inside the value is not replaced by the
    // keyword.
    throw ArgumentError(QStringLiteral("The value \"%1\" of %2 is not true or false.").arg(value, keyword));
}

// Quotes only where Parse would otherwise cut or trim the value: a;b becomes "a;b", and a"b'c
// becomes 'a"b''c'.
QString Quote(const QString& value) {
    const bool needs = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('\'')) ||
                       value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('=')) ||
                       value != value.trimmed();
    if (!needs) return value;
    // Without a double quote inside, nothing needs doubling: Parse looks only for the quote that
    // opened the value, so single quotes may stand as they are.
    if (!value.contains(QLatin1Char('"'))) return QLatin1Char('"') + value + QLatin1Char('"');
    QString escaped = value;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

}  // namespace

// Peels the text from the outside in: protocol prefix, port, instance, then the host that is left.
// "tcp:db1\SALES,1450" gives port 1450, instance SALES and host db1. The port must go before the
// instance is cut off, or it would end up in the instance name.
DataSource DataSource::Parse(const QString& text) {
    QString s = text.trimmed();
    const int colon = s.indexOf(QLatin1Char(':'));
    // Other text before a colon stays part of the host, so an IPv6 address such as "fe80::1"
    // passes through whole.
    if (colon > 0) {
        const QString prefix = s.left(colon).toLower();
        if (prefix == QLatin1String("tcp")) s = s.mid(colon + 1).trimmed();
        else if (prefix == QLatin1String("np") || prefix == QLatin1String("lpc") || prefix == QLatin1String("admin"))
            throw NotSupportedError(QStringLiteral("Only TCP connections are supported, not \"%1:\".").arg(s.left(colon)));
    }
    DataSource d;
    const int comma = s.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) {
        bool ok = false;
        const uint port = s.mid(comma + 1).trimmed().toUInt(&ok);
        // The range is checked before the cast to 16 bits, where 65536 would turn into 0. A comma
        // with nothing behind it fails the conversion and is refused too.
        if (!ok || port == 0 || port > 65535)
            throw ArgumentError(QStringLiteral("The port in the data source \"%1\" is not valid.").arg(text));
        d.Port = static_cast<uint16_t>(port);
        s = s.left(comma).trimmed();
    }
    const int slash = s.indexOf(QLatin1Char('\\'));
    if (slash >= 0) {
        d.Instance = s.mid(slash + 1).trimmed();
        s = s.left(slash).trimmed();
    }
    // Compared only after port and instance are gone, so ".\DEV" also becomes localhost, with
    // instance DEV.
    if (s == QLatin1String(".") || s.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        s = QStringLiteral("localhost");
    if (s.isEmpty()) throw ArgumentError(QStringLiteral("The data source names no server."));
    d.Host = s;
    return d;
}

// A repeated keyword or a synonym overwrites the earlier value: "Server=a;Address=b" leaves b.
// When a value is refused, the field keeps what it had.
void ConnectionString::Set(const QString& keyword, const QString& value) {
    const QString k = Canonical(keyword);
    if (k == QLatin1String("datasource") || k == QLatin1String("server") || k == QLatin1String("address") ||
        k == QLatin1String("addr") || k == QLatin1String("networkaddress")) {
        DataSource = value.trimmed();
    } else if (k == QLatin1String("initialcatalog") || k == QLatin1String("database")) {
        InitialCatalog = value.trimmed();
    } else if (k == QLatin1String("encrypt")) {
        const QString v = value.trimmed().toLower();
        if (v == QLatin1String("mandatory")) Encrypt = true;
        else if (v == QLatin1String("optional")) Encrypt = false;
        else if (v == QLatin1String("strict"))
            throw NotSupportedError(QStringLiteral("Strict encryption is not supported; use Encrypt=True."));
        else Encrypt = ParseBool(keyword, value);
    } else if (k == QLatin1String("trustservercertificate")) {
        TrustServerCertificate = ParseBool(keyword, value);
    } else if (k == QLatin1String("integratedsecurity") || k == QLatin1String("trusted_connection")) {
        IntegratedSecurity = ParseBool(keyword, value);
    } else if (k == QLatin1String("applicationname") || k == QLatin1String("app")) {
        ApplicationName = value.trimmed();
    } else if (k == QLatin1String("connecttimeout") || k == QLatin1String("connectiontimeout") ||
               k == QLatin1String("timeout")) {
        bool ok = false;
        const int seconds = value.trimmed().toInt(&ok);
        // Zero passes because it means no limit; a negative number has no meaning here.
        if (!ok || seconds < 0)
            throw ArgumentError(QStringLiteral("The value \"%1\" of %2 is not a number of seconds.").arg(value, keyword));
        ConnectTimeoutSeconds = seconds;
    } else if (k == QLatin1String("userid") || k == QLatin1String("uid") || k == QLatin1String("user") ||
               k == QLatin1String("password") || k == QLatin1String("pwd")) {
        // The message leaves out the value, so the error does not repeat a password.
        throw ArgumentError(QStringLiteral("A connection string does not carry a user name or password; pass a SQL-login credential instead."));
    } else {
        throw ArgumentError(QStringLiteral("The connection-string keyword \"%1\" is not supported.").arg(keyword.trimmed()));
    }
}

// Settings that the text does not name keep their defaults, so an empty text gives a default
// ConnectionString.
ConnectionString ConnectionString::Parse(const QString& text) {
    ConnectionString cs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && (text[i].isSpace() || text[i] == QLatin1Char(';'))) ++i;
        if (i >= n) break;
        // Keyword up to '=', where "==" stands for a literal '='.
        QString keyword;
        while (i < n) {
            if (text[i] == QLatin1Char('=')) {
                // The doubled sign has to be tested before a single one ends the keyword. It also
                // means that "Server==x" reads as the keyword "Server=x" without a value, and
                // throws.
                if (i + 1 < n && text[i + 1] == QLatin1Char('=')) {
                    keyword += QLatin1Char('=');
                    i += 2;
                    continue;
                }
                break;
            }
            // A semicolon does not end a keyword: "Encrypt;Server=a" yields the keyword
            // "Encrypt;Server", which Set refuses.
            keyword += text[i++];
        }
        if (i >= n) throw ArgumentError(QStringLiteral("The connection-string part \"%1\" has no value.").arg(keyword.trimmed()));
        ++i;  // '='
        while (i < n && text[i].isSpace()) ++i;
        QString value;
        // A quote counts only as the first character of the value; in a'b it is ordinary text.
        if (i < n && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\''))) {
            const QChar quote = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
                    // Looks one character ahead, since a doubled quote is content and not the end:
                    // 'it''s' gives it's.
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed) throw ArgumentError(QStringLiteral("A quoted connection-string value is not closed."));
            while (i < n && text[i].isSpace()) ++i;
            // The semicolon itself is left for the next pass, which skips separators.
            if (i < n && text[i] != QLatin1Char(';'))
                throw ArgumentError(QStringLiteral("Unexpected text after the quoted value of %1.").arg(keyword.trimmed()));
        } else {
            while (i < n && text[i] != QLatin1Char(';')) value += text[i++];
            // An unquoted value runs to the next semicolon, so it may contain '=' and may be
            // empty.
            value = value.trimmed();
        }
        if (keyword.trimmed().isEmpty()) throw ArgumentError(QStringLiteral("A connection-string part has no keyword."));
        cs.Set(keyword, value);
    }
    return cs;
}

// Writes defaults too, so the text does not depend on them when it is read back; only an empty
// application name is left out.
QString ConnectionString::ToString() const {
    auto flag = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    QStringList parts;
    parts << QStringLiteral("Data Source=") + Quote(DataSource);
    parts << QStringLiteral("Initial Catalog=") + Quote(InitialCatalog);
    parts << QStringLiteral("Encrypt=") + flag(Encrypt);
    parts << QStringLiteral("Trust Server Certificate=") + flag(TrustServerCertificate);
    parts << QStringLiteral("Integrated Security=") + flag(IntegratedSecurity);
    if (!ApplicationName.isEmpty()) parts << QStringLiteral("Application Name=") + Quote(ApplicationName);
    parts << QStringLiteral("Connect Timeout=") + QString::number(ConnectTimeoutSeconds);
    return parts.join(QLatin1Char(';'));
}

}  // namespace Tarvelin::Tds
