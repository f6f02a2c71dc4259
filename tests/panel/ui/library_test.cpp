// The filter library overlay with the real 50 filters of the built plug-in behind the scripted
// host: layout, search, scrolling, preview stills from a Resources folder written with libjpeg,
// cards and stars, and the glass thumbnails with their one-per-tick job.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "palette.h"
#include "panel_rig.h"
#include "test_files.h"
#include "test_images.h"

namespace kelvatest {
namespace {

using kelva::Key;
using kelva::Pt;

constexpr float kGlassCard = 197;

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The panel rig with the library open and what the library's tests read from a frame.
struct LibraryRig : PanelRig {
    kelva::Panel& open() {
        startConnected();
        panel->libraryOpen = true;
        frame();
        return *panel;
    }
    kelva::Panel& p() { return *panel; }
    kelva::Rect list() const { return region("libscroll")->rect; }
    const kelva::HitRegion* card(int filter) const { return region("card:" + std::to_string(filter)); }

    // The filters whose cards the frame registered, in drawing order.
    std::vector<int> cardsInView() const {
        std::vector<int> found;
        for (const kelva::HitRegion& r : panel->hits)
            if (startsWith(r.id, "card:")) found.push_back(std::stoi(r.id.substr(5)));
        return found;
    }
    // The picture drawn at the card's top-left corner, or null.
    const kelva::Image* pictureOf(int filter) const {
        const kelva::HitRegion* r = card(filter);
        if (!r) return nullptr;
        for (const PaintCall& c : painter.of("drawImage"))
            if (c.rect.x == r->rect.x && c.rect.y == r->rect.y) return c.image;
        return nullptr;
    }
    // Scrolls by notches (negative: down) with the pointer in the middle of the list.
    void wheelList(float notches) {
        const kelva::Rect r = list();
        wheelAt({r.x + r.w / 2, r.y + r.h / 2}, notches);
    }
    // "set" requests that carried the filter.
    std::size_t filterSets(std::size_t from) const {
        std::size_t n = 0;
        for (const Json& request : hostRequests("set", from))
            if (request["values"].kind == Json::Object && request["values"].members.count("filter")) ++n;
        return n;
    }
    // One turn of the timer queue: the shortest delay it arms is 1 ms.
    void tick() { rig.platform.advance(0.01); }
};

class Library : public ::testing::Test {
protected:
    LibraryRig rig;
};

// ---- layout and search ----

TEST_F(Library, OpensOverEverythingBelowTheStripWithTheFirstSectionAtItsPlace) {
    rig.showInMain([](kelva::Panel&) {});  // the instrument would draw a title and category too
    rig.open();
    const kelva::HitRegion* background = rig.region("libbg");
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->rect.y, 68);
    EXPECT_EQ(background->rect.h, 642);
    // Glass mode without a set selector: the list starts under the search row's separator.
    EXPECT_EQ(rig.list().y, 68 + 52.5f + 13.5f + 1);
    EXPECT_EQ(rig.painter.text("PRISMS").centre.y, rig.list().y + 26);
    EXPECT_EQ(rig.region("card:0")->rect.y, rig.list().y + 46);
    // The six prisms fill three rows, 209 apart; the next section starts below the list.
    EXPECT_EQ(rig.cardsInView(), (std::vector<int>{0, 1, 2, 3, 40, 42}));
    EXPECT_EQ(rig.region("card:2")->rect.y - rig.region("card:0")->rect.y, 209);
    EXPECT_EQ(rig.region("card:1")->rect.x, 191);
    // Names and variant lines under every card, the current filter in the accent.
    const std::string family = rig.p().store.catalogue[0].family;
    const PaintCall name = rig.painter.text(family);
    EXPECT_EQ(name.font.weight, 2);
    EXPECT_EQ(name.centre.y, rig.region("card:0")->rect.y + 165 + 12);
}

TEST_F(Library, SearchFindsByCategoryNarrowsWhileTypingAndEscapeEmptiesIt) {
    rig.showInMain([](kelva::Panel&) {});  // the instrument would draw a title and category too
    rig.open();
    rig.wheelList(-3);
    ASSERT_GT(rig.p().libraryScroll, 0);
    rig.click("search");
    for (char c : std::string("RIPPLE")) {
        rig.type(std::string(1, c));
        EXPECT_EQ(rig.p().libraryScroll, 0) << "after " << c;
        rig.wheelList(-1);  // so the next character has a scroll to reset
    }
    EXPECT_EQ(rig.p().librarySearch, "RIPPLE");
    rig.wheelList(100);
    bool byCategoryOnly = false;
    const std::vector<int> shown = rig.cardsInView();
    ASSERT_FALSE(shown.empty());
    for (int filter : shown) {
        const kelva::FilterEntry& e = rig.p().store.catalogue[filter];
        const bool byLabel = e.label.find("Ripple") != std::string::npos || e.label.find("ripple") != std::string::npos;
        EXPECT_TRUE(byLabel || e.category == "Ripple & Refraction") << e.label;
        if (!byLabel) byCategoryOnly = true;
    }
    EXPECT_TRUE(byCategoryOnly) << "no card found by its category alone";
    EXPECT_TRUE(rig.painter.drew("RIPPLE & REFRACTION"));
    EXPECT_FALSE(rig.painter.drew("PRISMS"));

    EXPECT_TRUE(rig.key(Key::Escape));
    EXPECT_EQ(rig.p().librarySearch, "");
    EXPECT_TRUE(rig.p().libraryOpen);
    EXPECT_TRUE(rig.painter.drew("PRISMS"));
    EXPECT_TRUE(rig.key(Key::Escape));
    EXPECT_FALSE(rig.p().libraryOpen);
    EXPECT_FALSE(rig.painter.drew("Library"));
}

TEST_F(Library, NoMatchesLeaveAnEmptyListWithoutAScrollbar) {
    rig.open();
    rig.click("search");
    rig.type("zzz no such glass");
    EXPECT_TRUE(rig.cardsInView().empty());
    for (const PaintCall& c : rig.painter.of("fillRoundRect")) EXPECT_NE(c.rect.x, 367) << "a scrollbar";
    rig.wheelList(-5);
    EXPECT_EQ(rig.p().libraryScroll, 0);
}

// ---- scrolling ----

TEST_F(Library, TheWheelScrollsFortyEightANotchWithinTheContent) {
    rig.open();
    rig.wheelList(-1);
    EXPECT_EQ(rig.p().libraryScroll, 48);
    rig.wheelList(-2.5f);
    EXPECT_EQ(rig.p().libraryScroll, 168);
    rig.wheelList(4);
    EXPECT_EQ(rig.p().libraryScroll, 0);
    rig.wheelList(-1000);
    const float end = rig.p().libraryScroll;
    EXPECT_GT(end, 0);
    // At the end, the last card's bottom and the list's margin meet the list's bottom edge.
    const std::vector<int> shown = rig.cardsInView();
    ASSERT_FALSE(shown.empty());
    const kelva::HitRegion* last = rig.region("card:" + std::to_string(shown.back()));
    EXPECT_EQ(last->rect.y + last->rect.h + 16, rig.list().y + rig.list().h);
    rig.wheelList(-1);
    EXPECT_EQ(rig.p().libraryScroll, end);
    // The scrollbar's thumb sits at the bottom.
    const auto bars = rig.painter.of("fillRoundRect");
    const auto bar = std::find_if(bars.begin(), bars.end(), [](const PaintCall& c) { return c.rect.x == 367; });
    ASSERT_NE(bar, bars.end());
    EXPECT_NEAR(bar->rect.y + bar->rect.h + 4, rig.list().y + 2 + rig.list().h, 0.01);
}

TEST_F(Library, TheHeaderTakesTheWheelSoNothingBelowItTurns) {
    int turned = 0;
    rig.make();
    rig.showInMain([&](kelva::Panel& p) {
        kelva::HitRegion below;
        below.id = "below";
        below.rect = {0, 68, 372, 532};
        below.onWheel = [&](float, kelva::Mods) { ++turned; };
        p.hits.push_back(below);
    });
    rig.open();
    rig.wheelAt({200, 90}, -3);   // the title row
    rig.wheelAt({200, 125}, -3);  // the search row
    EXPECT_EQ(turned, 0);
    EXPECT_EQ(rig.p().libraryScroll, 0);
    rig.wheelList(-1);
    EXPECT_EQ(turned, 0);
}

TEST_F(Library, FavouritesOnlyAndTheModeSwitchStartAtTheTop) {
    rig.open();
    rig.wheelList(-2);
    rig.click("favonly");
    EXPECT_TRUE(rig.p().libraryFavOnly);
    EXPECT_EQ(rig.p().libraryScroll, 0);
    EXPECT_TRUE(rig.cardsInView().empty());
    rig.click("favonly");
    rig.wheelList(-2);
    rig.click("libmode:0");
    EXPECT_EQ(rig.p().libraryScroll, 0);
    EXPECT_EQ(rig.p().store.settings["libraryMode"].str(""), "glass");
}

TEST_F(Library, StateSurvivesClosingAndTheCloseButtonClosesIt) {
    rig.open();
    rig.click("search");
    rig.type("prism");
    rig.wheelList(-1);
    const float scroll = rig.p().libraryScroll;
    rig.click("libclose");
    EXPECT_FALSE(rig.p().libraryOpen);
    EXPECT_EQ(rig.p().editId, "");
    rig.p().libraryOpen = true;
    rig.frame();
    EXPECT_EQ(rig.p().librarySearch, "prism");
    EXPECT_EQ(rig.p().libraryScroll, scroll);
}

// ---- cards and stars ----

TEST_F(Library, ACardChosenByAPressThatEndsAnywhereInOneUndoGroup) {
    rig.open();
    const std::size_t from = rig.mark();
    const std::size_t steps = rig.rig.host.undoSteps.size();
    rig.press(rig.centreOf("card:3"));
    EXPECT_EQ(rig.filterSets(from), 0u);  // not on the press
    rig.moveTo({360, 700});
    rig.release({360, 700});
    rig.advance(0.1);
    EXPECT_EQ(rig.filterSets(from), 1u);
    EXPECT_EQ(rig.rig.host.valueOf("k1", "filter").number, 3);
    EXPECT_EQ(rig.rig.host.undoSteps.size(), steps + 1);
    EXPECT_EQ(undoLogFault(rig.rig.host.requests), "");
    // The chosen card is outlined in the accent.
    const kelva::HitRegion* card = rig.region("card:3");
    bool outlined = false;
    for (const PaintCall& c : rig.painter.of("strokeRoundRect"))
        if (c.rect.x == card->rect.x + 0.75f && c.rect.y == card->rect.y + 0.75f && c.width == 1.5f) outlined = true;
    EXPECT_TRUE(outlined);
}

TEST(LibraryCards, StarsToggleFavouritesWithoutChoosingEvenWhenCardsRefuse) {
    struct Case {
        const char* name;
        std::function<void(kelva::Panel&)> state;
        bool cardsChoose;
    } cases[] = {
        {"connected", [](kelva::Panel&) {}, true},
        {"locked", [](kelva::Panel& p) { p.store.filterLocked = true; }, false},
        {"disconnected", [](kelva::Panel& p) { p.store.disconnect(""); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryRig rig;
        rig.open();
        c.state(rig.p());
        rig.frame();
        const std::size_t from = rig.mark();
        rig.click("fav:40");
        EXPECT_EQ(rig.p().store.favorites(), (std::set<int>{40}));
        ASSERT_FALSE(rig.rig.platform.saves.empty());
        EXPECT_EQ(rig.rig.platform.saves.back()["favorites"].items.size(), 1u);
        rig.click("fav:40");
        EXPECT_TRUE(rig.p().store.favorites().empty());
        rig.advance(0.1);
        EXPECT_EQ(rig.filterSets(from), 0u);
        rig.click("card:1");
        rig.advance(0.1);
        EXPECT_EQ(rig.filterSets(from), c.cardsChoose ? 1u : 0u);
    }
}

TEST(LibraryCards, AHostFilterValueOutsideTheCatalogueMarksNoCard) {
    struct Case {
        double value;
        int marked;  // -1: none
    } cases[] = {{-1, -1}, {60, -1}, {1e12, -1}, {-1e12, -1}, {2.4, 2}, {39.5, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        LibraryRig rig;
        rig.open();
        rig.rig.host.connected()->values["filter"] = Json(c.value);
        rig.p().store.refreshValues(nullptr);
        rig.advance(0.1);
        rig.frame();
        int marked = -1;
        for (const PaintCall& call : rig.painter.of("strokeRoundRect"))
            if (call.width == 1.5f && call.color.r == kelva::kAccent.r)
                for (int filter : rig.cardsInView())
                    if (call.rect.x == rig.card(filter)->rect.x + 0.75f &&
                        call.rect.y == rig.card(filter)->rect.y + 0.75f)
                        marked = filter;
        EXPECT_EQ(marked, c.marked);
    }
}

TEST_F(Library, TheStarIsDrawnFilledForFavouritesAndOnlyTakesPressesWhenWhole) {
    rig.rig.platform.storedSettings.set("favorites", Json(Json::Array));
    rig.open();
    rig.click("fav:2");
    EXPECT_EQ(rig.painter.of("fillPolygon").size(), 1u);  // the one filled star
    // Scroll so the first row's stars are cut by the list's top: they take no presses.
    rig.wheelList(-1);
    for (const kelva::HitRegion& r : rig.p().hits)
        if (r.id == "fav:0" || r.id == "fav:1") ADD_FAILURE() << r.id << " registered while cut";
    rig.click("favonly");
    EXPECT_EQ(rig.cardsInView(), (std::vector<int>{2}));
}

// ---- preview stills ----

class LibraryStills : public Library {
public:
    void SetUp() override {
        resources = scratch / "Resources";
        ::mkdir(resources.c_str(), 0700);
    }
    void addSet(const std::string& name) {
        ::mkdir((resources + "/previews").c_str(), 0700);
        ::mkdir((resources + "/previews/" + name).c_str(), 0700);
    }
    std::string still(const std::string& set, const std::string& file) const {
        return resources + "/previews/" + set + "/" + file;
    }
    void writeStill(const std::string& set, const std::string& file, int width = 32, int height = 18) {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 90);
        ASSERT_TRUE(kelva_test::writeRgbJpeg(still(set, file), width, height, rgb, 90));
    }
    kelva::Panel& openWith(LibraryRig& r, const std::string& mode, const std::string& source) {
        if (!mode.empty()) r.rig.platform.storedSettings.set("libraryMode", Json(mode));
        if (!source.empty()) r.rig.platform.storedSettings.set("librarySource", Json(source));
        r.rig.platform.useResources(resources);
        return r.open();
    }
    const kelva_test::TempFolder scratch;
    std::string resources;
};

TEST_F(LibraryStills, EffectModeShowsTheChosenSetsStillsByTwoDigitNames) {
    addSet("Sample_Set");
    writeStill("Sample_Set", "07.jpg", 64, 36);
    writeStill("Sample_Set", "12.jpg");
    openWith(rig, "effect", "");
    rig.click("search");
    rig.type("ghost");  // filter 7 is a ghosting filter
    const auto& asked = rig.rig.platform.imagesAsked;
    EXPECT_NE(std::find(asked.begin(), asked.end(), "previews/Sample_Set/07.jpg"), asked.end());
    const kelva::Image* seven = rig.pictureOf(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->width, 64);
    // Cards in effect mode: 16:9 pictures, rows 136.8125 apart.
    const std::vector<int> shown = rig.cardsInView();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(rig.card(shown[2])->rect.y - rig.card(shown[0])->rect.y,
              136.8125f);
    // One set: no selector, the search field is full width.
    for (const kelva::HitRegion& r : rig.p().hits) EXPECT_NE(r.id, "libsource");
    EXPECT_EQ(rig.region("search")->rect.w, 322);
    // No thumbnail was asked for in effect mode.
    EXPECT_TRUE(rig.p().thumbQueue.empty());

    rig.key(Key::Escape);  // empties the search and ends the edit
    EXPECT_TRUE(rig.p().libraryOpen);
    rig.click("search");
    rig.type("RIPPLE");
    const auto again = rig.rig.platform.imagesAsked;
    EXPECT_NE(std::find(again.begin(), again.end(), "previews/Sample_Set/12.jpg"), again.end());
}

TEST_F(LibraryStills, BrokenHugeAndMissingStillsLeaveThePlaceholder) {
    addSet("Sample_Set");
    writeStill("Sample_Set", "00.jpg");
    // 01: cut off after its first bytes; 02: a header that claims 40000 x 40000 pixels.
    writeStill("Sample_Set", "01.jpg");
    const std::string whole = kelva_test::readFile(still("Sample_Set", "01.jpg"));
    ASSERT_TRUE(kelva_test::writeFile(still("Sample_Set", "01.jpg"), whole.substr(0, whole.size() / 3)));
    writeStill("Sample_Set", "02.jpg");
    std::string huge = kelva_test::readFile(still("Sample_Set", "02.jpg"));
    const std::size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    huge[sof + 5] = huge[sof + 7] = '\x9C';  // height and width 0x9C40 = 40000
    huge[sof + 6] = huge[sof + 8] = '\x40';
    ASSERT_TRUE(kelva_test::writeFile(still("Sample_Set", "02.jpg"), huge));
    // 03 is missing altogether.
    openWith(rig, "effect", "");
    EXPECT_NE(rig.pictureOf(0), nullptr);
    for (int filter : {1, 2, 3}) {
        SCOPED_TRACE(filter);
        EXPECT_EQ(rig.pictureOf(filter), nullptr);
        const kelva::HitRegion* card = rig.region("card:" + std::to_string(filter));
        bool placeholder = false;
        for (const PaintCall& c : rig.painter.of("fillRect"))
            if (c.rect.x == card->rect.x && c.rect.y == card->rect.y && c.rect.h == 92.8125f) placeholder = true;
        EXPECT_TRUE(placeholder);
        EXPECT_TRUE(rig.painter.drew(rig.p().store.catalogue[filter].family));
    }
    // The set folder vanishing while the library is open changes nothing but the pictures.
    ASSERT_EQ(std::system(("rm -rf '" + resources + "/previews'").c_str()), 0);
    rig.frame();
    EXPECT_EQ(rig.painter.text("Glass").font.weight, 2);
    EXPECT_FALSE(rig.painter.drew("Effect"));
}

TEST_F(LibraryStills, TwoSetsShowTheSelectorWithBlanksAndTheMenuWithUnderscores) {
    addSet("Other_Set");
    addSet("Sample_Set");
    openWith(rig, "effect", "Sample_Set");
    const kelva::HitRegion* box = rig.region("libsource");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(rig.painter.drew("Sample Set"));
    EXPECT_EQ(rig.region("search")->rect.w, 192);
    EXPECT_EQ(rig.list().y, 68 + 56 + 17.5f + 1);
    EXPECT_EQ(box->rect.x + box->rect.w, 343);
    rig.wheelList(-1);
    rig.click("libsource");
    ASSERT_TRUE(rig.p().dropdownOpen);
    EXPECT_EQ(rig.p().dropdownItems, (std::vector<std::string>{"Other_Set", "Sample_Set"}));
    EXPECT_EQ(rig.p().dropdownSelected, 1);
    rig.click("dd:0");
    EXPECT_EQ(rig.p().store.settings["librarySource"].str(""), "Other_Set");
    EXPECT_EQ(rig.rig.platform.saves.back()["librarySource"].str(""), "Other_Set");
    EXPECT_TRUE(rig.painter.drew("Other Set"));
    EXPECT_EQ(rig.p().libraryScroll, 48);  // a set choice keeps the scroll
}

TEST_F(LibraryStills, AVanishedSourceShowsTheFirstSetAndKeepsTheSetting) {
    addSet("Other_Set");
    addSet("Sample_Set");
    writeStill("Other_Set", "00.jpg");
    openWith(rig, "effect", "Gone_Set");
    EXPECT_TRUE(rig.painter.drew("Other Set"));
    EXPECT_NE(rig.pictureOf(0), nullptr);
    EXPECT_EQ(rig.p().store.settings["librarySource"].str(""), "Gone_Set");
    for (const Json& saved : rig.rig.platform.saves) EXPECT_NE(saved["librarySource"].str(""), "Other_Set");
}

TEST_F(LibraryStills, WithoutSetsTheModeChoiceIsGlassAloneWhateverTheSettingSays) {
    struct Case {
        const char* name;
        std::function<void(LibraryStills&)> prepare;
    } cases[] = {
        {"no previews folder", [](LibraryStills&) {}},
        {"an empty previews folder", [](LibraryStills& t) { ::mkdir((t.resources + "/previews").c_str(), 0700); }},
        {"only a hidden folder", [](LibraryStills& t) { t.addSet(".cache"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("rm -rf '" + resources + "/previews'").c_str()), 0);
        c.prepare(*this);
        LibraryRig fresh;
        openWith(fresh, "effect", "Sample_Set");
        EXPECT_TRUE(fresh.painter.drew("Glass"));
        EXPECT_FALSE(fresh.painter.drew("Effect"));
        EXPECT_EQ(fresh.card(2)->rect.y - fresh.card(0)->rect.y, kGlassCard + 12);
        EXPECT_EQ(fresh.p().store.settings["libraryMode"].str(""), "effect");  // left as it was
    }
}

// ---- glass thumbnails ----

TEST(LibraryThumbnails, AreSizedForTheDisplay) {
    struct Case {
        float scale;
        int pixels;
    } cases[] = {{1, 165}, {2, 330}, {0.9f, 160}, {1.5f, 248}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        LibraryRig rig;
        rig.rig.platform.scale = c.scale;
        rig.open();
        rig.tick();
        rig.frame();
        const kelva::Image* thumb = rig.pictureOf(0);
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(thumb->width, c.pixels);
        EXPECT_EQ(thumb->height, c.pixels);
        EXPECT_EQ(thumb->rgba.size(), static_cast<std::size_t>(c.pixels) * c.pixels * 4);
    }
}

TEST_F(Library, ThumbnailsFillInOnePerTickForTheCardsInViewInTheOrderAsked) {
    rig.open();
    const std::vector<int> inView = rig.cardsInView();
    EXPECT_EQ(rig.p().thumbQueue, inView);  // each once, in the order the cards asked
    EXPECT_TRUE(rig.p().thumbJobPending);
    rig.frame();
    rig.frame();
    EXPECT_EQ(rig.p().thumbQueue, inView);  // repeated frames queue nothing twice
    const int repaints = rig.rig.platform.repaints;
    for (std::size_t n = 1; n <= inView.size(); ++n) {
        rig.tick();
        EXPECT_EQ(rig.p().thumbs.size(), n);
        EXPECT_TRUE(rig.p().thumbs.count(inView[n - 1]));
        EXPECT_FALSE(rig.p().thumbJobPending);
        rig.tick();  // the job does not schedule itself
        EXPECT_EQ(rig.p().thumbs.size(), n);
        rig.frame();  // the repaint it asked for draws the library, which asks for the next
    }
    EXPECT_GT(rig.rig.platform.repaints, repaints);
    EXPECT_TRUE(rig.p().thumbQueue.empty());
    EXPECT_FALSE(rig.p().thumbJobPending);
    for (int filter : inView) EXPECT_EQ(rig.pictureOf(filter), rig.p().thumbs[filter].get());
    // Cards out of view asked for nothing.
    EXPECT_FALSE(rig.p().thumbs.count(4));
    rig.wheelList(-10);
    EXPECT_FALSE(rig.p().thumbQueue.empty());
    EXPECT_EQ(std::count(rig.p().thumbQueue.begin(), rig.p().thumbQueue.end(), 0), 0);
}

TEST_F(Library, ALargerThumbnailReplacesTheOldOneAfterTheScaleGrows) {
    rig.open();
    rig.tick();
    rig.frame();
    const kelva::Image* small = rig.p().thumbs[0].get();
    ASSERT_EQ(small->width, 165);
    const std::int64_t smallRevision = small->revision;
    rig.rig.platform.scale = 2;
    rig.frame();
    EXPECT_EQ(rig.pictureOf(0), small);  // drawn scaled until the larger one is ready
    EXPECT_EQ(rig.p().thumbQueue.front(), 1);  // first the ones still missing, then 0 again
    EXPECT_NE(std::find(rig.p().thumbQueue.begin(), rig.p().thumbQueue.end(), 0), rig.p().thumbQueue.end());
    while (!rig.p().thumbQueue.empty()) {
        rig.tick();
        rig.frame();
    }
    const kelva::Image* large = rig.pictureOf(0);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->width, 330);
    EXPECT_NE(large->revision, smallRevision);  // never mistaken for the freed one
    // Back at scale 1 the larger one serves: nothing is rendered again.
    rig.rig.platform.scale = 1;
    rig.frame();
    EXPECT_TRUE(rig.p().thumbQueue.empty());
    EXPECT_EQ(rig.pictureOf(0), large);
}

TEST_F(Library, AThumbnailJobAfterTheLibraryClosedRendersNothingAndTheQueueWaits) {
    rig.open();
    const std::vector<int> queued = rig.p().thumbQueue;
    rig.click("libclose");
    rig.tick();
    EXPECT_TRUE(rig.p().thumbs.empty());
    EXPECT_FALSE(rig.p().thumbJobPending);
    EXPECT_EQ(rig.p().thumbQueue, queued);
    rig.p().libraryOpen = true;
    rig.frame();
    EXPECT_TRUE(rig.p().thumbJobPending);
    rig.tick();
    EXPECT_TRUE(rig.p().thumbs.count(queued.front()));
}

TEST_F(Library, AThumbnailJobAfterThePanelIsGoneDoesNothing) {
    rig.open();
    ASSERT_TRUE(rig.p().thumbJobPending);
    rig.panel.reset();
    rig.tick();  // under the sanitizer a use of the freed panel would fail here
    SUCCEED();
}

}  // namespace
}  // namespace kelvatest
