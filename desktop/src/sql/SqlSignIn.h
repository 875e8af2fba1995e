#pragma once

#include <QString>

namespace Tarvelin::Sql {

// How a target signs in to SQL Server. The numbers are fixed: saved files may hold them.
enum class SqlSignIn : int {
    Entra = 0,     // the user's own Entra account, through an access-token callback
    Windows = 1,   // integrated security of the user running the application
    SqlLogin = 2,  // a SQL Server login: user name from the target, password from SqlPasswords
};

// The member name ("Entra", "Windows", "SqlLogin"); the number for any other value.
QString ToString(SqlSignIn signIn);

}  // namespace Tarvelin::Sql
