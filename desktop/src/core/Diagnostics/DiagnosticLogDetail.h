#pragma once

// The log's file rules, for its own source and its tests only.

#include <QString>

namespace Tarvelin::Core::Diagnostics {

namespace Detail {

// Every character that is neither a letter, a decimal digit nor "." becomes "_".
QString FileNamePart(const QString& applicationName);

// Deletes the files of the folder whose names begin with the prefix and end in ".log", except
// the newest `keep` (by last-write time, then by name, both descending). Throws
// std::filesystem::filesystem_error when the folder cannot be listed.
void Prune(const QString& folder, const QString& prefix, int keep);

}  // namespace Detail

}  // namespace Tarvelin::Core::Diagnostics
