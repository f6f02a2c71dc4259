// A Store on the fake platform with the scripted host behind its bridge: the starting point of
// the store's tests and of the user interface's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "scripted_host.h"
#include "store.h"

namespace kelvatest {

struct StoreRig {
    StoreRig() { host.attach(platform); }

    // Builds the Store, which loads platform.storedSettings.
    kelva::Store& make();
    // One clip, "clip-1" ("Interview"), holding the instance "k1" under the playhead.
    void addOneInstanceClip();
    // make() unless built, one clip with one instance already connected in the host, start, and
    // every reply of the start-up delivered: definitions and values are loaded.
    kelva::Store& startConnected();

    // The requests the bridge received from `from` on (an index into platform.requests).
    std::vector<std::string> commandsSince(std::size_t from) const;
    std::vector<Json> requestsSince(std::size_t from, const std::string& cmd) const;

    FakePlatform platform;
    ScriptedHost host;
    std::unique_ptr<kelva::Store> store;
};

// Json from text (fails the test when it is not exactly one value) and Json as compact text.
Json parsed(const std::string& text);
std::string written(const Json& value);

// Collects the replies a callback receives.
struct Replies {
    kelva::Store::ReplyFn callback() {
        return [this](const Json& reply) { received.push_back(reply); };
    }
    std::vector<Json> received;
};

}  // namespace kelvatest
