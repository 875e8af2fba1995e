#pragma once

#include "sql/SqlConnectionString.h"
#include "sql/SqlLoginCredential.h"
#include "sql/SqlPasswords.h"
#include "sql/SqlTarget.h"

#include <QString>

namespace Tarvelin::Sql {

class SqlService {
public:
    // The connection settings of a target: trimmed server and database, TLS always on, integrated
    // security only for Windows sign-in, "Tarvelin" as application name, 60 s to connect. Never a
    // user name or password. Throws ArgumentError for a blank server (checked first) or database.
    static SqlConnectionString BuildConnectionString(const SqlTarget& target);

    // The trimmed user name and the password the password memory knows for the target. Throws
    // ArgumentError without a user name, SqlPasswordRequiredException without a password.
    static SqlLoginCredential CreateLoginCredential(const SqlTarget& target, SqlPasswords& passwords);

    // "<database> on <server> with <sign-in>[, trusting its certificate]", as stored; no user name.
    static QString Describe(const SqlTarget& target);
};

}  // namespace Tarvelin::Sql
