// Filter selection and stepping on the plug-in's own labels, resetting the glass, buttons,
// bypass and the Fusion page.
#include <gtest/gtest.h>

#include <cmath>

#include "store_rig.h"

namespace kelvatest {
namespace {

using kelva::Store;

// Fixture for the commands that act on a connected store. SetUp connects first and then stores the
// number of requests sent so far in from, so sets() and the rig's "since" queries see only what
// the test itself caused.
class StoreCommands : public ::testing::Test {
protected:
    void SetUp() override {
        rig.startConnected();
        // The wrap-around cases rely on this count. A failed ASSERT in SetUp also keeps the test
        // body from running.
        ASSERT_EQ(rig.store->families.size(), 37u);
        from = rig.platform.requests.size();
    }
    Store& store() { return *rig.store; }
    std::vector<Json> sets() const { return rig.requestsSince(from, "set"); }
    StoreRig rig;
    // Index into rig.platform.requests; a test may move it forward to leave its own earlier
    // requests out.
    std::size_t from = 0;
};

TEST_F(StoreCommands, StepFilterMovesByFamilyAndWraps) {
    struct Case {
        double current;
        int direction;
        int selected;
    };
    // A step selects the first id of the family it lands on: 37 steps from 5 return to the same
    // family but select 4. The last row's selected value is not used, since the loop works out its
    // target.
    const Case cases[] = {
        {3, +1, 4},     // Linear Prism -> Ghost
        {3, -1, 1},     // -> Split Kaleidoscope
        {0, -1, 47},    // first -> last family, Optical Diffusion
        {48, +1, 0},    // last -> first
        {2.9, +1, 4},   // counts as 2, Linear Prism
        {77, +1, 1},    // in no family: counts as the first
        {-0.5, +1, 1},  // truncated toward zero: 0
        {NAN, +1, 1},   // not a number: 0
        {18, +1, 19},   // creative filters are families of their own
        {33, -1, 29},   // Starburst -> Spectral Streak
        {5, 37, 4},     // a whole turn
        {5, -2147483647 - 1, 5 /* see below */},
    };
    for (const Case& c : cases) {
        // Written straight into the store's mirror, so each row starts from its own value and not
        // from the previous step's result.
        store().values["filter"] = c.current;
        const std::size_t before = sets().size();
        store().stepFilter(c.direction);
        ASSERT_EQ(sets().size(), before + 1) << c.current << " " << c.direction;
        const int selected = static_cast<int>(sets().back()["values"]["filter"].number);
        if (c.direction == -2147483647 - 1) {
            // -2^31 families from Ghost (position 3) is position (3 - 2^31) mod 37.
            const long long n = 37, target = ((3LL - 2147483648LL) % n + n) % n;
            // In C++ % keeps the sign of the dividend, hence the added n: -2147483645 % 37 is -19,
            // and -19 + 37 gives position 18.
            EXPECT_EQ(selected, store().families[static_cast<std::size_t>(target)][0]);
        } else {
            EXPECT_EQ(selected, c.selected) << c.current << " " << c.direction;
        }
        EXPECT_EQ(rig.requestsSince(from, "undoBegin").back()["name"].str(""), "Filter");
    }
}

TEST_F(StoreCommands, ALockedFilterSelectionSendsNothing) {
    store().filterLocked = true;
    store().selectFilter(5);
    store().stepFilter(+1);
    EXPECT_TRUE(rig.commandsSince(from).empty());
    EXPECT_EQ(store().toastText, "Filter selection is locked");
    rig.platform.advance(4.1);
    EXPECT_EQ(store().toastText, "");
    store().filterLocked = false;
    // Status polls may have gone out while the clock ran for the toast, and the exact list below
    // must not contain them.
    from = rig.platform.requests.size();
    store().selectFilter(5);
    EXPECT_EQ(rig.commandsSince(from), (std::vector<std::string>{"undoBegin", "set", "undoEnd"}));
    EXPECT_EQ(written(sets()[0]["values"]), "{\"filter\":5}");
    // A selection is sent as a deep edit, unlike the live sets of a drag, which carry no "deep"
    // member.
    EXPECT_TRUE(sets()[0]["deep"].boolean);
}

TEST_F(StoreCommands, StepFilterWithoutACatalogueDoesNothing) {
    store().families.clear();
    store().stepFilter(+1);
    EXPECT_TRUE(rig.commandsSince(from).empty());
}

TEST_F(StoreCommands, ResetGlassSendsTheDefaultsInOneGroup) {
    store().resetGlass();
    EXPECT_EQ(rig.commandsSince(from), (std::vector<std::string>{"undoBegin", "set", "undoEnd"}));
    EXPECT_EQ(rig.requestsSince(from, "undoBegin")[0]["name"].str(""), "Reset glass orientation");
    EXPECT_EQ(written(sets()[0]["values"]), "{\"position\":[0.5,0.5],\"rotation\":0,\"tiltX\":0,\"tiltY\":0}");

    // Defaults are looked up at each reset, so changed definitions show in the next one. A missing
    // rotation is still sent as 0.
    store().defById["tiltY"].defaultValue = 7;
    store().defById["position"].defaultX = 0.25;
    store().defById.erase("rotation");
    store().resetGlass();
    EXPECT_EQ(written(sets().back()["values"]), "{\"position\":[0.25,0.5],\"rotation\":0,\"tiltX\":0,\"tiltY\":7}");

    // Without the position definition the whole reset is dropped. Counting all requests also rules
    // out an empty undo group.
    store().defById.erase("position");
    const std::size_t before = rig.platform.requests.size();
    store().resetGlass();
    EXPECT_EQ(rig.platform.requests.size(), before);
}

TEST_F(StoreCommands, PressReadsEveryValueAgainWhateverTheReply) {
    // The host refuses the press, yet the store reads the ids of all its definitions and shows no
    // toast.
    rig.host.failing["press"] = "No such button.";
    store().press("randomize");
    rig.platform.settle();
    EXPECT_EQ(rig.requestsSince(from, "press")[0]["id"].str(""), "randomize");
    EXPECT_EQ(rig.requestsSince(from, "values").back()["ids"].items.size(), store().defs.size());
    EXPECT_EQ(store().toastText, "");
}

TEST_F(StoreCommands, BypassShowsTheRequestAtOnceAndTheHostsAnswerAfter) {
    // The host's own replies stay held, so the line posted for each case is the only answer its
    // request gets.
    rig.host.delivery = [](const Json&) { return Delivery::hold(); };
    struct Case {
        bool on;
        const char* replied;  // members of the reply
        bool after;
    };
    // A numeric "bypass" replaces the requested state, with 2 and nan both counting as on. A reply
    // without one, or a failed reply, leaves the requested state in place.
    const Case cases[] = {
        {true, "\"ok\":true", true},
        {true, "\"ok\":true,\"bypass\":false", false},
        {false, "\"ok\":true,\"bypass\":2", true},
        {false, "\"ok\":true,\"bypass\":nan", true},
        {true, "\"ok\":false,\"error\":\"x\"", true},
        {true, "\"ok\":true,\"bypass\":\"no\"", true},
    };
    for (const Case& c : cases) {
        store().setBypass(c.on);
        EXPECT_EQ(store().bypass, c.on);
        const Json request = rig.requestsSince(from, "bypass").back();
        EXPECT_EQ(request["on"].boolean, c.on);
        // The rid ties the reply to its request. The cast matters because std::to_string on a
        // double would append decimals.
        rig.platform.postLine("{\"rid\":" + std::to_string(static_cast<int>(request["rid"].number)) + "," + c.replied + "}");
        rig.platform.settle();
        EXPECT_EQ(store().bypass, c.after) << c.replied;
    }
}

TEST_F(StoreCommands, OpenFusionPage) {
    store().openFusionPage();
    // The full list is compared, so opening the page must not open an undo group.
    ASSERT_EQ(rig.commandsSince(from), (std::vector<std::string>{"openPage"}));
    EXPECT_EQ(rig.requestsSince(from, "openPage")[0]["page"].str(""), "fusion");
}

}  // namespace
}  // namespace kelvatest
