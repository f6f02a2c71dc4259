/*
 * Converts the bridge's Json replies into plain records, member by member. Each integer member
 * passes the record's own initial value as the fallback, so defaults live only in the struct
 * definitions. Lists are filled only from a Json Array; anything else leaves them empty.
 */
#include "link_records.h"

#include "json_read.h"

namespace kelva {

LinkState linkStateFromJson(const Json& state) {
    // The position in this table is the enum value: "ready" is at 5, as is LinkState::ready. A new
    // state must go in at the same place in both, or the cast gives the wrong one.
    static const char* const names[] = {"starting", "unavailable", "noProject", "noTimeline", "noClip",
                                        "ready",    "found",       "multiple",  "connected"};
    if (state.kind == Json::String)
        for (int i = 0; i < static_cast<int>(sizeof names / sizeof names[0]); ++i)
            if (state.text == names[i]) return static_cast<LinkState>(i);
    return LinkState::unavailable;
}

// Compares every field, so a changed name or track alone makes two records differ; a field added
// to the struct must be added here too.
bool ConnectedInstance::operator==(const ConnectedInstance& o) const {
    return id == o.id && name == o.name && recordIn == o.recordIn && comp == o.comp && tool == o.tool &&
           project == o.project && timeline == o.timeline && track == o.track;
}

InstanceInfo parseInstanceInfo(const Json& object) {
    InstanceInfo info;
    info.key = readText(object["key"]);
    info.id = readText(object["id"]);
    info.name = readText(object["name"]);
    info.recordIn = readText(object["recordIn"]);
    info.comp = readText(object["comp"]);
    info.tool = readText(object["tool"]);
    info.filterLabel = readText(object["filterLabel"]);
    info.track = readInt(object["track"], info.track);
    // A missing filter stays -1, which keeps it apart from filter 0, a real option position.
    info.filter = readInt(object["filter"], info.filter);
    return info;
}

ConnectedInstance parseConnectedInstance(const Json& object) {
    ConnectedInstance instance;
    instance.id = readText(object["id"]);
    instance.name = readText(object["name"]);
    instance.recordIn = readText(object["recordIn"]);
    instance.comp = readText(object["comp"]);
    instance.tool = readText(object["tool"]);
    instance.project = readText(object["project"]);
    instance.timeline = readText(object["timeline"]);
    instance.track = readInt(object["track"], instance.track);
    return instance;
}

ClipInfo parseClipInfo(const Json& object) {
    ClipInfo clip;
    clip.id = readText(object["id"]);
    clip.name = readText(object["name"]);
    clip.recordIn = readText(object["recordIn"]);
    clip.track = readInt(object["track"], clip.track);
    const Json& instances = object["instances"];
    if (instances.kind == Json::Array)
        for (const Json& item : instances.items) clip.instances.push_back(parseInstanceInfo(item));
    clip.fusionComps = readInt(object["fusionComps"], clip.fusionComps);
    const Json& nodes = object["colorNodesWithKelva"];
    // An element that is not a Number is stored as 0 rather than skipped, so the list keeps the
    // length of the array.
    if (nodes.kind == Json::Array)
        for (const Json& item : nodes.items) clip.colorNodesWithKelva.push_back(readInt(item, 0));
    clip.compKind = readText(object["compKind"], clip.compKind);
    return clip;
}

}  // namespace kelva
