#pragma once
// Small services of the desktop: opening links and files with the desktop's handler
// (xdg-open), the system's version, and finding DaVinci Resolve among the processes.
#include <string>
#include <sys/types.h>
#include <vector>

namespace kelva {

// Links the panel may hand to the desktop: "https://..." and "mailto:..." (exact case).
bool isOpenableLink(const std::string& link);

// Starts `xdg-open target` (searched on PATH, no shell, standard input from /dev/null). The
// child's pid, or -1 when it could not be started.
pid_t startOpener(const std::string& target);

// Reaps the children that have ended and keeps the others.
void reapEnded(std::vector<pid_t>& children);

// The leading release numbers of a kernel release text ("6.1.0-18-amd64" -> "6.1.0"); empty
// when it starts with no number.
std::string releaseNumbers(const std::string& release);

// Whether the process runs a program named "resolve" (any case).
bool isResolveProcess(pid_t pid, const std::string& procRoot = "/proc");
bool anyResolveProcess(const std::string& procRoot = "/proc");

}  // namespace kelva
