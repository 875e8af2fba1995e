/*
 * Tells whether an error, or one nested inside it, concerns a certificate, by type or by message
 * text. The reference overload tests the outer error and passes its inner one to the pointer
 * overload, which walks the rest.
 */
#include "sql/SqlErrors.h"

#include "base/Error.h"
#include "base/Text.h"
#include "tds/TdsErrors.h"

namespace Tarvelin::Sql {
namespace {

bool IsOne(const std::exception& e) {
    if (dynamic_cast<const Tds::CertificateError*>(&e)) return true;
    // Ordinal ignoring case: each code unit upper-cased, as the rest of the system compares.
    return Text::ToUpperInvariant(MessageOf(e)).contains(QStringLiteral("CERTIFICATE"));
}

}  // namespace

bool SqlErrors::IsCertificateProblem(const std::exception& error) {
    if (IsOne(error)) return true;
    return IsCertificateProblem(InnerOf(error));
}

bool SqlErrors::IsCertificateProblem(const std::exception_ptr& error) {
    std::exception_ptr current = error;
    while (current) {
        try {
            // Rethrowing is how the object behind an exception_ptr is reached.
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            if (IsOne(e)) return true;
            current = InnerOf(e);
        } catch (...) {
            return false;
        }
    }
    return false;
}

}  // namespace Tarvelin::Sql
