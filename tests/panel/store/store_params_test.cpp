// Parameter definitions, values and the filter catalogue of the connected effect, with the
// effect's own definitions and filter labels taken from the built plug-in.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

#include "plugin_definitions.h"
#include "settings.h"
#include "store_rig.h"

namespace kelvatest {
namespace {

using kelva::ParamDef;
using kelva::Store;

TEST(ParamDefs, EveryMemberFallsBackToItsDefault) {
    struct Case {
        const char* json;
        std::function<void(const ParamDef&)> check;
    };
    const Case cases[] = {
        {R"({"defaultXY":[0.25]})", [](const ParamDef& d) { EXPECT_EQ(d.defaultX, 0.5); EXPECT_EQ(d.defaultY, 0.5); }},
        {R"({"defaultXY":[true,"x"]})", [](const ParamDef& d) { EXPECT_EQ(d.defaultX, 1); EXPECT_EQ(d.defaultY, 0.5); }},
        {R"({"defaultXY":[0.1,false,3]})", [](const ParamDef& d) { EXPECT_EQ(d.defaultX, 0.1); EXPECT_EQ(d.defaultY, 0); }},
        {R"({"defaultXY":{"0":1,"1":2}})", [](const ParamDef& d) { EXPECT_EQ(d.defaultX, 0.5); EXPECT_EQ(d.defaultY, 0.5); }},
        {R"({"precision":2.5})", [](const ParamDef& d) { EXPECT_EQ(d.precision, 3); }},
        {R"({"precision":-2.5})", [](const ParamDef& d) { EXPECT_EQ(d.precision, -3); }},
        {R"({"precision":"2"})", [](const ParamDef& d) { EXPECT_EQ(d.precision, 1); }},
        {R"({"precision":nan})", [](const ParamDef& d) { EXPECT_EQ(d.precision, 1); }},
        {R"({"precision":1e999})", [](const ParamDef& d) { EXPECT_EQ(d.precision, INT_MAX); }},
        {R"({"precision":-1e999})", [](const ParamDef& d) { EXPECT_EQ(d.precision, INT_MIN); }},
        {R"({"integer":2})", [](const ParamDef& d) { EXPECT_TRUE(d.integer); }},
        {R"({"integer":"true"})", [](const ParamDef& d) { EXPECT_FALSE(d.integer); }},
        {R"({"default":true,"min":false,"max":"9","dmin":null,"dmax":-4})",
         [](const ParamDef& d) {
             // Booleans become numbers here, while the string "9" is not converted, so max stays
             // at its default of 1. A negative dmax passes through as given.
             EXPECT_EQ(d.defaultValue, 1);
             EXPECT_EQ(d.min, 0);
             EXPECT_EQ(d.max, 1);
             EXPECT_EQ(d.dmin, 0);
             EXPECT_EQ(d.dmax, -4);
         }},
        {R"({"id":7,"name":null,"group":5,"control":["x"]})",
         [](const ParamDef& d) {
             // Text members take strings only. The number 7 does not become "7", and a group of
             // the wrong type falls back to "Main" rather than to an empty name.
             EXPECT_EQ(d.id, "");
             EXPECT_EQ(d.name, "");
             EXPECT_EQ(d.group, "Main");
             EXPECT_EQ(d.control, "");
         }},
        {R"({"options":["a",3,null,"b"]})",
         [](const ParamDef& d) { EXPECT_EQ(d.options, (std::vector<std::string>{"a", "", "", "b"})); }},
        {R"({"options":"a - b"})", [](const ParamDef& d) { EXPECT_TRUE(d.options.empty()); }},
        {R"(17)",
         [](const ParamDef& d) {
             // The whole definition is a bare number here, so no member can be found and the
             // defaults apply without an error.
             EXPECT_EQ(d.group, "Main");
             EXPECT_EQ(d.max, 1);
             EXPECT_EQ(d.precision, 1);
         }},
    };
    for (const Case& c : cases) {
        // The expectations sit in lambdas shared by one loop, so the trace is what tells a failing
        // case from the others.
        SCOPED_TRACE(c.json);
        c.check(kelva::parseParamDef(parsed(c.json)));
    }
}

TEST(ParamDefs, ThePluginsDefinitionsReadAsTheEffectDescribesThem) {
    const Json& defs = pluginDefinitions();
    // Fatal, because the loop below depends on the items of an array.
    ASSERT_EQ(defs.kind, Json::Array);
    std::map<std::string, ParamDef> byId;
    for (const Json& def : defs.items) byId[def["id"].str("")] = kelva::parseParamDef(def);
    // The keys the store itself names.
    for (const char* id : {"filter", "position", "tiltX", "tiltY", "rotation", "proximity", "scale", "ghost",
                           "separation"})
        EXPECT_EQ(byId.count(id), 1u) << id;
    // operator[] inserts an empty ParamDef for an id that is missing, so these lookups fail on
    // their values instead of throwing. The count checks above have to run first, since an
    // inserted entry would make a missing id look present.
    EXPECT_EQ(byId["filter"].options.size(), 50u);
    EXPECT_EQ(byId["filter"].control, "ComboControl");
    EXPECT_TRUE(byId["filter"].integer);
    EXPECT_EQ(byId["position"].defaultX, 0.5);
    EXPECT_EQ(byId["position"].defaultY, 0.5);
    EXPECT_EQ(byId["position"].group, "Optical Geometry");
    EXPECT_EQ(byId["mix"].group, "Main");
    EXPECT_EQ(byId["mix"].name, "Global Mix");
    EXPECT_EQ(byId["rotation"].min, -3600);
    EXPECT_EQ(byId["rotation"].dmax, 180);
    EXPECT_EQ(byId["ghost"].name, "Ghost Opacity");
    EXPECT_EQ(byId["separation"].name, "Ghost Separation");
}

// The families and categories of the effect's own 50 labels, in catalogue order.
TEST(FilterCatalogue, ThePluginsLabelsGiveTheLibrarysFamiliesAndCategories) {
    const std::vector<std::string> labels = pluginFilterLabels();
    // Fatal, as is the check on the entries below, because the test later indexes up to entry 49.
    ASSERT_EQ(labels.size(), 50u);
    const kelva::Catalogue built = kelva::buildCatalogue(labels);
    ASSERT_EQ(built.entries.size(), 50u);

    // Each inner list holds the catalogue indexes of one family, ordered by the family's first
    // index. The list is built up as 13 families for 0 to 17, 11 single creative ones, 3 groups
    // for 29 to 37, 9 singles for 38 to 46 and one last group of three, which makes 37.
    std::vector<std::vector<int>> families = {{0}, {1}, {2, 3}, {4, 5}, {6, 7}, {8}, {9}, {10, 11}, {12, 13},
                                              {14}, {15}, {16}, {17}};
    for (int creative = 18; creative <= 28; ++creative) families.push_back({creative});
    families.insert(families.end(), {{29, 30, 31, 32}, {33, 34, 35}, {36, 37}});
    for (int single = 38; single <= 46; ++single) families.push_back({single});
    families.push_back({47, 48, 49});
    EXPECT_EQ(built.families, families);

    // Categories do not follow unbroken runs of indexes: the singles from 38 to 46 are spread over
    // several of them, for example 40 in Prisms and 45 in Ghosting. A filter inserted in the
    // middle of the catalogue therefore shifts the expected numbers in many sets.
    const std::map<std::string, std::set<int>> categories = {
        {"Prisms", {0, 1, 2, 3, 40, 42}},
        {"Ghosting", {4, 5, 6, 7, 8, 9, 45}},
        {"Ripple & Refraction", {10, 11, 12, 13, 14, 15, 39, 43, 44, 46}},
        {"Diopter & Focus", {16, 17, 38}},
        {"Light & Spectrum", {29, 30, 31, 32, 33, 34, 35, 36, 37, 41}},
        {"Diffusion", {47, 48, 49}},
        {"Creative Glass", {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}},
    };
    // Sets ignore order and repeats, so the loop after the comparison also checks that every entry
    // carries its own position as its index.
    std::map<std::string, std::set<int>> found;
    for (const kelva::FilterEntry& e : built.entries) found[e.category].insert(e.index);
    EXPECT_EQ(found, categories);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(built.entries[i].index, i);

    const kelva::FilterEntry& ghost = built.entries[5];
    EXPECT_EQ(ghost.family, "Ghost");
    EXPECT_EQ(ghost.variant, "Full");
    EXPECT_TRUE(ghost.hasVariant);
    // The "Creative - " prefix is taken off before the family is read, so its separator does not
    // count as one between family and variant. The label itself keeps the full text.
    const kelva::FilterEntry& splitPrism = built.entries[18];
    EXPECT_EQ(splitPrism.label, "Creative - Split Prism");
    EXPECT_EQ(splitPrism.family, "Split Prism");
    EXPECT_EQ(splitPrism.variant, "");
    EXPECT_FALSE(splitPrism.hasVariant);
    EXPECT_EQ(built.entries[38].family, "Magnifying Glass");
    EXPECT_FALSE(built.entries[38].hasVariant);
    // This is a fixed order of its own, not the order of first appearance: Creative Glass comes
    // last although its indexes 18 to 28 precede those of Light & Spectrum.
    EXPECT_EQ(Store::filterCategories(),
              (std::vector<std::string>{"Prisms", "Ghosting", "Ripple & Refraction", "Diopter & Focus",
                                        "Light & Spectrum", "Diffusion", "Creative Glass"}));
}

TEST(FilterCatalogue, LabelsOutsideTheEffectsOwn) {
    // The position of each label matters as much as its text. Without the full creative prefix the
    // category follows the index, so index 2 lands in Prisms and index 7 in Ghosting whatever the
    // label says.
    const kelva::Catalogue built = kelva::buildCatalogue(
        {"Prism - Wide - Tall", "Creative - ", "Creative -Glass", "Solo", "Prism - Narrow", "", "A - ", " - B"});
    ASSERT_EQ(built.entries.size(), 8u);
    EXPECT_EQ(built.entries[0].family, "Prism");
    EXPECT_EQ(built.entries[0].variant, "Wide - Tall");  // split at the first separator only
    // Nothing is left after the prefix, so the family is empty, yet the prefix alone still decides
    // the category over index 1.
    EXPECT_EQ(built.entries[1].family, "");
    EXPECT_EQ(built.entries[1].category, "Creative Glass");
    EXPECT_EQ(built.entries[2].family, "Creative -Glass");  // not the whole prefix
    EXPECT_EQ(built.entries[2].category, "Prisms");
    EXPECT_EQ(built.entries[6].family, "A");
    EXPECT_EQ(built.entries[6].variant, "");
    // hasVariant records that a separator was found, not that text follows it. "A - " therefore
    // has a variant that is empty, unlike a label with no separator at all.
    EXPECT_TRUE(built.entries[6].hasVariant);
    EXPECT_EQ(built.entries[7].family, "");
    EXPECT_EQ(built.entries[7].category, "Ghosting");
    // "Prism" at 0 and 4 share one family; the empty families of 1, 5 and 7 too.
    EXPECT_EQ(built.families,
              (std::vector<std::vector<int>>{{0, 4}, {1, 5, 7}, {2}, {3}, {6}}));
    EXPECT_TRUE(kelva::buildCatalogue({}).entries.empty());
    EXPECT_TRUE(kelva::buildCatalogue({}).families.empty());
    // Sixty labels run past the fifty known indexes. Index 55 shows the category given to a plain
    // label beyond them.
    std::vector<std::string> many(60, "X");
    EXPECT_EQ(kelva::buildCatalogue(many).entries[55].category, "Diopter & Focus");
}

// paramLabel relabels "ghost" and "separation" for exactly the engine's light and diffusion filters.
TEST(FilterCatalogue, RelabelledFiltersAreTheEnginesLightAndDiffusionFilters) {
    StoreRig rig;
    Store& store = rig.make();
    // Three indexes on either side of the catalogue are included, where the label passed in must
    // come back unchanged.
    for (int filter = -3; filter < vgx::kFilterCount + 3; ++filter) {
        // Tested before kFilters is indexed, since the loop deliberately leaves the array's range
        // at both ends.
        const bool inCatalogue = filter >= 0 && filter < vgx::kFilterCount;
        const std::string category = inCatalogue ? vgx::kFilters[filter].category : "";
        const bool light = category == "Light & Spectrum", diffusion = category == "Diffusion";
        EXPECT_EQ(store.paramLabel("ghost", "Ghost Opacity", filter),
                  light ? "Light Intensity" : diffusion ? "Diffusion Strength" : "Ghost Opacity")
            << filter;
        EXPECT_EQ(store.paramLabel("separation", "Ghost Separation", filter),
                  light ? "Light Length" : diffusion ? "Diffusion Radius" : "Ghost Separation")
            << filter;
        EXPECT_EQ(store.paramLabel("mix", "Global Mix", filter), "Global Mix") << filter;
    }
}

// A started Store, connected to the host's one instance, whose replies the test writes itself.
class StoreValues : public ::testing::Test {
protected:
    // The order matters: the host answers on its own while the connection is made, so definitions
    // and values are loaded. Only then is delivery switched to hold, after which a request stays
    // open until the test calls reply().
    void SetUp() override {
        rig.startConnected();
        ASSERT_TRUE(rig.store->isConnected);
        rig.host.delivery = [](const Json&) { return Delivery::hold(); };
    }
    // Answers the latest request of `cmd` with the given members.
    void reply(const std::string& cmd, const std::string& members) {
        // The search covers all requests since the start, including those answered during SetUp,
        // and takes the last one. A test must therefore trigger its request before calling
        // reply(), or the answer would carry the id of an older one.
        const auto sent = rig.requestsSince(0, cmd);
        // A fatal check in a helper leaves only the helper; the calling test carries on after it.
        ASSERT_FALSE(sent.empty()) << cmd;
        // The cast to int keeps std::to_string from writing the id with decimals, as it would for
        // a double.
        const int rid = static_cast<int>(sent.back()["rid"].number);
        rig.platform.postLine("{\"rid\":" + std::to_string(rid) + (members.empty() ? "" : ",") + members + "}");
        rig.platform.settle();
    }
    Store& store() { return *rig.store; }
    StoreRig rig;
};

TEST_F(StoreValues, DefinitionsAndValuesOfTheConnectedInstanceAreLoaded) {
    EXPECT_EQ(store().defs.size(), pluginDefinitions().items.size());
    EXPECT_EQ(store().catalogue.size(), 50u);
    EXPECT_EQ(store().families.size(), 37u);
    EXPECT_EQ(store().variantsOf(3), (std::vector<int>{2, 3}));
    // An index that belongs to no family is returned as its own only variant, so callers always
    // get at least the filter they asked about.
    EXPECT_EQ(store().variantsOf(99), (std::vector<int>{99}));
    EXPECT_EQ(store().value("mix"), 100);
    EXPECT_EQ(store().xyValues.at("position"), std::make_pair(0.5, 0.5));
    // The definitions' reply asked for every defined id, in definition order.
    const auto asked = rig.requestsSince(0, "values");
    ASSERT_FALSE(asked.empty());
    // Fatal, because the next line reads the first element of both lists.
    ASSERT_EQ(asked.back()["ids"].items.size(), store().defs.size());
    EXPECT_EQ(asked.back()["ids"].items[0].str(""), store().defs[0].id);
}

TEST_F(StoreValues, ValuesReplyStoresNumbersAndPairsAndIgnoresTheRest) {
    store().refreshValues(nullptr);
    reply("values", R"("ok":true,"values":{"position":[0.3,0.7,9],"pivot":[0.3],"clearOffset":[true,"x"],)"
                    R"("mix":"40","look":2,"chroma":null},"animated":["mix",3],"disabled":["tiltX"],"bypass":1,"outsideClip":"yes")");
    // The third number is ignored; a pair needs at least two elements, which is why the single
    // number for pivot below changes nothing.
    EXPECT_EQ(store().xyValues.at("position"), std::make_pair(0.3, 0.7));
    EXPECT_EQ(store().xyValues.at("pivot"), std::make_pair(0.0, 0.0));  // default kept
    // An element of a long enough pair is read by itself: true becomes 1, and "x" falls back to 0.
    EXPECT_EQ(store().xyValues.at("clearOffset"), std::make_pair(1.0, 0.0));
    // The string "40" is not taken as a number, so the value loaded at connection stays. The null
    // for chroma is treated the same way.
    EXPECT_EQ(store().value("mix"), 100);
    EXPECT_EQ(store().value("look"), 2);
    EXPECT_EQ(store().value("chroma"), 30);
    // The number 3 in the list is not skipped but read as an empty string, which then sits in the
    // set as an id.
    EXPECT_EQ(store().animated, (std::set<std::string>{"", "mix"}));
    EXPECT_EQ(store().disabled, (std::set<std::string>{"tiltX"}));
    // A nonzero number counts as true for a flag, while the string "yes" does not.
    EXPECT_TRUE(store().bypass);
    EXPECT_FALSE(store().outsideClip);

    // A reply for some ids clears their flags only.
    const std::vector<std::string> ids = {"mix"};
    store().refreshValues(&ids);
    reply("values", R"("ok":true,"values":{},"bypass":false)");
    // Only "mix" was asked for and the reply lists no animated ids, so its flag goes. The empty id
    // and tiltX were not part of the request and keep theirs.
    EXPECT_EQ(store().animated, (std::set<std::string>{""}));
    EXPECT_EQ(store().disabled, (std::set<std::string>{"tiltX"}));
    EXPECT_FALSE(store().bypass);
}

TEST_F(StoreValues, ARepliesOfAnEarlierConnectionOrDuringADragChangeNothing) {
    store().refreshValues(nullptr);
    // Keeps the request's id, so that it can be answered after the connection has moved on.
    const Json staleRequest = rig.platform.requests.back();
    const kelva::ConnectedInstance other = [] {
        kelva::ConnectedInstance c;
        c.id = "clip-2";
        c.tool = "Kelva9";
        return c;
    }();
    const int generation = store().generation;
    store().setConnected(&other);
    EXPECT_EQ(store().generation, generation + 1);
    // The copies are taken after the switch, so the comparison below measures the late reply alone
    // and not the change of connection.
    const auto values = store().values;
    const auto xy = store().xyValues;
    rig.platform.postLine("{\"rid\":" + std::to_string(static_cast<int>(staleRequest["rid"].number)) +
                          R"(,"ok":true,"values":{"mix":1,"position":[0,0]},"bypass":true,"animated":["mix"]})");
    rig.platform.settle();
    EXPECT_EQ(store().values, values);
    EXPECT_EQ(store().xyValues, xy);
    EXPECT_FALSE(store().bypass);
    EXPECT_TRUE(store().animated.empty());

    // The new connection's definitions arrive; a drag is open when its values come.
    reply("defs", R"("ok":true,"defs":[{"id":"mix","default":100}])");
    // Set only after the definitions' reply, which is what sends the values request. The drag thus
    // begins while that request is open, and its reply must be dropped when it arrives.
    store().gestureActive = true;
    reply("values", R"("ok":true,"values":{"mix":1},"bypass":true,"outsideClip":true)");
    EXPECT_EQ(store().value("mix"), values.at("mix"));
    EXPECT_FALSE(store().bypass);
    EXPECT_FALSE(store().outsideClip);
    // A failed reply during a drag neither toasts nor disconnects.
    store().refreshValues(nullptr);
    reply("values", R"("ok":false,"error":"gone","connected":false)");
    EXPECT_TRUE(store().isConnected);
    EXPECT_EQ(store().toastText, "");
}

TEST_F(StoreValues, AFailedValuesReplyToastsItsErrorAndDisconnectsWhenTheHostSaysSo) {
    store().say("Earlier", 4);
    store().refreshValues(nullptr);
    reply("values", R"("ok":false,"error":"","connected":true)");
    EXPECT_EQ(store().toastText, "Earlier");  // no error text: the toast is left alone
    EXPECT_TRUE(store().isConnected);

    const auto values = store().values;
    store().refreshValues(nullptr);
    reply("values", R"("ok":false,"error":"The effect was deleted.","values":{"mix":3})");
    EXPECT_EQ(store().toastText, "The effect was deleted.");
    // The reply carried a value for mix, but a failed reply's values are not applied even when
    // they are well formed.
    EXPECT_EQ(store().values, values);
    EXPECT_TRUE(store().isConnected);  // "connected" missing: no disconnect

    const int generation = store().generation;
    // Counted before the refresh, so the two commands checked below are the values request itself
    // and the status request that follows the disconnect.
    const std::size_t before = rig.platform.requests.size();
    store().refreshValues(nullptr);
    // The number 0 for "ok" counts as a failure just like false.
    reply("values", R"("ok":0,"error":"The effect was deleted.","connected":false)");
    EXPECT_FALSE(store().isConnected);
    EXPECT_EQ(store().generation, generation + 1);
    EXPECT_TRUE(store().values.empty());
    EXPECT_TRUE(store().xyValues.empty());
    EXPECT_FALSE(store().defs.empty());  // definitions stay for the library
    EXPECT_EQ(store().catalogue.size(), 50u);
    const auto sent = rig.commandsSince(before);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], "status");  // asked at once
}

