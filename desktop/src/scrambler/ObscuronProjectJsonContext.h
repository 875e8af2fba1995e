#pragma once

#include "base/Error.h"
#include "scrambler/ObscuronProjectFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

namespace Tarvelin::Obscuron {

// A project file's JSON that does not read: bad syntax, or a value of the wrong type for its
// member. Line and byte are zero-based, the byte counted in UTF-8 within the line.
class ObscuronProjectJsonError : public FormatError {
public:
    ObscuronProjectJsonError(QString message, std::optional<QString> path, std::size_t line, std::size_t byteInLine)
        : FormatError(std::move(message)), path_(std::move(path)), line_(line), byteInLine_(byteInLine) {}

    // "$.target.server", "$.tables['dbo.Person']"; none before the document's first value.
    const std::optional<QString>& Path() const noexcept { return path_; }
    std::size_t LineNumber() const noexcept { return line_; }
    std::size_t BytePositionInLine() const noexcept { return byteInLine_; }
    QString TypeName() const override { return QStringLiteral("ObscuronProjectJsonError"); }

private:
    std::optional<QString> path_;
    std::size_t line_;
    std::size_t byteInLine_;
};

// The fixed mapping between project-file JSON and its shapes. Reading takes member names in any
// case, comments of both kinds and trailing commas, ignores unknown members, and wants integers
// as plain JSON integers and flags as true or false. Writing indents by two blanks, ends lines
// with CR LF, leaves absent members out and escapes only what JSON requires.
class ObscuronProjectJsonContext {
public:
    // The document as a file shape; none for the JSON literal null. Throws ObscuronProjectJsonError.
    static std::optional<ObscuronProjectFile> Read(const QByteArray& utf8);
    // The JSON text, without a line end after the closing brace.
    static QString Write(const ObscuronProjectFile& file);
};

}  // namespace Tarvelin::Obscuron
