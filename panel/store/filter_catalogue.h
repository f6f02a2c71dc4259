// The panel's filter catalogue, built from the option labels of the effect's "filter"
// choice: families for stepping and variants, seven categories for the library.
#pragma once

#include <string>
#include <vector>

namespace kelva {

struct FilterEntry {
    int index = 0;  // option position = the filter number stored in the effect
    std::string label;
    std::string family;
    std::string variant;  // empty when the label has none
    std::string category;
    bool hasVariant = false;  // the label was split at " - "
};

struct Catalogue {
    std::vector<FilterEntry> entries;  // entries[i].index == i
    // Option indices by family: families in order of first occurrence, indices ascending.
    std::vector<std::vector<int>> families;
};

Catalogue buildCatalogue(const std::vector<std::string>& options);

// "Prisms", "Ghosting", "Ripple & Refraction", "Diopter & Focus", "Light & Spectrum",
// "Diffusion", "Creative Glass": the library's grouping, in display order.
const std::vector<std::string>& filterCategoryNames();

// The filters whose "ghost" and "separation" controls drive light rays or diffusion.
bool isLightFilter(int filter);
bool isDiffusionFilter(int filter);

}  // namespace kelva
