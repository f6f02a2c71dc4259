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

// Creates every missing folder of an absolute or relative path (mode 0700 for
// the folders it makes). True when the path is a folder afterwards.
bool makeFolders(const std::string& path);

}  // namespace kelva
