// The plug-ins' append-only logs in the local data folder (kelva::localDataFolder):
// one line per event, "<local date and time> <text>", each line written under
// the log's own mutex. Safe on any host thread; reports nothing, so a missing
// folder or file only loses the line.
#pragma once

#include <mutex>
#include <string>

namespace kelva {

struct PluginLog {
  const char* fileName;    // inside the local data folder
  long long restartAbove;  // a file longer than this is emptied before the next line; below 0: never
  std::mutex lock;
};

// Appends one line, creating the folder when it is missing.
void appendLogLine(PluginLog& log, const std::string& text);

}  // namespace kelva
