// Install checks the downloaded installer again on a worker while the dialog says so: a 100 MB
// installer should take at most 0.1 s (1 GB/s or more). Run by hand:
// build/tests/panel/update/kelva_installer_check_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/file_digest.h"

namespace {

void InstallerRecheck(benchmark::State& state) {
    const long long size = state.range(0);
    char folder[] = "/tmp/kelva-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string path = std::string(folder) + "/Kelva-2.2.0.run";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    bool written = fd >= 0;
    for (long long left = size; written && left > 0; left -= static_cast<long long>(block.size()))
        written = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    if (fd >= 0) ::close(fd);
    if (!written) state.SkipWithError("could not write the installer");
    std::string sha256;
    long long bytes = 0;
    for (auto _ : state) {
        if (!kelva::fileSha256(path, &sha256, &bytes)) state.SkipWithError("could not read it back");
        benchmark::DoNotOptimize(sha256);
    }
    state.SetBytesProcessed(state.iterations() * size);
    ::unlink(path.c_str());
    ::rmdir(folder);
}
BENCHMARK(InstallerRecheck)->Arg(100LL << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
