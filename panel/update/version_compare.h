#pragma once
// Release versions as the update service names them: numbers joined by points.
#include <string>
#include <vector>

namespace kelva {

// One number per "."-separated piece: leading white space, an optional sign, then decimal
// digits up to the first other character; a piece without digits is 0. Numbers beyond the int
// range stay at its ends.
std::vector<int> versionParts(const std::string& version);

// Whether a is newer than b: the first differing piece decides, a missing piece counts as 0.
bool versionNewer(const std::string& a, const std::string& b);

}  // namespace kelva
