// How the bridge reports the host link: the link state, effect instances, the connected
// instance and the clip under the playhead. Plain copyable values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json.h"

namespace kelva {

enum class LinkState : std::int32_t {
    starting = 0,
    unavailable = 1,
    noProject = 2,
    noTimeline = 3,
    noClip = 4,
    ready = 5,
    found = 6,
    multiple = 7,
    connected = 8,
};

// The state a status reply's "state" names; anything that is not one of the texts
// (or not a String) is unavailable.
LinkState linkStateFromJson(const Json& state);

struct InstanceInfo {
    std::string key;
    std::string id;  // the id of the clip that holds the instance
    std::string name;
    std::string recordIn;
    std::string comp;  // the Fusion composition that holds the instance
    std::string tool;  // the instance's tool in that composition
    std::string filterLabel;
    int track = 0;
    int filter = -1;
};

struct ConnectedInstance {
    std::string id;
    std::string name;
    std::string recordIn;
    std::string comp;
    std::string tool;
    std::string project;
    std::string timeline;
    int track = 0;

    bool operator==(const ConnectedInstance& other) const;
    bool operator!=(const ConnectedInstance& other) const { return !(*this == other); }
};

struct ClipInfo {
    std::string id;
    std::string name;
    std::string recordIn;
    int track = 0;
    std::vector<InstanceInfo> instances;
    int fusionComps = 0;
    std::vector<int> colorNodesWithKelva;
    std::string compKind = "none";  // "chain", "complex", "several": placed by hand
};

InstanceInfo parseInstanceInfo(const Json& object);
ConnectedInstance parseConnectedInstance(const Json& object);
ClipInfo parseClipInfo(const Json& object);

}  // namespace kelva
