// Panel settings as loaded and saved, favourite filters and the timed toast line.
#include <gtest/gtest.h>

#include <climits>

#include "store_rig.h"

namespace kelvatest {
namespace {

using kelva::Store;

TEST(StoreSettings, ALoadedValueThatIsNotAnObjectBecomesAnEmptyObject) {
    for (const char* text : {"null", "[1,2]", "\"follow\"", "3", "true"}) {
        StoreRig rig;
        // Stored settings have to be in place before make(), since the Store is never started here
        // and has them as soon as it is made.
        rig.platform.storedSettings = parsed(text);
        Store& store = rig.make();
        EXPECT_EQ(store.settings.kind, Json::Object) << text;
        EXPECT_TRUE(store.settings.members.empty()) << text;
        EXPECT_TRUE(store.favorites().empty()) << text;
    }
}

// Each case reads the favourites, toggles one id and compares the saved array. The save holds the
// ids as they were read, not the original elements, so a stored "x" is saved as 0.
TEST(StoreSettings, FavouritesReadLenientlyAndToggleWritesAnAscendingArray) {
    struct Case {
        const char* stored;
        std::set<int> reads;
        int toggle;
        const char* saved;
    };
    // Numbers round with halves away from zero and are held to the range of int; other elements,
    // and nan, read as 0. In the first case 3.6 gives 4, "x" gives 0 and 3 stays, so toggling 4
    // removes it and leaves [0,3]. In the second, 7 is not there yet and is added. A "favorites"
    // that is not an Array counts as empty.
    const Case cases[] = {
        {R"({"favorites":[3.6,"x",3]})", {0, 3, 4}, 4, "[0,3]"},
        {R"({"favorites":[2.5,-2.5,null]})", {-3, 0, 3}, 7, "[-3,0,3,7]"},
        {R"({"favorites":[nan,1e999,-1e999]})", {INT_MIN, 0, INT_MAX}, 0, "[-2147483648,2147483647]"},
        {R"({"favorites":{"3":true}})", {}, 3, "[3]"},
        {R"({"favorites":"3"})", {}, 3, "[3]"},
        {R"({})", {}, 12, "[12]"},
    };
    for (const Case& c : cases) {
        StoreRig rig;
        rig.platform.storedSettings = parsed(c.stored);
        Store& store = rig.make();
        EXPECT_EQ(store.favorites(), c.reads) << c.stored;
        store.toggleFavorite(c.toggle);
        ASSERT_EQ(rig.platform.saves.size(), 1u) << c.stored;
        EXPECT_EQ(written(rig.platform.saves[0]["favorites"]), c.saved) << c.stored;
        // The settings in memory must match what was saved, or the next save would write an old
        // list.
        EXPECT_EQ(written(store.settings["favorites"]), c.saved) << c.stored;
    }
}

TEST(StoreSettings, UnknownMembersSurviveEverySave) {
    StoreRig rig;
    rig.platform.storedSettings =
        parsed(R"({"follow":"yes","futureThing":{"a":[1,2]},"windowPos":[10,20],"favorites":[5]})");
    Store& store = rig.make();
    // 5 is stored, so this toggle removes it and leaves an empty array rather than dropping the
    // member. The toggle of 9 then starts from that empty list.
    store.toggleFavorite(5);
    store.toggleFavorite(9);
    ASSERT_EQ(rig.platform.saves.size(), 2u);
    // "follow" keeps its String although it is no Bool: a save passes on the members it does not
    // touch unchanged.
    EXPECT_EQ(written(rig.platform.saves[0]),
              R"({"favorites":[],"follow":"yes","futureThing":{"a":[1,2]},"windowPos":[10,20]})");
    EXPECT_EQ(written(rig.platform.saves[1]),
              R"({"favorites":[9],"follow":"yes","futureThing":{"a":[1,2]},"windowPos":[10,20]})");
}

TEST(StoreToasts, ALaterToastReplacesAnEarlierOneAndOnlyItsOwnTimerClearsIt) {
    StoreRig rig;
    Store& store = rig.make();
    store.say("First", 4);
    EXPECT_EQ(store.toastText, "First");
    EXPECT_EQ(rig.platform.repaints, 1);
    rig.platform.advance(2);
    store.say("Second", 4);
    EXPECT_EQ(store.toastText, "Second");
    // 4.1 seconds after the first toast, whose timer was due at 4. The second was shown at 2 and
    // is due at 6.
    rig.platform.advance(2.1);  // the first toast's timer has run
    EXPECT_EQ(store.toastText, "Second");
    rig.platform.advance(1.8);
    EXPECT_EQ(store.toastText, "Second");
    // At 5.9 seconds the text still stands. Counting from here shows that the clearing at 6 causes
    // exactly one repaint.
    const int repaints = rig.platform.repaints;
    rig.platform.advance(0.2);  // 4 seconds after the second call
    EXPECT_EQ(store.toastText, "");
    EXPECT_EQ(rig.platform.repaints, repaints + 1);
    // Only the two say() calls raised the number; the clearing by the timer did not.
    EXPECT_EQ(store.toastSeq, 2);
}

TEST(StoreToasts, AnEmptyTextClearsAtOnceAndArmsNoTimer) {
    StoreRig rig;
    Store& store = rig.make();
    store.say("Shown", 4);
    // The count includes the timer of "Shown", which stays armed when the text is cleared by hand.
    // An unchanged count means that the empty text added none.
    const std::size_t timers = rig.platform.timers.size();
    const int repaints = rig.platform.repaints;
    store.say("", 4);
    EXPECT_EQ(store.toastText, "");
    EXPECT_EQ(rig.platform.repaints, repaints + 1);
    EXPECT_EQ(rig.platform.timers.size(), timers);
    // A toast shown later is not cleared by the old timer.
    rig.platform.advance(1);
    store.say("Again", 4);
    // "Again" was shown at 1 second and is due at 5. The clock is now at 4.5, past the old timer
    // at 4 but before its own.
    rig.platform.advance(3.5);
    EXPECT_EQ(store.toastText, "Again");
}

}  // namespace
}  // namespace kelvatest
