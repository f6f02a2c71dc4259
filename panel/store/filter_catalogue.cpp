/*
 * Turns the effect's option labels into catalogue entries and groups their indices by family in
 * one pass. A label yields its family and variant by its text, while its category comes from the
 * option number unless the creative prefix decides it. The number ranges are therefore tied to the
 * order of the host's option list: inserting an option in the middle shifts every later filter's
 * category.
 */
#include "filter_catalogue.h"

#include <map>

namespace kelva {

namespace {

const char kCreativePrefix[] = "Creative - ";
const char kSeparator[] = " - ";

// The library groups by option index; creative labels are recognised by their prefix first.
const char* categoryOfIndex(int i) {
    // Ranges first, then later numbers that belong to the same group; 38, for one, matches no test
    // and ends in the last category.
    if ((i >= 0 && i <= 3) || i == 40 || i == 42) return "Prisms";
    if ((i >= 4 && i <= 9) || i == 45) return "Ghosting";
    if ((i >= 10 && i <= 15) || i == 39 || i == 43 || i == 44 || i == 46) return "Ripple & Refraction";
    if (isLightFilter(i)) return "Light & Spectrum";
    if (isDiffusionFilter(i)) return "Diffusion";
    return "Diopter & Focus";
}

}  // namespace

Catalogue buildCatalogue(const std::vector<std::string>& options) {
    Catalogue catalogue;
    // Holds positions in `families`, not pointers, since growing that vector may move its
    // elements.
    std::map<std::string, std::size_t> familyPosition;
    for (std::size_t n = 0; n < options.size(); ++n) {
        const int i = static_cast<int>(n);
        FilterEntry entry;
        entry.index = i;
        entry.label = options[n];
        entry.family = entry.label;
        // "Creative - A - B" becomes family "A - B" with no variant, because this branch never
        // looks for a second separator.
        if (entry.label.rfind(kCreativePrefix, 0) == 0) {
            entry.family = entry.label.substr(sizeof kCreativePrefix - 1);
            entry.category = "Creative Glass";
        } else {
            // The first separator splits: "A - B - C" gives family "A" and variant "B - C".
            const std::size_t split = entry.label.find(kSeparator);
            if (split != std::string::npos) {
                entry.family = entry.label.substr(0, split);
                entry.variant = entry.label.substr(split + sizeof kSeparator - 1);
                entry.hasVariant = true;
            }
            entry.category = categoryOfIndex(i);
        }
        auto known = familyPosition.find(entry.family);
        if (known != familyPosition.end()) {
            catalogue.families[known->second].push_back(i);
        } else {
            // The size before the push is the new family's position, so this line must precede it.
            familyPosition.emplace(entry.family, catalogue.families.size());
            catalogue.families.push_back({i});
        }
        catalogue.entries.push_back(std::move(entry));
    }
    return catalogue;
}

const std::vector<std::string>& filterCategoryNames() {
    static const std::vector<std::string> names = {"Prisms",           "Ghosting",  "Ripple & Refraction",
                                                   "Diopter & Focus",  "Light & Spectrum", "Diffusion",
                                                   "Creative Glass"};
    return names;
}

bool isLightFilter(int filter) { return (filter >= 29 && filter <= 37) || filter == 41; }

bool isDiffusionFilter(int filter) { return filter >= 47 && filter <= 49; }

}  // namespace kelva
