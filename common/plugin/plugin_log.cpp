/*
 * Opens and closes the file anew for each line while holding the log's mutex, so no handle
 * outlives a call and the size check and restart cannot interleave with another thread's line.
 */
#include "plugin_log.h"

#include <cstdio>
#include <ctime>

#include "common/user_folders.h"

namespace kelva {

void appendLogLine(PluginLog& log, const std::string& text) {
  std::lock_guard<std::mutex> guard(log.lock);
  const std::string folder = localDataFolder();
  if (folder.empty() || !makeFolders(folder)) return;
  const std::string path = folder + "/" + log.fileName;
  // "e": the descriptor must not leak into processes the host starts.
  std::FILE* f = std::fopen(path.c_str(), "ae");
  if (!f) return;
  // The length is taken before the new line is added, so a file exactly at the limit still grows
  // by one more line and is emptied on the next call.
  if (log.restartAbove >= 0 && std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) > log.restartAbove) {
    std::fclose(f);
    f = std::fopen(path.c_str(), "we");
    if (!f) return;
  }
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::fprintf(f, "%s %s\n", stamp, text.c_str());
  std::fclose(f);
}

}  // namespace kelva
