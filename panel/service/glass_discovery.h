#pragma once
// Where the panel inside Premiere Pro looks for a running glass service: a discovery file in
// each of that panel's storage folders, which hold the port and the run's token.
#include <functional>
#include <string>
#include <vector>

namespace kelva {

// roamingDataRoot() + "/Adobe/UXP/PluginsStorage/PPRO"; empty when there is no roaming root.
std::string glassDiscoveryBase();

// Every <base>/<any>/<any>/com.quillmere.kelva/PluginData that is a folder. No symbolic link
// below the base is followed; a missing or unreadable level contributes nothing.
std::vector<std::string> glassDiscoveryFolders();

// The discovery text: {"v":1,"port":P,"token":"T","pid":N} on one line.
std::string glassDiscoveryText(int port, const std::string& token, unsigned pid);

// Writes "glass_service.json" into a discovery folder through a new temporary file (0600,
// written whole, synced, then renamed over it), holding the folder's lock file
// "glass_service.json.lock" and clearing what a writer that died left there first. False when
// the folder cannot be reached without following a link or the lock or the file cannot be had;
// nothing temporary is left then.
bool writeGlassDiscoveryFile(const std::string& folder, const std::string& text);

// Removes "glass_service.json" from a discovery folder when it names `token`, so that a file
// another run wrote stays, also one it writes meanwhile; under the folder's lock, like a write,
// and errors are ignored. `whileJudged` (tests) runs with the lock held, once the file has been
// judged and before it is removed.
void removeGlassDiscoveryFile(const std::string& folder, const std::string& token,
                              const std::function<void()>& whileJudged = {});

} // namespace kelva
