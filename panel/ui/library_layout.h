// Which filters the library lists and where its cards and section headers sit, in content
// coordinates (y 0 at the top of the scrolling list). No drawing: the overlay and the tests
// share it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "filter_catalogue.h"

namespace kelva {

// Picture areas of a card: a square glass thumbnail, or a 16:9 still of the effect.
inline constexpr float kCardWidth = 165;
inline constexpr float kGlassPictureHeight = 165;
inline constexpr float kEffectPictureHeight = 92.8125f;
// Below the picture: the filter's name and its variant line.
inline constexpr float kCardTextHeight = 32;

struct LibraryCard {
    const FilterEntry* entry = nullptr;
    float x = 0;
    float y = 0;
};

struct LibrarySection {
    std::string category;
    float headerY = 0;  // the middle of the header's capitals
};

struct LibraryLayout {
    std::vector<LibrarySection> sections;
    std::vector<LibraryCard> cards;
    float contentHeight = 0;
};

// True when needle is empty or occurs in text, with only A-Z folded to a-z: a search is a plain
// byte match, so accented letters match only themselves.
bool matchesSearch(const std::string& text, const std::string& needle);

// The catalogue's entries, in filter order, whose label or category matches the search and,
// with favouritesOnly, that are favourites.
std::vector<const FilterEntry*> keptFilters(const std::vector<FilterEntry>& catalogue, const std::string& search,
                                            bool favouritesOnly, const std::set<int>& favourites);

// Sections in the order of `categories` (empty ones left out), two cards a row under each.
// Entries whose category is not listed have no place in the library.
LibraryLayout layOutLibrary(const std::vector<const FilterEntry*>& kept, const std::vector<std::string>& categories,
                            float cardHeight);

}  // namespace kelva
