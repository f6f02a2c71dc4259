// The plug-in's per-user files in the local data folder (kelva::localDataFolder):
// the log "Kelva.log", the behaviour flag files "perf", "cpu" and "nocuda", and
// the "diagnostic" number file. Every routine is safe on any host thread and
// reports nothing: a missing folder or file means no log line, no flag and
// diagnostic view 0.
#pragma once

#include <cstdio>
#include <string>

// Appends "<local date and time> <text>" to the log as one line.
void logLine(const std::string& text);

// Opens the log (log true) or the diagnostic file (log false), for append or
// for reading; null when there is no per-user folder or the file cannot be
// opened. Opening the log for append creates the folder first.
std::FILE* openUserFile(bool log, bool append);

// Whether the flag file `name` exists. Answers come from a cache and are
// tested again once they are more than 2 seconds old on the steady clock, so
// a flag file created or removed is seen within 3 seconds.
bool userFlag(const std::string& name);

// Writes `text` as the whole content of the flag file `name`, creating the
// folder when needed; false when that fails.
bool writeUserFlag(const std::string& name, const std::string& text);

// The diagnostic view the "diagnostic" file selects, read afresh on each call:
// the decimal number at its start when it names a view that exists (0 to 7),
// else 0 (no file, no number, any other number).
int diagnosticView();

// Tests only: forgets every cached flag answer.
void resetFlagCacheForTests();
