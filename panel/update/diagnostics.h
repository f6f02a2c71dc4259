#pragma once
// The diagnostic report a user pastes into a support message, and the updates block's
// "Last checked" time. Plain text only; nothing here writes to disk or leaves the machine.
#include <string>

#include "json.h"

namespace kelva {

class Store;

struct DiagnosticFacts {
    std::string version;
    std::string resolveText;
    int linkState = 0;  // LinkState
    std::string lastError;
    bool connected = false;
    double lastWriteMs = 0;
    double writesPerSecond = 0;
    std::string pythonPath;
    std::string home;       // HOME; "" when unset
    std::string localData;  // the per-user local data folder, where the logs are
};

DiagnosticFacts diagnosticFacts(const Store& store, const std::string& version, const std::string& home,
                                const std::string& localData);

// Five lines joined by "\n", the last without a line end.
std::string diagnosticReport(const DiagnosticFacts& facts);

// `path` with the home folder as "~" when the home folder is a whole leading part of it.
std::string tildeHome(const std::string& path, const std::string& home);

// A number with `decimals` digits after a point, whatever the locale.
std::string fixedNumber(double value, int decimals);

// updatesLastCheck (seconds since 1970) as local "05 Mar 2025 14:07"; "Never" for 0 or less,
// a time beyond the year 9999 or a local time that cannot be had.
std::string lastCheckText(const Json& lastCheck);

}  // namespace kelva
