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

// What a change to a discovery folder came to.
enum class DiscoveryChange {
    done,   // written; or judged, and removed when it was this run's
    failed, // the folder, its lock file or the discovery file could not be had
    locked, // another writer holds the folder's lock: nothing changed, try again later
};

// Writes "glass_service.json" into a discovery folder through a new temporary file (0600,
// written whole, synced, then renamed over it), holding the folder's lock file
// "glass_service.json.lock" and clearing what a writer that died left there first. Never waits
// for the lock: another machine's service may hold it for as long as that machine is stuck.
// Nothing temporary is left when it is not done; `failed` also when the folder cannot be
// reached without following a link.
DiscoveryChange writeGlassDiscoveryFile(const std::string& folder, const std::string& text);

// Removes "glass_service.json" from a discovery folder when it names `token`, so that a file
// another run wrote stays, also one it writes meanwhile; under the folder's lock, like a write,
// and without waiting for it. The file stays where it is until it is removed, so a reader never
// misses another run's file. `whileJudged` (tests) runs with the lock held, once the file has
// been judged and before it is removed.
DiscoveryChange removeGlassDiscoveryFile(const std::string& folder, const std::string& token,
                                         const std::function<void()>& whileJudged = {});

} // namespace kelva
