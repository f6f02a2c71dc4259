/*
 * Checks that verifyReleaseManifest gives back the payload's object for a correctly signed token
 * and a Null value for a refused one. The fixture builds tokens as the encoded payload, a dot and
 * the encoded signature, and trusts one of its two signers. The last test stands apart from the
 * fixture and relies on the default trust argument.
 */
#include "platform/linux/release_manifest.h"

#include <gtest/gtest.h>

#include "test_signer.h"

namespace {

using kelva::verifyReleaseManifest;

class ReleaseManifest : public ::testing::Test {
protected:
  ReleaseManifest() {
    trust.product = "KelvaTestProd";
    trust.env = "production";
    // Only `signer` is listed, under the kid and env that the payloads carry; `stranger` is left
    // out so that its tokens have no matching key.
    trust.keys = {{"test-key-00001", "production", signer.publicKey()}};
  }

  std::string token(const std::string& payload, const TestSigner& by) const {
    // The signature covers the encoded text, not the raw JSON, so the string that is signed must
    // be the very one placed before the dot.
    const std::string part = b64urlEncode(payload);
    return part + "." + b64urlEncode(by.sign(part));
  }

  TestSigner signer;
  TestSigner stranger;
  kelva::ReleaseTrust trust;
};

TEST_F(ReleaseManifest, TrustsOnlyAValidTokenAndGivesItsWholeObject) {
  const std::string manifest =
      "{\"product\":\"KelvaTestProd\",\"env\":\"production\",\"kid\":\"test-key-00001\",\"version\":\"2.2.0\","
      "\"url\":\"https://example.invalid/KelvaSetup-2.2.0.run\",\"size\":123456789,"
      "\"sha256\":\"" + std::string(64, 'a') + "\",\"notes\":[\"faster previews\"],\"minOs\":\"5.10\"}";
  const Json value = verifyReleaseManifest(token(manifest, signer), trust);
  ASSERT_EQ(value.kind, Json::Object);
  bool ok = false;
  const Json expected = Json::parse(manifest, &ok);
  ASSERT_TRUE(ok);
  std::string written, expectedText;
  // Both values go through the same writer, so spacing cannot cause a difference, but a dropped or
  // altered field such as minOs does.
  value.write(written);
  expected.write(expectedText);
  EXPECT_EQ(written, expectedText);
  EXPECT_EQ(value["size"].number, 123456789);
  EXPECT_EQ(value["notes"].items.size(), 1u);
}

TEST_F(ReleaseManifest, RefusedTokensGiveNull) {
  const std::string good = "{\"product\":\"KelvaTestProd\",\"env\":\"production\",\"kid\":\"test-key-00001\"}";
  const std::string valid = token(good, signer);
  // The signature's first character: the last one carries spare bits that decoding drops.
  std::string flipped = valid;
  // In base64url 'A' is 0 and 'B' is 1, so swapping them changes the first signature byte whatever
  // it was.
  char& first = flipped[flipped.find('.') + 1];
  first = first == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    std::string token;
  };
  // The zero byte is added as a one-character std::string because a plain literal would end there
  // and leave the valid token unchanged.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"bad signature", flipped},
      {"someone else's key", token(good, stranger)},
      {"array payload", token("[\"product\",\"KelvaTestProd\"]", signer)},
      {"no signature part", b64urlEncode(good)},
      {"text after a zero byte", valid + std::string(1, '\0') + "x"},
      {"not a token", "{\"version\":\"9.9.9\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(verifyReleaseManifest(c.token, trust).kind, Json::Null) << c.what;
  // The untouched token still passes, so the refusals above come from the changes and not from a
  // broken fixture.
  EXPECT_EQ(verifyReleaseManifest(valid, trust).kind, Json::Object);
}

TEST(ReleaseManifestBuild, TheBuildsOwnTrustRefusesTestKeys) {
  TestSigner signer;
  const std::string part = b64urlEncode(std::string("{\"product\":\"x\",\"env\":\"y\",\"kid\":\"z\"}"));
  EXPECT_EQ(verifyReleaseManifest(part + "." + b64urlEncode(signer.sign(part))).kind, Json::Null);
}

}  // namespace
