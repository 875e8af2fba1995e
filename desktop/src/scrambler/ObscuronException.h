#pragma once

#include "base/Error.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace Tarvelin::Obscuron {

// The scrambling engine's failure: one or more complete sentences for the user, and, when a
// scramble stopped part-way, the tables it had already scrambled (committed, so they stay
// scrambled), in the order scrambled, and the table whose commit went unanswered, so callers
// need not read either from the sentences.
class ObscuronException : public Error {
public:
    // `inner` is the failure behind it, such as the server's error, kept so that callers can
    // tell its number without reading its words.
    explicit ObscuronException(QString message, std::vector<QString> scrambled = {},
                               std::optional<QString> uncertain = std::nullopt,
                               std::optional<QString> failed = std::nullopt, std::exception_ptr inner = nullptr)
        : Error(std::move(message), std::move(inner)),
          scrambled_(std::move(scrambled)),
          uncertain_(std::move(uncertain)),
          failed_(std::move(failed)) {}
    QString TypeName() const override { return QStringLiteral("ObscuronException"); }

    // schema.name of each table committed before the failure; empty when none was.
    const std::vector<QString>& Scrambled() const noexcept { return scrambled_; }
    // schema.name of the table whose commit was sent but never answered, so it may or may not
    // have been scrambled; none when no commit was lost.
    const std::optional<QString>& Uncertain() const noexcept { return uncertain_; }

    // schema.name of the table whose scramble failed; none when the failure came before any table.
    const std::optional<QString>& Failed() const noexcept { return failed_; }

private:
    std::vector<QString> scrambled_;
    std::optional<QString> uncertain_;
    std::optional<QString> failed_;
};

}  // namespace Tarvelin::Obscuron
