#pragma once
// Per-user folders of every Kelva deliverable. Environment variables that are
// set but empty count as unset. Nothing here caches: each call reads the
// environment afresh, so callers decide when to look.
#include <string>

namespace kelva {

// Base of the per-user local data: $LOCALAPPDATA, else $XDG_DATA_HOME,
// else $HOME/.local/share. Empty when none of them is set.
std::string localDataRoot();

// localDataRoot() + "/Kelva" (logs, flag files, caches, downloads); empty
// when there is no root.
std::string localDataFolder();

// Base of the per-user roaming data: $APPDATA, else $XDG_CONFIG_HOME,
// else $HOME/.config. Empty when none of them is set.
std::string roamingDataRoot();

// roamingDataRoot() + "/Kelva"; empty when there is no root.
std::string roamingDataFolder();

// The user's home folder: $HOME, else the one the user database gives the real user id.
// Empty when neither is known.
std::string homeFolder();

// Where the locks that keep one program of a kind per user live: <home>/.local/share/Kelva,
// the local data folder where no variable moves it. Every start of the user reaches the same
// folder, whatever LOCALAPPDATA, XDG_DATA_HOME or XDG_RUNTIME_DIR say: those differ between a
// desktop session, a terminal, su and ssh. Empty without a home.
std::string instanceLockFolder();

// This machine's name, so that a home shared between machines holds a lock per machine;
// "localhost" when the system gives none.
std::string machineName();

// Creates every missing folder of an absolute or relative path (mode 0700 for
// the folders it makes). True when the path is a folder afterwards.
bool makeFolders(const std::string& path);

}  // namespace kelva
