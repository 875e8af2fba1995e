#pragma once

#include "sql/SqlSignIn.h"

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace Tarvelin::Sql {

// One database as the system names it: which server, which database, how to sign in, whether
// to trust the server's certificate and, for a SQL login, which user. Never a password. Texts
// are kept exactly as given; each consumer trims where it matters.
struct SqlTarget {
    QString Server;
    QString Database;
    SqlSignIn SignIn = SqlSignIn::Entra;
    bool TrustServerCertificate = false;
    std::optional<QString> UserName;

    // All five fields, texts compared ordinally and case-sensitively.
    bool operator==(const SqlTarget&) const = default;

    // "SqlTarget { Server = ..., Database = ..., SignIn = ..., TrustServerCertificate = ..., UserName = ... }"
    QString ToString() const;
};

std::size_t qHash(const SqlTarget& target, std::size_t seed = 0) noexcept;

}  // namespace Tarvelin::Sql

template <>
struct std::hash<Tarvelin::Sql::SqlTarget> {
    std::size_t operator()(const Tarvelin::Sql::SqlTarget& target) const noexcept { return qHash(target); }
};
