#pragma once

#include "base/Error.h"

#include <QString>

#include <utility>
#include <vector>

namespace Tarvelin::Obscuron {

// The scrambling engine's failure: one or more complete sentences for the user, and, when a
// scramble stopped part-way, the tables it had already scrambled (committed, so they stay
// scrambled), in the order scrambled, so callers need not read that from the sentences.
class ObscuronException : public Error {
public:
    explicit ObscuronException(QString message, std::vector<QString> scrambled = {})
        : Error(std::move(message)), scrambled_(std::move(scrambled)) {}
    QString TypeName() const override { return QStringLiteral("ObscuronException"); }

    // schema.name of each table committed before the failure; empty when none was.
    const std::vector<QString>& Scrambled() const noexcept { return scrambled_; }

private:
    std::vector<QString> scrambled_;
};

}  // namespace Tarvelin::Obscuron