TEST_F(StoreValues, DefinitionsWithARepeatedIdOrWithoutAFilterChoice) {
    store().loadDefs();
    reply("defs", R"("defs":[{"id":"mix","name":"First"},{"id":"look"},{"id":"mix","name":"Second"}])");
    ASSERT_EQ(store().defs.size(), 3u);
    EXPECT_EQ(store().defs[0].name, "First");
    EXPECT_EQ(store().defs[2].name, "Second");
    // The list keeps all three definitions in order, while the map has one entry per id and the
    // later definition wins, so "mix" is found as "Second".
    EXPECT_EQ(store().defById.size(), 2u);
    EXPECT_EQ(store().defById.at("mix").name, "Second");
    // The catalogue is built from the options of the filter definition. With none in this reply
    // the earlier fifty entries are dropped, and variantsOf(3) returns just 3 instead of 2 and 3.
    EXPECT_TRUE(store().catalogue.empty());
    EXPECT_TRUE(store().families.empty());
    EXPECT_EQ(store().variantsOf(3), (std::vector<int>{3}));
    const auto asked = rig.requestsSince(0, "values").back()["ids"];
    // The ids come from the list and not the map, so the repeated "mix" is asked for twice.
    ASSERT_EQ(asked.items.size(), 3u);
    EXPECT_EQ(asked.items[2].str(""), "mix");

    // A reply without "defs" (failed, or made up by the Store) empties them; the values asked are none.
    store().loadDefs();
    reply("defs", R"("ok":false,"error":"busy")");
    EXPECT_TRUE(store().defs.empty());
    EXPECT_TRUE(store().defById.empty());
    const Json emptyIds = rig.requestsSince(0, "values").back()["ids"];
    // The member must be present as an empty array, not left out.
    EXPECT_EQ(emptyIds.kind, Json::Array);
    EXPECT_TRUE(emptyIds.items.empty());
}

