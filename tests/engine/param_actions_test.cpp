/*
 * Checks the lists of parameter writes that the preset, randomize and reset actions produce,
 * together with the seed formula and the rule for which controls are in use. Each action returns
 * ParamWrite entries with a key, a kind and a value, so the tests compare the keys and then sample
 * entries by index. Those indices depend on the write order, so adding or moving a write shifts
 * them.
 */
#include "param_actions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "motion.h"
#include "randomize.h"

namespace {

std::vector<std::string> keysOf(const std::vector<vgx::ParamWrite>& writes) {
    std::vector<std::string> keys;
    for (const vgx::ParamWrite& w : writes) keys.push_back(w.key);
    return keys;
}

TEST(ParamActions, PresetWritesTheMoveInHostOrderFromTheDefaults) {
    const std::vector<std::string> order = {
        "glassMotion",   "pathDuration", "pathTravel",       "pathAmplitude", "pathCurvature",
        "pathEase",      "pathRotation", "pathTilt",         "pathProximity", "pathIrregularity",
        "pathDirection", "motionBlur",   "pathReverse",      "pathLoop",      "pathPingPong"};
    for (int index = 0; index < vgx::kGlassPresetCount; ++index) {
        const std::vector<vgx::ParamWrite> writes = vgx::glassPresetWrites(index);
        EXPECT_EQ(keysOf(writes), order) << index;
        // The expected values come from the kPresets row itself, so retuning a preset needs no
        // change here, while reordering the writes does.
        const vgx::GlassPreset& p = vgx::kPresets[index];
        EXPECT_EQ(writes[0].kind, vgx::WriteKind::Choice);
        EXPECT_EQ(writes[0].value, p.glassMotion);
        EXPECT_EQ(writes[1].value, p.duration);
        EXPECT_EQ(writes[10].value, p.direction);
        EXPECT_EQ(writes[11].value, p.motionBlur);
        EXPECT_EQ(writes[13].kind, vgx::WriteKind::Flag);
        EXPECT_EQ(writes[13].value, p.loop ? 1.0 : 0.0);
    }
    // An index below 0 or from kGlassPresetCount up must give an empty list, not the nearest
    // preset.
    for (int outside : {-1, vgx::kGlassPresetCount, 1000}) EXPECT_TRUE(vgx::glassPresetWrites(outside).empty());
}

TEST(ParamActions, RandomizeWritesNineNumbersThenTheSeed) {
    vgx::Settings s;
    s.filter = 5;
    // randomize fills s in place and randomizeWrites then reads it, so the writes are compared
    // with s and no random number is pinned.
    vgx::randomize(s, 1234);
    const std::vector<vgx::ParamWrite> writes = vgx::randomizeWrites(s);
    EXPECT_EQ(keysOf(writes), (std::vector<std::string>{"rotation", "proximity", "clarity", "feather", "chroma",
                                                         "irregularity", "strength", "tiltX", "tiltY", "seed"}));
    EXPECT_EQ(writes[0].value, s.rotation);
    EXPECT_EQ(writes[8].value, s.tiltY);
    EXPECT_EQ(writes[9].kind, vgx::WriteKind::Whole);
    EXPECT_EQ(writes[9].value, s.seed);
}

TEST(ParamActions, ResetWritesTheDefaultsOfNineteenControls) {
    const std::vector<vgx::ParamWrite> writes = vgx::resetWrites();
    // Stops the test on a short list, because front, back and index 11 are read below.
    ASSERT_EQ(writes.size(), 19u);
    const vgx::Settings d;
    const std::vector<std::string> ordered = keysOf(writes);
    const std::set<std::string> keys(ordered.begin(), ordered.end());
    EXPECT_EQ(keys.size(), 19u) << "no key twice";
    for (const char* kept : {"filter", "look", "glassMotion", "posX", "seed"}) EXPECT_FALSE(keys.count(kept));
    EXPECT_EQ(writes.front().key, std::string("proximity"));
    EXPECT_EQ(writes.front().value, d.proximity);
    EXPECT_EQ(writes.back().key, std::string("gap"));
    EXPECT_EQ(writes[11].value, 1.52);  // ior
}

// The second row works out as 1 x 7919 + 2 + 1250 = 9171. A filter of -1 takes one off the
// product, and so does a time of 0xFFFFFFFF, which is -1 modulo 2^32.
TEST(ParamActions, SeedIsPressTimes7919PlusFilterPlusTimeWrappingIn32Bits) {
    const struct {
        unsigned press;
        int filter;
        unsigned time;
        unsigned seed;
    } cases[] = {
        {1, 3, 0, 7922u},
        {1, 2, 1250, 9171u},
        {2, 0, 0, 15838u},
        {0x80000000u, 1, 0, 0x80000001u},  // 7919 is odd: the product wraps to the high bit
        {1, -1, 0, 7918u},
        {1, 0, 0xFFFFFFFFu, 7918u},
    };
    for (const auto& c : cases) EXPECT_EQ(vgx::randomizeSeed(c.press, c.filter, c.time), c.seed) << c.press;
}

}  // namespace

namespace {

TEST(ParamActions, ControlsInUseFollowFilterGlassSizeAndClearZone) {
    const struct {
        const char* key;
        int filter, glassSize;
        bool clearOn, inUse;
    } cases[] = {
        {"customSize", 0, 2, false, true},  {"customSize", 0, 1, false, false}, {"clearOffset", 0, 0, true, true},
        {"clearOffsetX", 0, 0, false, false}, {"clearOffsetY", 0, 0, true, true}, {"clearSize", 3, 2, false, false},
        {"scale", 16, 0, false, true},      {nullptr, 0, 0, false, true},
    };
    // The message replaces a null key with a word because streaming a null char pointer is
    // undefined.
    for (const auto& c : cases)
        EXPECT_EQ(vgx::controlInUse(c.key, c.filter, c.glassSize, c.clearOn), c.inUse) << (c.key ? c.key : "null");
    // For these five keys the answer must equal what filterUsesControl gives, so the two cannot
    // drift apart.
    for (const char* key : {"facets", "splitPos", "gap", "power", "twist"})
        for (int filter : {0, 16, 17, 46})
            EXPECT_EQ(vgx::controlInUse(key, filter, 0, false), vgx::filterUsesControl(filter, key)) << key << filter;
}

} // namespace
