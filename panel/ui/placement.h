// How a clip's Fusion composition takes the effect, from the compKind the bridge reports.
#pragma once

#include <string>

namespace kelva {

enum class Placement {
    Automatic,  // Apply adds the effect by itself
    Chain,      // other tools sit between MediaIn and MediaOut: last before MediaOut, or by hand
    ByHand,     // not a single MediaIn to MediaOut chain: only on the Fusion page
};

// Whole, case-sensitive words: "Chain" or "chains" are ordinary compositions.
inline Placement placementOf(const std::string& compKind) {
    if (compKind == "chain") return Placement::Chain;
    if (compKind == "complex" || compKind == "several") return Placement::ByHand;
    return Placement::Automatic;
}

}  // namespace kelva