TEST_F(StoreValues, DefinitionsOfAnEarlierConnectionAreDropped) {
    store().loadDefs();
    const Json stale = rig.platform.requests.back();
    // Disconnecting while the definitions request is open makes its later reply belong to an
    // earlier connection.
    store().setConnected(nullptr);
    const std::size_t defs = store().defs.size();
    rig.platform.postLine("{\"rid\":" + std::to_string(static_cast<int>(stale["rid"].number)) +
                          R"(,"ok":true,"defs":[{"id":"only"}]})");
    rig.platform.settle();
    EXPECT_EQ(store().defs.size(), defs);
    EXPECT_EQ(store().catalogue.size(), 50u);
}

TEST_F(StoreValues, NothingIsAskedWhileNotConnected) {
    store().setConnected(nullptr);
    // Taken after disconnecting, so anything sent by that step is not counted against the two
    // refreshes.
    const std::size_t before = rig.platform.requests.size();
    store().refreshValues(nullptr);
    const std::vector<std::string> ids = {"mix"};
    store().refreshValues(&ids);
    EXPECT_EQ(rig.platform.requests.size(), before);
}

// The pose is put together from three sources in turn: a stored value, then the definition's
// default for members that consult it, then a fixed number. The test adds these sources one after
// another to show which one wins.
TEST(StoreGlassPose, BeforeAnyValuesTheDefinitionsAndFixedDefaultsHold) {
    StoreRig rig;
    Store& store = rig.make();
    kelva::GlassPose pose = store.glassPose();
    EXPECT_EQ(pose.filter, 0);
    EXPECT_EQ(pose.tiltX, 0);
    EXPECT_EQ(pose.posX, 0.5);
    EXPECT_EQ(pose.posY, 0.5);
    EXPECT_EQ(pose.proximity, 50);
    EXPECT_EQ(pose.scale, 100);
    EXPECT_TRUE(pose.dim);
    EXPECT_FALSE(pose.hover);

    kelva::ParamDef filter, tilt, proximity;
    filter.id = "filter";
    filter.defaultValue = 2.5;
    tilt.id = "tiltX";
    tilt.defaultValue = -12;
    proximity.id = "proximity";
    proximity.defaultValue = 80;  // not consulted
    // Only defById is filled, which is enough for glassPose; the defs list stays untouched.
    for (const auto& def : {filter, tilt, proximity}) store.defById[def.id] = def;
    pose = store.glassPose();
    // The filter is an index, so the default of 2.5 is rounded to 3, while the tilt keeps its
    // number as it is.
    EXPECT_EQ(pose.filter, 3);
    EXPECT_EQ(pose.tiltX, -12);
    EXPECT_EQ(pose.proximity, 50);

    // Converting a double that does not fit an int is undefined in C++, so these inputs need
    // defined results: NaN gives 0, the infinities and 1e300 stop at the int limits, and 48.5
    // rounds up to 49.
    const double odd[] = {NAN, INFINITY, -INFINITY, 1e300, 48.5};
    const int expected[] = {0, INT_MAX, INT_MIN, INT_MAX, 49};
    for (int i = 0; i < 5; ++i) {
        // A stored value now takes precedence over the definition's default of 2.5 set above.
        store.values["filter"] = odd[i];
        EXPECT_EQ(store.glassPose().filter, expected[i]) << odd[i];
    }
    store.values["scale"] = 140;
    store.xyValues["position"] = {0.2, 0.9};
    // Set by hand, without a real connection, to show dim go from true to false.
    store.isConnected = true;
    pose = store.glassPose();
    EXPECT_EQ(pose.scale, 140);
    EXPECT_EQ(pose.posX, 0.2);
    EXPECT_EQ(pose.posY, 0.9);
    EXPECT_FALSE(pose.dim);
}

}  // namespace
}  // namespace kelvatest
