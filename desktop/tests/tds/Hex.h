#pragma once

#include <QByteArray>
#include <QString>

// Bytes from "12 01 00 2F ..." as the protocol examples print them.
inline QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
inline QString ToHex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

#include <ostream>

// Readable QString output in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
