// Link states of the store reached the way the bridge reports them: the scripted host's world is
// set up, the panel started, and its replies delivered. Shared by the strip, popover and footer tests.
#pragma once

#include <string>

#include "panel_rig.h"

namespace kelvatest {

// What the host shows when the panel starts.
struct LinkWorld {
    // "starting" (never started), "unavailable", "noProject", "noTimeline", "noClip", "ready",
    // "found", "multiple" or "connected".
    std::string state;
    std::string compKind = "none";
    bool applying = false;  // an apply is sent and its reply held (in "noClip": sent before the clip left)
    Json follow = Json();   // the stored "follow" setting; Null: missing
};

// Builds the panel on that world: clip "clip-1" ("Interview") with instances "k1" (and "k2" in
// "multiple"); in "found" the automatic connect fails, so the instance waits for a press.
void reachLink(PanelRig& rig, const LinkWorld& world);

// Clicks the region, lets the replies arrive and returns the one `cmd` request the click sent;
// Null, failing the test, when it sent none or several.
Json clickSends(PanelRig& rig, const std::string& id, const std::string& cmd);

// From now on every `cmd` request is answered with `reply` (a Json text without "rid"), the host's
// own reply held back: for what the scripted host never says, such as a non-finite number.
void answerWith(PanelRig& rig, const std::string& cmd, const std::string& reply);

}  // namespace kelvatest
