#pragma once
// The panel's two per-user files: the settings file (one Json object) and the append-only log.
// Every operation fails silently in the sense of the platform interface; the results here exist
// so callers and tests can tell what happened.
#include <ctime>
#include <string>

#include "json.h"

namespace kelva {

// The file's object; an empty object when the file is missing, unreadable, broken, or holds
// anything but one object (surrounded by nothing but white space).
Json loadSettingsFile(const std::string& path);

// Writes the object to path + ".tmp" (mode 0600), flushes it to the disk and renames it over
// path, so readers never see half a file. On any failure the old file stays as it was and the
// temporary file is removed. An empty path saves nothing.
bool saveSettingsFile(const std::string& path, const Json& settings);

// "YYYY-MM-DD HH:MM:SS [panel] " + text + LF, in local time.
std::string panelLogLine(const std::string& text, std::time_t when);

// Appends the bytes with one O_APPEND write, creating the file (0600) when needed, so lines
// of several processes never interleave. An empty path writes nothing.
bool appendToLog(const std::string& path, const std::string& bytes);

}  // namespace kelva
