#pragma once

#include <QString>

// A process that dies of a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) runs no C++
// handler, so its crash report is written by a signal handler that may only write bytes: every
// text is built beforehand, and the handler adds the time, the signal's line and the stack.
namespace Tarvelin::Desktop::FatalSignals {

// Installs the handlers (once) and builds the texts they write: a crash file named like the
// diagnostics log's in the logs folder, then the pointer file naming it. Calling again rebuilds
// the texts with the same folder and pointer (the report names the diagnostics log, which the
// setting turns on and off). The calling thread counts as the screen's thread.
// The handler cannot delete old crash files, so Arm does it first, as an ordinary crash report
// does before it is written: the handler's report then makes ten at most, and a folder left fuller
// by the run before (its fatal report after the ordinary ones) goes back to that at the start.
void Arm(const QString& applicationName, const QString& logsFolder, const QString& pointerFile);

// Rebuilds the texts of an armed handler, for example after the diagnostics log opened or closed;
// does nothing before Arm.
void Refresh();

// True for the first caller in the process only. A failure that is saved before the process
// ends claims it, so the SIGABRT that abort() raises afterwards writes no second report.
// Safe in a signal handler.
bool Claim();

}  // namespace Tarvelin::Desktop::FatalSignals
