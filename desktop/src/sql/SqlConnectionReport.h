#pragma once

#include <QString>

namespace Tarvelin::Sql {

// What a connection test found. Every field is text, empty when the server gave nothing.
struct SqlConnectionReport {
    QString Server;    // the target's server as stored
    QString Database;  // as the server names it, else the target's
    QString Login;     // the login the server sees
    QString ProductVersion;
    QString Edition;

    QString ToString() const;
    friend bool operator==(const SqlConnectionReport&, const SqlConnectionReport&) = default;
};

}  // namespace Tarvelin::Sql
