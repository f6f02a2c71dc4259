// A 256 MB installer downloaded from a loopback server, hashed with SHA-256 and written to the
// Updates folder, as the update flow does it. Target: 200 MB/s and more.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "http_test_server.h"
#include "platform/linux/update_download.h"
#include "platform/linux/web_request.h"
#include "test_window.h"

namespace {

// Each iteration downloads under the same file name, so one installer file is left to remove at
// the end.
void BM_Download256MB(benchmark::State& state) {
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char folder[] = "/tmp/kelva-download-bench-XXXXXX";
  if (!::mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  kelva_test::HttpTestServer server;
  kelva_test::TestResponse installer;
  installer.body.resize(1 << 20);
  // i * 131 alone repeats every 256 bytes; adding i >> 9 shifts the pattern every 512, so byte 0
  // is 0 and byte 512 is 1.
  for (std::size_t i = 0; i < installer.body.size(); ++i) installer.body[i] = static_cast<char>(i * 131 + (i >> 9));
  installer.repeat = 256;
  server.serve("/KelvaSetup.run", installer);
  const long long size = static_cast<long long>(installer.body.size()) * installer.repeat;

  kelva_test::TestWindow window;
  kelva::UpdateDownloader downloader(window.poster(), folder);
  std::string path;
  for (auto _ : state) {
    bool done = false;
    long long bytes = 0;
    downloader.download(server.url("/KelvaSetup.run"), "KelvaSetup.run",
                        [&](const std::string& file, const std::string&, long long received) {
                          path = file;
                          bytes = received;
                          done = true;
                        });
    // On a time-out bytes is still 0, so the size check fails even when path holds an earlier
    // iteration's file.
    window.runUntil([&] { return done; }, std::chrono::minutes(5));
    if (path.empty() || bytes != size) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(state.iterations() * size);
  // Shut down before the removals below, since rmdir only takes an empty folder.
  downloader.shutdown();
  ::unlink(path.c_str());
  ::rmdir((std::string(folder) + "/Updates").c_str());
  ::rmdir(folder);
}
// Wall time counts the waiting and work on other threads, which this thread's CPU time would miss.
BENCHMARK(BM_Download256MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // Proxy settings could send the loopback requests elsewhere; they are cleared before any thread
  // starts, as unsetenv is not thread-safe.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    ::unsetenv(name);
  kelva::webGlobalInit();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
