// The connected effect's parameter definitions and values, and the filter catalogue built
// from the "filter" choice. Every reply is dropped when the connection changed since its
// request (its generation is old).
#include "json_read.h"
#include "platform/platform.h"
#include "store.h"

namespace kelva {

namespace {

// A two-component value: each element a Number as it is, true as 1, anything else 0.
double xyComponent(const Json& item) {
    if (item.kind == Json::Number) return item.number;
    return item.kind == Json::Bool && item.boolean ? 1 : 0;
}

void insertTexts(std::set<std::string>& into, const Json& list) {
    // A missing or malformed list adds nothing, so in onValues the ids just cleared simply stay
    // unmarked.
    if (list.kind != Json::Array) return;
    for (const Json& item : list.items) into.insert(readText(item));
}

}  // namespace

void Store::loadDefs() {
    // setConnected raises the generation before calling this, so the number captured here belongs
    // to the new connection.
    const int requestGeneration = generation;
    call("defs", Json(Json::Object), [this, requestGeneration](const Json& reply) { onDefs(requestGeneration, reply); });
}

void Store::onDefs(int requestGeneration, const Json& reply) {
    if (requestGeneration != generation) return;
    defs.clear();
    defById.clear();
    // "ok" is not looked at: whatever "defs" holds becomes the definition list.
    const Json& list = reply["defs"];
    if (list.kind == Json::Array) {
        for (const Json& item : list.items) {
            defs.push_back(parseParamDef(item));
            // If an id comes twice, the list keeps both definitions while lookups by id find the
            // later one.
            defById[defs.back().id] = defs.back();
        }
    }
    auto filter = defById.find("filter");
    Catalogue built = buildCatalogue(filter != defById.end() ? filter->second.options : std::vector<std::string>());
    catalogue = std::move(built.entries);
    families = std::move(built.families);
    std::vector<std::string> ids;
    for (const ParamDef& def : defs) ids.push_back(def.id);
    // Values can be asked for only now, because the ids to read come from the definitions just
    // stored.
    refreshValues(&ids);
}

// A null list means every defined parameter. The ids are copied and travel with the reply handler,
// since a caller such as refreshWatched passes a local vector that is gone before a late reply
// comes.
void Store::refreshValues(const std::vector<std::string>* ids) {
    if (!isConnected) return;
    std::vector<std::string> list;
    if (ids) list = *ids;
    else
        for (const ParamDef& def : defs) list.push_back(def.id);
    Json idArray(Json::Array);
    for (const std::string& id : list) idArray.items.emplace_back(id);
    Json args(Json::Object);
    args.set("ids", std::move(idArray));
    const int requestGeneration = generation;
    call("values", std::move(args), [this, requestGeneration, list = std::move(list)](const Json& reply) {
        onValues(requestGeneration, list, reply);
    });
}

void Store::onValues(int requestGeneration, const std::vector<std::string>& ids, const Json& reply) {
    // While a drag is open the panel's own values are newer than anything the host reports.
    if (requestGeneration != generation || gestureActive) return;
    // A failed read leaves the values and marks as they were. Only an explicit connected = false
    // drops the connection; a reply without that field does not.
    if (!readFlag(reply["ok"])) {
        const std::string error = readText(reply["error"]);
        if (!error.empty()) say(error, 4);
        const Json& connected = reply["connected"];
        if (connected.kind == Json::Bool && !connected.boolean) {
            // This raises the generation, so replies still on their way for the old connection are
            // ignored. The poll then asks for the host's state without waiting for the next tick.
            setConnected(nullptr);
            poll();
        }
        return;
    }
    const Json& reported = reply["values"];
    if (reported.kind == Json::Object) {
        // Values merge into what is already held: an id that is absent or of another kind keeps
        // its last value. An array such as [0.25, true, 9] is stored as (0.25, 1), the rest being
        // ignored.
        for (const auto& [id, v] : reported.members) {
            if (v.kind == Json::Number) values[id] = v.number;
            else if (v.kind == Json::Array && v.items.size() >= 2)
                xyValues[id] = {xyComponent(v.items[0]), xyComponent(v.items[1])};
        }
    }
    // The reply names only the parameters that are marked, so each id asked for is cleared first;
    // otherwise one no longer animated would stay marked. Asking for tiltX and tiltY with tiltX
    // and scale marked, a reply of [tiltY] leaves tiltY and scale.
    for (const std::string& id : ids) {
        animated.erase(id);
        disabled.erase(id);
    }
    insertTexts(animated, reply["animated"]);
    insertTexts(disabled, reply["disabled"]);
    bypass = readFlag(reply["bypass"]);
    outsideClip = readFlag(reply["outsideClip"]);
}

// Falls back from the last known value to the definition's default, then to 0, so callers get a
// number even before the first values reply or after a disconnect has cleared the values.
double Store::value(const std::string& id) const {
    auto current = values.find(id);
    if (current != values.end()) return current->second;
    auto def = defById.find(id);
    return def != defById.end() ? def->second.defaultValue : 0;
}

GlassPose Store::glassPose() const {
    GlassPose pose;
    pose.filter = roundToInt(value("filter"), 0);
    pose.tiltX = value("tiltX");
    pose.tiltY = value("tiltY");
    pose.rotation = value("rotation");
    // Position, proximity and scale replace the pose's own initial values only when a value is
    // held; unlike the tilts and rotation, they do not fall back to the definition's default.
    auto position = xyValues.find("position");
    if (position != xyValues.end()) {
        pose.posX = position->second.first;
        pose.posY = position->second.second;
    }
    auto proximity = values.find("proximity");
    if (proximity != values.end()) pose.proximity = proximity->second;
    auto scale = values.find("scale");
    if (scale != values.end()) pose.scale = scale->second;
    pose.hover = false;
    pose.dim = !isConnected;
    return pose;
}

std::string Store::paramLabel(const std::string& id, const std::string& label, int filter) const {
    // Only these two ids change their wording with the filter. The light test comes first, so it
    // wins if both tests hold; with neither, the caller's label stands.
    if (id == "ghost") {
        if (isLightFilter(filter)) return "Light Intensity";
        if (isDiffusionFilter(filter)) return "Diffusion Strength";
    } else if (id == "separation") {
        if (isLightFilter(filter)) return "Light Length";
        if (isDiffusionFilter(filter)) return "Diffusion Radius";
    }
    return label;
}

std::vector<int> Store::variantsOf(int filter) const {
    for (const std::vector<int>& family : families)
        for (int index : family)
            if (index == filter) return family;
    // A filter in no family is its own single variant, so the result is never empty and contains
    // the filter asked for.
    return {filter};
}

const std::vector<std::string>& Store::filterCategories() { return filterCategoryNames(); }

}  // namespace kelva
