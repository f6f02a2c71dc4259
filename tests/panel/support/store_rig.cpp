/*
 * Builds the Store over the fake platform and the scripted host and brings it to a connected
 * state. The query methods then read back the requests the platform recorded, so a test can note
 * their count, act, and look only at what came after.
 */
#include "store_rig.h"

#include <gtest/gtest.h>

namespace kelvatest {

kelva::Store& StoreRig::make() {
    store = std::make_unique<kelva::Store>(&platform);
    return *store;
}

void StoreRig::addOneInstanceClip() {
    host.addClip("clip-1", "Interview");
    host.addInstance("clip-1", "k1");
    host.playhead = "clip-1";
}

kelva::Store& StoreRig::startConnected() {
    // A Store already built is kept, so a test may prepare it first.
    if (!store) make();
    addOneInstanceClip();
    host.connectedKey = "k1";
    store->start();
    platform.settle();
    return *store;
}

Json parsed(const std::string& text) {
    bool ok = false;
    Json value = Json::parse(text, &ok);
    // A failed expectation does not stop the test, so the value is still returned.
    EXPECT_TRUE(ok) << text;
    return value;
}

std::string written(const Json& value) {
    std::string text;
    value.write(text);
    return text;
}

std::vector<std::string> StoreRig::commandsSince(std::size_t from) const {
    std::vector<std::string> names;
    for (std::size_t i = from; i < platform.requests.size(); ++i) names.push_back(platform.requests[i]["cmd"].str(""));
    return names;
}

std::vector<Json> StoreRig::requestsSince(std::size_t from, const std::string& cmd) const {
    std::vector<Json> found;
    for (std::size_t i = from; i < platform.requests.size(); ++i)
        if (platform.requests[i]["cmd"].str("") == cmd) found.push_back(platform.requests[i]);
    return found;
}

}  // namespace kelvatest
