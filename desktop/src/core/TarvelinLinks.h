#pragma once

#include <QString>

namespace Tarvelin::Core {

class TarvelinLinks {
public:
    // "mailto:" and the support address; with a subject that is not blank, "?subject=" and the
    // trimmed subject percent-encoded as UTF-8.
    static QString SupportMail(const QString& subject = QString());

    // The support e-mail address (a value of the build).
    static QString SupportAddress();

    // The maker's web site (a value of the build).
    static QString Website();
};

}  // namespace Tarvelin::Core
