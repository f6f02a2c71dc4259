// An updater on the fake platform, which records what the updater asks of it: requests wait
// until the test answers them, manifests are checked with the real release check against a key
// made for this run, downloads wait until the test completes them. Clocks are the test's own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "json.h"
#include "platform/linux/release_manifest.h"
#include "test_signer.h"
#include "updater.h"

namespace kelvatest {

class UpdatePlatform : public FakePlatform {
public:
    UpdatePlatform() {
        trust.product = "KelvaTestProd";
        trust.env = "production";
        trust.keys = {{"test-key-00001", "production", signer.publicKey()}};
        verify = [this](const std::string& token) { return kelva::verifyReleaseManifest(token, trust); };
    }

    // A manifest token for `fields` (Json members without braces) signed by `by`.
    std::string manifest(const std::string& fields, const TestSigner* by = nullptr) const {
        const std::string payload = R"({"product":"KelvaTestProd","env":"production","kid":"test-key-00001")" +
                                    (fields.empty() ? std::string() : "," + fields) + "}";
        const std::string part = b64urlEncode(payload);
        return part + "." + b64urlEncode((by ? *by : signer).sign(part));
    }

    // This run's release key, and a key the platform does not trust.
    static const TestSigner& runKey() {
        static const TestSigner key;
        return key;
    }
    static const TestSigner& strangerKey() {
        static const TestSigner key;
        return key;
    }
    const TestSigner& signer = runKey();
    const TestSigner& stranger = strangerKey();
    kelva::ReleaseTrust trust;
};

// The updater with the settings it reads and writes and a wall clock.
struct UpdateRig {
    static constexpr const char* kService = "https://updates.example/kelva";

    explicit UpdateRig(std::string service = kService)
        : updater(platform, settings,
                  [this](const std::string& key, Json value) {
                      settings.set(key, std::move(value));
                      saved.push_back(key);
                  },
                  std::move(service), [this] { return wall; }) {}

    UpdatePlatform platform;
    Json settings = Json(Json::Object);
    std::vector<std::string> saved;
    double wall = 1800000000;
    kelva::Updater updater;
};

}  // namespace kelvatest
