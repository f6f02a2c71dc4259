/*
 * Loads a log into memory with the stamps cut off, then filters those texts by prefix, keeping
 * file order.
 */
#include "test_logs.h"

#include <fstream>

namespace kelva_test {

std::vector<std::string> logTexts(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> texts;
  // The stamp fills 10 + 1 + 8 + 1 = 20 characters; a shorter line is kept whole.
  for (std::string line; std::getline(in, line);) texts.push_back(line.size() >= 20 ? line.substr(20) : line);
  return texts;
}

std::vector<std::string> textsStartingWith(const std::vector<std::string>& texts, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& text : texts)
    if (text.compare(0, prefix.size(), prefix) == 0) out.push_back(text);
  return out;
}

}  // namespace kelva_test
