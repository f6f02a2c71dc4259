/*
 * Reads and writes small files in the per-user data folder: an append-only log, flag files whose
 * mere existence is the answer, and a number file. Each routine asks for the folder anew and falls
 * back to a quiet default when there is none. Flag answers go through one mutex-guarded cache,
 * while the diagnostic number is read from disk on each call.
 */
#include "user_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "common/user_folders.h"
#include "plugin_clock.h"
#include "plugin_log.h"

namespace {

constexpr const char* kLogName = "Kelva.log";
constexpr const char* kDiagnosticName = "diagnostic";
constexpr int kLastDiagnosticView = 7;
// Compared in whole seconds with "more than": an answer from second 10 still serves at 12 and is
// tested again at 13.
constexpr long long kFlagCacheSeconds = 2;

kelva::PluginLog gLog{kLogName, -1, {}};  // the OFX log only grows

struct FlagAnswer {
  bool tested = false;
  long long testTime = 0;
  bool value = false;
};

struct FlagCache {
  std::mutex lock;
  std::map<std::string, FlagAnswer> answers;
};

// Built on first use, which C++ makes thread-safe, so it does not depend on the order of static
// initialisation.
FlagCache& flagCache() {
  static FlagCache cache;
  return cache;
}

// Stays empty without a folder; otherwise "/name" would point into the root directory.
std::string userPath(const char* name) {
  const std::string folder = kelva::localDataFolder();
  return folder.empty() ? std::string() : folder + "/" + name;
}

}  // namespace

std::FILE* openUserFile(bool log, bool append) {
  const std::string folder = kelva::localDataFolder();
  if (folder.empty()) return nullptr;
  // Reading leaves the disk untouched; the folder is created just for appending to the log.
  if (log && append && !kelva::makeFolders(folder)) return nullptr;
  const std::string path = folder + "/" + (log ? kLogName : kDiagnosticName);
  // "e": the descriptor must not leak into processes the host starts.
  return std::fopen(path.c_str(), append ? "ae" : "re");
}

void logLine(const std::string& text) { kelva::appendLogLine(gLog, text); }

bool userFlag(const std::string& name) {
  FlagCache& cache = flagCache();
  std::lock_guard<std::mutex> guard(cache.lock);
  const long long now = steadyWholeSeconds();
  // Creates an untested entry for a new name. The lock is held through the stat below, so threads
  // asking at once share one test.
  FlagAnswer& answer = cache.answers[name];
  if (!answer.tested || now - answer.testTime > kFlagCacheSeconds) {
    answer.tested = true;
    answer.testTime = now;
    // A missing file is cached as well, which spares a stat on each call while the flag is off.
    answer.value = false;
    const std::string path = userPath(name.c_str());
    struct stat st{};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) answer.value = true;
  }
  return answer.value;
}

// Does not touch the cache, so userFlag may give its earlier answer until that expires.
bool writeUserFlag(const std::string& name, const std::string& text) {
  const std::string folder = kelva::localDataFolder();
  if (folder.empty() || !kelva::makeFolders(folder)) return false;
  std::FILE* f = std::fopen((folder + "/" + name).c_str(), "we");
  if (!f) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first so that it runs even after a short write. It also flushes, so a full disk
  // may show up only here.
  return std::fclose(f) == 0 && written;
}

int diagnosticView() {
  std::FILE* f = openUserFile(false, false);
  if (!f) return 0;
  char text[32] = "";
  // Reads at most 31 bytes, which leaves room for the terminator.
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  // strtol rather than "%d": a huge number is a range error, not undefined.
  errno = 0;
  char* end = nullptr;
  const long view = std::strtol(text, &end, 10);
  // No digits leave end at text. "3 x" selects 3, while "8", "-1" and an empty file give 0.
  if (end == text || errno == ERANGE || view < 0 || view > kLastDiagnosticView) return 0;
  return static_cast<int>(view);
}

void resetFlagCacheForTests() {
  FlagCache& cache = flagCache();
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.answers.clear();
}
