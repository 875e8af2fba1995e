#pragma once

#include "base/Error.h"

#include <QString>

#include <exception>
#include <optional>

namespace Tarvelin::Obscuron {

// A project file the reader refuses. The message names the file and, when known, the line and
// column (both counted from 1): "<path> line 3, column 7: <reason>".
class ObscuronProjectException : public Error {
public:
    ObscuronProjectException(const QString& path, QString reason, std::optional<int> line = std::nullopt,
                             std::optional<int> column = std::nullopt, std::exception_ptr cause = nullptr);

    const QString& Reason() const noexcept { return reason_; }
    std::optional<int> Line() const noexcept { return line_; }
    std::optional<int> Column() const noexcept { return column_; }
    QString TypeName() const override { return QStringLiteral("ObscuronProjectException"); }

    static QString Compose(const QString& path, const QString& reason, std::optional<int> line,
                           std::optional<int> column);

private:
    QString reason_;
    std::optional<int> line_;
    std::optional<int> column_;
};

// A project file that is not there.
TARVELIN_ERROR_KIND(ProjectFileNotFoundError, IoError)

}  // namespace Tarvelin::Obscuron
