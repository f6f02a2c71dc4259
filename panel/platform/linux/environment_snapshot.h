#pragma once
// The process environment as it was at start-up. Threads exist soon after, and setenv is not
// thread-safe, so children get an edited copy of this instead of the live environment.
#include <string>
#include <vector>

namespace kelva {

class EnvironmentSnapshot {
public:
  EnvironmentSnapshot() = default;
  // Entries of the form "NAME=value"; an entry without "=" is kept but never matches a name.
  explicit EnvironmentSnapshot(std::vector<std::string> entries) : entries_(std::move(entries)) {}

  // Copies `environ`; call it before any thread starts.
  static EnvironmentSnapshot capture();

  // The value of the first entry named `name`; "" when there is none.
  std::string get(const std::string& name) const;
  // A copy in which every entry named `name` is replaced by one "name=value" at the first
  // one's place (appended when there was none).
  EnvironmentSnapshot with(const std::string& name, const std::string& value) const;

  const std::vector<std::string>& entries() const { return entries_; }

private:
  std::vector<std::string> entries_;
};

}  // namespace kelva
