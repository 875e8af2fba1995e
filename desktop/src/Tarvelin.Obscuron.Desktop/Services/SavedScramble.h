#pragma once

#include "scrambler/ObscuronProject.h"
#include "scrambler/ScrambleOptions.h"
#include "sql/SqlTarget.h"

#include <QString>

namespace Tarvelin::Obscuron::Desktop::Services {

// One database of the application's list with the user's choices for it. A new one gets the
// default options.
struct SavedScramble {
    Sql::SqlTarget Target;
    ScrambleOptions Options;

    SavedScramble() = default;
    explicit SavedScramble(Sql::SqlTarget target) : Target(std::move(target)) {}
    SavedScramble(Sql::SqlTarget target, ScrambleOptions options)
        : Target(std::move(target)), Options(std::move(options)) {}

    // The target's database name; never stored.
    const QString& Name() const { return Target.Database; }

    // "SavedScramble { Target = SqlTarget { ... }, Options = ScrambleOptions { ... }, Name = ... }"
    QString ToString() const;
    // Over the target and the options (whose table map compares by identity).
    friend bool operator==(const SavedScramble&, const SavedScramble&) = default;

    // The project's target with the project's options, as they are.
    static SavedScramble FromProject(const ObscuronProject& project);

    // The options cleaned for use: a blank locale becomes "en", a batch size below 1 becomes 5000;
    // seed, triggers and the (already case-insensitive) table and column maps stay.
    static ScrambleOptions IgnoringCase(const ScrambleOptions& options);
};

}  // namespace Tarvelin::Obscuron::Desktop::Services
