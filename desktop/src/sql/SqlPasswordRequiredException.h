#pragma once

#include "base/Error.h"

namespace Tarvelin::Sql {

// A SQL login has no usable password: none is known, or SQL Server refused the one it was given.
// The message names the user and the server, never the password.
class SqlPasswordRequiredException : public Error {
public:
    SqlPasswordRequiredException(QString server, QString userName, bool refused, std::exception_ptr inner = nullptr);

    const QString& Server() const noexcept { return server_; }
    const QString& UserName() const noexcept { return userName_; }
    bool Refused() const noexcept { return refused_; }
    QString TypeName() const override { return QStringLiteral("SqlPasswordRequiredException"); }

private:
    QString server_;
    QString userName_;
    bool refused_;
};

}  // namespace Tarvelin::Sql
