/*
 * Brings a panel into a chosen link state through the scripted host and checks or replaces what
 * passes between the two. reachLink arranges the host first, then starts the panel and delivers
 * the replies, so the store gets its state from messages and not by assignment. clickSends and
 * answerWith work on a panel already built: one reads the request log, the other hooks into it.
 */
#include "target_link_rig.h"

#include <gtest/gtest.h>

namespace kelvatest {

void reachLink(PanelRig& rig, const LinkWorld& world) {
    ScriptedHost& host = rig.rig.host;
    // Stored before make(), so that the panel is built with it.
    if (world.follow.kind != Json::Null) rig.rig.platform.storedSettings.set("follow", Json(world.follow));
    rig.make();
    if (world.state == "starting") return;
    const std::string& s = world.state;
    if (s == "unavailable") host.reachable = false;
    if (s == "noProject") host.project.clear();
    if (s == "noTimeline") host.timeline.clear();
    // An apply needs a clip to act on, so even "noClip" begins with one when an apply is to be
    // pending.
    const bool clip = s == "ready" || s == "found" || s == "multiple" || s == "connected" ||
                      (s == "noClip" && world.applying);
    if (clip) {
        host.addClip("clip-1", "Interview").compKind = world.compKind;
        host.playhead = "clip-1";
    }
    if (s == "found" || s == "multiple" || s == "connected") host.addInstance("clip-1", "k1");
    if (s == "multiple") host.addInstance("clip-1", "k2");
    if (s == "found") host.failing["connect"] = "The instance is busy.";
    if (s == "connected") host.connectedKey = "k1";
    rig.panel->start();
    rig.advance(0);
    if (world.applying) {
        // The host answers at once and changes its world when it does: a refusal held back
        // leaves the clip as it was while the panel waits.
        host.failing["apply"] = "Resolve is busy.";
        host.delivery = [](const Json& request) {
            return request["cmd"].str("") == "apply" ? Delivery::hold() : Delivery::now();
        };
        rig.panel->store.apply("");
        rig.advance(0);
        EXPECT_TRUE(rig.panel->store.applying);
        // The clip leaves only after the apply is on its way; the next second brings the status
        // that reports it.
        if (s == "noClip") {
            host.playhead.clear();
            rig.advance(1.0);
        }
    }
    rig.panel->store.toastText.clear();  // a failed automatic connect says so
    rig.frame();
}

Json clickSends(PanelRig& rig, const std::string& id, const std::string& cmd) {
    const std::size_t from = rig.mark();
    rig.click(id);
    rig.advance(0);
    const std::vector<Json> sent = rig.hostRequests(cmd, from);
    EXPECT_EQ(sent.size(), 1u) << "\"" << cmd << "\" requests after a click on " << id;
    return sent.size() == 1 ? sent[0] : Json();
}

void answerWith(PanelRig& rig, const std::string& cmd, const std::string& reply) {
    ScriptedHost& host = rig.rig.host;
    host.delivery = [cmd](const Json& request) {
        return request["cmd"].str("") == cmd ? Delivery::hold() : Delivery::now();
    };
    // The earlier handler is kept and still runs first, so the host goes on seeing every request.
    auto previous = rig.rig.platform.onRequest;
    rig.rig.platform.onRequest = [&rig, previous, cmd, reply](const Json& request) {
        previous(request);
        if (request["cmd"].str("") != cmd) return;
        // Spliced as text: written back through Json, a non-finite number would become 0.
        rig.rig.platform.postLine("{\"rid\":" + written(request["rid"]) + "," + reply.substr(1));
    };
}

}  // namespace kelvatest
