// Which filters the library keeps for a search and where their sections and cards sit.
#include <gtest/gtest.h>

#include "library_layout.h"

namespace kelvatest {
namespace {

using kelva::FilterEntry;

FilterEntry entry(int index, const std::string& label, const std::string& category) {
    FilterEntry e;
    e.index = index;
    e.label = e.family = label;
    e.category = category;
    return e;
}

std::vector<int> indices(const std::vector<const FilterEntry*>& kept) {
    std::vector<int> found;
    for (const FilterEntry* e : kept) found.push_back(e->index);
    return found;
}

// The search looks for the needle anywhere in the text, and an empty needle matches. The UTF-8
// forms of é and É differ only by 0x20 in their second byte, the same step as between ASCII cases,
// so folding by that bit without checking for a letter would match them.
TEST(LibrarySearch, FoldsOnlyAsciiLetters) {
    struct Case {
        const char* text;
        const char* needle;
        bool found;
    } cases[] = {
        {"Ripple & Refraction", "", true},
        {"Ripple & Refraction", "RIPPLE", true},
        {"Ripple & Refraction", "e & r", true},
        {"Ripple & Refraction", "ripples", false},
        {"", "a", false},
        {"Caf\xC3\xA9 Glass", "CAF\xC3\xA9", true},    // é matches itself
        {"Caf\xC3\xA9 Glass", "CAF\xC3\x89", false},   // É is not folded to é
        {"Caf\xC3\x89 Glass", "caf\xC3\xA9", false},   // nor é to É
        {"Prism 3-Way", "3-WAY", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kelva::matchesSearch(c.text, c.needle), c.found) << c.text << " / " << c.needle;
}

// Results keep the order of the catalogue. Favourites narrow a search and do not add to it:
// "ripple" finds 1 and 2, and with favourites 0 and 2 only 2 stays. With favourites only and none
// marked, nothing is left.
TEST(LibrarySearch, KeepsByLabelOrCategoryAndByFavourite) {
    const std::vector<FilterEntry> catalogue = {entry(0, "Prism", "Prisms"), entry(1, "Water Glass", "Ripple & Refraction"),
                                                entry(2, "Ripple Prism", "Prisms"), entry(3, "Halo", "Diffusion")};
    struct Case {
        const char* search;
        bool favouritesOnly;
        std::set<int> favourites;
        std::vector<int> kept;
    } cases[] = {
        {"", false, {}, {0, 1, 2, 3}},
        {"RIPPLE", false, {}, {1, 2}},  // 1 by its category, 2 by its label
        {"prism", false, {}, {0, 2}},
        {"", true, {3, 0}, {0, 3}},
        {"ripple", true, {0, 2}, {2}},
        {"", true, {}, {}},
        {"nothing like it", false, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(indices(kelva::keptFilters(catalogue, c.search, c.favouritesOnly, c.favourites)), c.kept) << c.search;
}

TEST(LibraryLayout, SectionsAndRowsSitWhereTheListExpects) {
    // Entry 1 of category Two stands between the entries of One, so the layout has to gather cards
    // by section: they come out as 0, 2, 3 and then 1.
    const std::vector<FilterEntry> catalogue = {entry(0, "A", "One"), entry(1, "B", "Two"), entry(2, "C", "One"),
                                                entry(3, "D", "One"), entry(4, "E", "Unlisted")};
    std::vector<const FilterEntry*> all;
    for (const FilterEntry& e : catalogue) all.push_back(&e);
    const float glass = kelva::kGlassPictureHeight + kelva::kCardTextHeight;
    const float effect = kelva::kEffectPictureHeight + kelva::kCardTextHeight;
    for (float cardHeight : {glass, effect}) {
        SCOPED_TRACE(cardHeight);
        const kelva::LibraryLayout layout = kelva::layOutLibrary(all, {"One", "Empty", "Two"}, cardHeight);
        ASSERT_EQ(layout.sections.size(), 2u);  // "Empty" has no section, "Unlisted" no place
        EXPECT_EQ(layout.sections[0].category, "One");
        EXPECT_EQ(layout.sections[0].headerY, 26);
        ASSERT_EQ(layout.cards.size(), 4u);
        const auto& first = layout.cards[0];
        const auto& second = layout.cards[1];
        const auto& third = layout.cards[2];
        EXPECT_EQ(first.entry->index, 0);
        EXPECT_EQ(first.y, 46);
        EXPECT_EQ(first.x, 16);
        // Two cards make a row, with their left edges 175 apart; the third goes back to the first
        // column.
        EXPECT_EQ(second.x, 191);
        EXPECT_EQ(second.y, first.y);
        EXPECT_EQ(third.x, 16);
        EXPECT_EQ(third.y - first.y, cardHeight + 12);  // 209 for glass, 136.8125 for stills
        // The next section starts 14 below the end of the last card of the one before.
        const float endOfOne = third.y + cardHeight;
        // For glass cards, 197 high, the third card sits at 46 + 209 = 255 and ends at 452. The
        // next section begins 14 lower, at 466, with its header at 476 and its card at 496. That
        // card ends at 693, and the bottom margin of 16 makes the content 709 high.
        EXPECT_EQ(layout.sections[1].headerY, endOfOne + 14 + 10);
        EXPECT_EQ(layout.cards[3].entry->index, 1);
        EXPECT_EQ(layout.cards[3].y, endOfOne + 14 + 30);
        EXPECT_EQ(layout.contentHeight, layout.cards[3].y + cardHeight + 16);
    }
    // Both sums are exact in binary, as 0.8125 is 13/16, so the floats can be compared with
    // EXPECT_EQ.
    EXPECT_EQ(glass + 12, 209);
    EXPECT_EQ(effect + 12, 136.8125f);
}

TEST(LibraryLayout, NothingKeptLeavesOnlyTheMargins) {
    const kelva::LibraryLayout layout = kelva::layOutLibrary({}, {"One", "Two"}, 197);
    EXPECT_TRUE(layout.sections.empty());
    EXPECT_TRUE(layout.cards.empty());
    // What remains is 16 above and 16 below; categories without cards add no height.
    EXPECT_EQ(layout.contentHeight, 32);
}

}  // namespace
}  // namespace kelvatest
