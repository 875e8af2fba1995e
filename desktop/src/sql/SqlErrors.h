#pragma once

#include <exception>

namespace Tarvelin::Sql {

class SqlErrors {
public:
    // Whether a failure to connect came from the server's certificate: the failure or one of its
    // inner failures is a TLS certificate rejection or mentions "certificate" in any case.
    static bool IsCertificateProblem(const std::exception_ptr& error);
    static bool IsCertificateProblem(const std::exception& error);
};

}  // namespace Tarvelin::Sql
