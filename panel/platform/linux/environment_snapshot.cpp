/*
 * Copies the environment into a plain list of strings and answers lookups and edits from that
 * list, so a changed environment is a new object and the one it came from stays as it was.
 */
#include "platform/linux/environment_snapshot.h"

extern char** environ;

namespace kelva {

namespace {

bool entryNames(const std::string& entry, const std::string& name) {
  // The size test comes first so that the index is in range; the "=" test keeps "PATH" from
  // matching "PATHS=1".
  return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
}

}  // namespace

EnvironmentSnapshot EnvironmentSnapshot::capture() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return EnvironmentSnapshot(std::move(entries));
}

std::string EnvironmentSnapshot::get(const std::string& name) const {
  for (const std::string& entry : entries_)
    if (entryNames(entry, name)) return entry.substr(name.size() + 1);
  return {};
}

EnvironmentSnapshot EnvironmentSnapshot::with(const std::string& name, const std::string& value) const {
  std::vector<std::string> entries;
  entries.reserve(entries_.size() + 1);
  bool placed = false;
  for (const std::string& entry : entries_) {
    if (!entryNames(entry, name)) {
      entries.push_back(entry);
    } else if (!placed) {
      // Later duplicates are dropped: A=1, B=2, A=3 with A set to 9 gives A=9, B=2.
      entries.push_back(name + "=" + value);
      placed = true;
    }
  }
  if (!placed) entries.push_back(name + "=" + value);
  return EnvironmentSnapshot(std::move(entries));
}

}  // namespace kelva
