/*
 * Converts a project into a list entry, repairs options that came from a file, and renders an
 * entry as text. FromProject copies the options untouched; only IgnoringCase repairs them.
 */
#include "Tarvelin.Obscuron.Desktop/Services/SavedScramble.h"

#include "base/RecordText.h"
#include "base/Text.h"

namespace Tarvelin::Obscuron::Desktop::Services {

QString SavedScramble::ToString() const {
    return RecordText(u"SavedScramble")
        .Field(u"Target", Target.ToString())
        .Field(u"Options", Options.ToString())
        .Field(u"Name", Name())
        .Done();
}

SavedScramble SavedScramble::FromProject(const ObscuronProject& project) {
    return SavedScramble(project.Target, project.Options);
}

ScrambleOptions SavedScramble::IgnoringCase(const ScrambleOptions& options) {
    ScrambleOptions cleaned = options;
    // A null map becomes an empty one, so later code can dereference Tables unchecked.
    if (!cleaned.Tables) cleaned.Tables = std::make_shared<const ScrambleOptions::TableMap>();
    if (Text::IsNullOrWhiteSpace(cleaned.Locale)) cleaned.Locale = QStringLiteral("en");
    // Also catches the 0 the file reader uses for a missing batchSize.
    if (cleaned.BatchSize < 1) cleaned.BatchSize = ScrambleOptions::DefaultBatchSize;
    return cleaned;
}

}  // namespace Tarvelin::Obscuron::Desktop::Services
