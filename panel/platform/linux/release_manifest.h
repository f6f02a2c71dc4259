#pragma once
// Trusts a release manifest only when its signed token holds.
#include <string>

#include "json.h"
#include "release_check.h"

namespace kelva {

// The payload object of a valid release token; Null when the token is refused, its payload
// does not fit the check's 64 KiB or is not one whole Json object.
Json verifyReleaseManifest(const std::string& token, const ReleaseTrust& trust = buildReleaseTrust());

}  // namespace kelva
