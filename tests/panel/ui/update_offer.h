// Software updates on the panel rig: the panel's updater pointed at a test service with the
// test's wall clock, manifests the fake platform takes as verified when they are Json text,
// and the update service's replies.
#pragma once

#include <string>

#include "panel_rig.h"

namespace kelvatest {

constexpr const char* kTestService = "https://updates.example/kelva";
constexpr double kTestWall = 1800000000;  // 15 Jan 2027, 08:00 UTC

// A reply of the update service offering `version` for Linux, `size` bytes with that digest;
// `extra` adds members (Json text without braces) to the release.
inline std::string offerReply(const std::string& version, double size = 52428800,
                              const std::string& sha256 = std::string(64, 'a'), const std::string& extra = "") {
    Json entry(Json::Object);
    entry.set("url", Json("https://downloads.example/Kelva-" + version + ".run"));
    entry.set("sha256", Json(sha256));
    entry.set("size", Json(size));
    entry.set("name", Json("Kelva-" + version + ".run"));
    Json platforms(Json::Object);
    platforms.set("linux", std::move(entry));
    std::string manifest;
    Json payload(Json::Object);
    payload.set("version", Json(version));
    payload.set("platforms", std::move(platforms));
    payload.write(manifest);
    if (!extra.empty()) manifest = manifest.substr(0, manifest.size() - 1) + "," + extra + "}";
    Json reply(Json::Object);
    reply.set("ok", Json(true));
    reply.set("manifest", Json(manifest));
    std::string text;
    reply.write(text);
    return text;
}

// The panel's updater with the test service and a wall clock read from `wall`.
inline void useTestService(PanelRig& rig, const double* wall, const std::string& service = kTestService) {
    rig.panel->updater = rig.panel->makeUpdater(service, [wall] { return *wall; });
    rig.rig.platform.verify = [](const std::string& token) {
        bool ok = false;
        Json payload = Json::parse(token, &ok);
        return ok ? payload : Json();
    };
}

// The panel rig with the test service; an offer arrives as the answer to "Check Now".
struct UpdatesRig {
    kelva::Panel& make(bool connected = false) {
        if (connected) rig.startConnected();
        else rig.make();
        useTestService(rig, &wall);
        rig.frame();
        return *rig.panel;
    }
    void offerArrives(const std::string& version = "2.2.0", double size = 52428800,
                      const std::string& sha256 = std::string(64, 'a'), const std::string& extra = "") {
        rig.panel->updater->check(true);
        rig.rig.platform.answerGet(200, offerReply(version, size, sha256, extra));
        rig.frame();
    }
    kelva::Updater& updater() { return *rig.panel->updater; }
    PanelRig rig;
    double wall = kTestWall;
};

}  // namespace kelvatest
