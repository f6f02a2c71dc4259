#pragma once
// The plug-ins' logs as tests read them: each line's text without its
// "YYYY-MM-DD HH:MM:SS " stamp.
#include <string>
#include <vector>

namespace kelva_test {

std::vector<std::string> logTexts(const std::string& path);
std::vector<std::string> textsStartingWith(const std::vector<std::string>& texts, const std::string& prefix);

}  // namespace kelva_test
