#pragma once

#include "Tarvelin.Obscuron.Desktop/Services/ScrambleDefaults.h"
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleList.h"
#include "scrambler/ScrambleOptions.h"
#include "sql/SqlTarget.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Tarvelin::Obscuron::Desktop::Services {

// One entry of the file as read; a missing or null target or options is none.
struct ScrambleFileEntry {
    std::optional<Sql::SqlTarget> Target;
    std::optional<ScrambleOptions> Options;
};

// What a readable file holds. A value that does not fit the mapping costs only the entry (or the
// window choices) that holds it, and is told in Faults; everything else is kept.
struct ScrambleFileContent {
    // none: the member is missing or null (or is no array); a null entry is none.
    std::optional<std::vector<std::optional<ScrambleFileEntry>>> Scrambles;
    // none: missing or null (or it did not fit).
    std::optional<ScrambleDefaults> Scramble;
    // One sentence for each value that did not fit, naming where it stood ("$.scrambles[1].options.seed").
    QStringList Faults;
};

// The fixed mapping of obscuron-desktop.json. Reading wants member names exactly as written
// (camelCase), ignores unknown members, takes a missing member as its empty value (none, false, 0,
// Entra, Keep), enumerations by member name in any case or by member number, numbers only as plain
// JSON integers in the 32-bit range, and nothing but standard JSON (no comments, no trailing
// commas). Writing follows IndentedJsonWriter, members in their fixed order, absent values left out.
class ScrambleStoreJsonContext {
public:
    // The file's content. A leading byte-order mark is accepted. Throws FormatError when the text
    // is not JSON in UTF-8, or its root is neither an object nor null (JSON null gives no content).
    static ScrambleFileContent Read(const QByteArray& utf8);
    // The file's text, without a line end after the closing brace.
    static QString Write(const ScrambleList& list);
};

}  // namespace Tarvelin::Obscuron::Desktop::Services
