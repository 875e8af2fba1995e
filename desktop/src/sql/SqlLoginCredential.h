#pragma once

#include <QString>

namespace Tarvelin::Sql {

// The user name and password of a SQL login, handed to the connection apart from its
// connection string. It has no text form, so the password cannot end up in a log or a message.
class SqlLoginCredential {
public:
    SqlLoginCredential(QString userName, QString password)
        : userName_(std::move(userName)), password_(std::move(password)) {}

    const QString& UserName() const noexcept { return userName_; }
    const QString& Password() const noexcept { return password_; }

private:
    QString userName_;
    QString password_;
};

}  // namespace Tarvelin::Sql
