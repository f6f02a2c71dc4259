// The program-binary cache: its file handling, its use by the program map, and
// its reuse by a second process.
#include "backends/opencl_program_cache.h"
#include "backends/opencl_programs.h"
#include "backends/opencl_runtime.h"
#include "backends/opencl_state.h"
#include "opencl_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vgx::ocl;
using kelva_test::ClDevice;

std::string makeTempFolder() {
  char tmpl[] = "/tmp/kelva-clcache-XXXXXX";
  return ::mkdtemp(tmpl) ? std::string(tmpl) : std::string();
}

std::vector<unsigned char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void putFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every file below a folder, relative names.
std::vector<std::string> filesBelow(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), folder).string());
  return names;
}

std::size_t tempFiles(const std::string& folder) {
  std::size_t n = 0;
  for (const std::string& name : filesBelow(folder))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) ++n;
  return n;
}

TEST(OpenCLCacheFiles, ReadsWholeFilesWithinTheLimit) {
  const std::string dir = makeTempFolder();
  std::vector<unsigned char> got;
  EXPECT_FALSE(readCacheFile("", got));
  EXPECT_FALSE(readCacheFile(dir + "/missing.bin", got));
  putFile(dir + "/empty.bin", {});
  EXPECT_FALSE(readCacheFile(dir + "/empty.bin", got));
  EXPECT_FALSE(readCacheFile(dir, got));  // a folder is not a cache file

  std::vector<unsigned char> big(200000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7 + i / 256);
  putFile(dir + "/big.bin", big);
  ASSERT_TRUE(readCacheFile(dir + "/big.bin", got));  // several 64 KiB chunks
  EXPECT_EQ(got, big);
  EXPECT_TRUE(readCacheFile(dir + "/big.bin", got, big.size()));
  EXPECT_FALSE(readCacheFile(dir + "/big.bin", got, big.size() - 1));
  EXPECT_TRUE(got.empty());
  fs::remove_all(dir);
}

TEST(OpenCLCacheFiles, WritesReplaceWholeAndLeaveNoTemporaryFile) {
  const std::string dir = makeTempFolder();
  const std::string path = dir + "/cl-1.bin";
  const std::vector<unsigned char> first(100, 1), second(70000, 2);
  ASSERT_TRUE(writeCacheFile(path, first.data(), first.size()));
  EXPECT_EQ(fileBytes(path), first);
  ASSERT_TRUE(writeCacheFile(path, second.data(), second.size()));
  EXPECT_EQ(fileBytes(path), second);
  EXPECT_EQ(filesBelow(dir), std::vector<std::string>{"cl-1.bin"});

  // A folder that does not exist: nothing written, nothing left.
  EXPECT_FALSE(writeCacheFile(dir + "/none/cl-2.bin", first.data(), first.size()));
  // A move that fails (the target is a folder): the temporary file goes away.
  fs::create_directory(dir + "/cl-3.bin");
  EXPECT_FALSE(writeCacheFile(dir + "/cl-3.bin", first.data(), first.size()));
  EXPECT_EQ(tempFiles(dir), 0u);
  EXPECT_FALSE(writeCacheFile("", first.data(), first.size()));
  fs::remove_all(dir);
}

TEST(OpenCLCacheFiles, OnlyAnIntactSealReachesTheDriver) {
  const std::vector<unsigned char> binary = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const std::vector<unsigned char> file = sealBinary(binary.data(), binary.size());
  ASSERT_EQ(file.size(), binary.size() + 24);
  EXPECT_TRUE(std::equal(binary.begin(), binary.end(), file.begin()));
  std::vector<unsigned char> out;
  ASSERT_TRUE(unsealBinary(file, out));
  EXPECT_EQ(out, binary);

  std::vector<std::vector<unsigned char>> bad;
  bad.push_back({});
  bad.push_back(std::vector<unsigned char>(file.begin() + 11, file.end()));  // the seal alone
  bad.push_back(std::vector<unsigned char>(file.begin(), file.end() - 1));   // cut short
  bad.push_back(std::vector<unsigned char>(file.begin() + 1, file.end()));   // first byte lost
  for (std::size_t at : {std::size_t(0), std::size_t(10), std::size_t(11), std::size_t(20), file.size() - 1}) {
    std::vector<unsigned char> flipped = file;
    flipped[at] ^= 0x40;  // a changed byte in the binary, magic, length or hash
    bad.push_back(flipped);
  }
  bad.push_back(binary);  // an unsealed binary
  for (std::size_t i = 0; i < bad.size(); ++i) {
    EXPECT_FALSE(unsealBinary(bad[i], out)) << "case " << i;
    EXPECT_TRUE(out.empty());
  }
}

class OpenCLCachedPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRuntimeForTests(nullptr);
    resetStateForTests();
    ASSERT_TRUE(kelva_test::firstDevice(dev_));
    text_ = kelva_test::uniqueTinyKernels(::testing::UnitTest::GetInstance()->current_test_info()->name());
    setKernelSourceForTests(text_.c_str());
    path_ = programCachePath(cl(), dev_.device, text_.data(), text_.size(), sizeof(VgxParams));
    ASSERT_FALSE(path_.empty());
    folder_ = fs::path(path_).parent_path().string();
  }
  void TearDown() override {
    setKernelSourceForTests(nullptr);
    std::remove(path_.c_str());
  }

  // Builds the pair of a fresh context; returns whether it was compiled from the text.
  bool buildOnNewContext() {
    ClDevice d;
    EXPECT_TRUE(kelva_test::newContext(dev_.device, d));
    std::lock_guard<std::mutex> lock(gMutex);
    const int before = state().sourceBuilds;
    const int attempts = state().buildCount;
    const Compiled& entry = kernelFor(cl(), d.context, d.device);
    EXPECT_NE(entry.render, nullptr) << entry.error;
    EXPECT_EQ(state().buildCount, attempts + 1);
    return state().sourceBuilds != before;
  }

  ClDevice dev_;
  std::string text_, path_, folder_;
};

TEST_F(OpenCLCachedPrograms, FirstBuildWritesTheFileAndLaterContextsLoadIt) {
  EXPECT_EQ(fs::path(path_).filename().string().rfind("cl-", 0), 0u);
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_TRUE(buildOnNewContext());
  ASSERT_TRUE(fs::exists(path_));
  EXPECT_GT(fs::file_size(path_), 0u);
  EXPECT_EQ(tempFiles(folder_), 0u);

  EXPECT_FALSE(buildOnNewContext());
  EXPECT_FALSE(buildOnNewContext());
}

TEST_F(OpenCLCachedPrograms, ABadFileFallsBackToTheTextAndIsReplaced) {
  ASSERT_TRUE(buildOnNewContext());
  const std::vector<unsigned char> good = fileBytes(path_);
  ASSERT_GT(good.size(), 16u);

  std::vector<unsigned char> noise(good.size());
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>((i * 131 + 17) & 0xff);
  const std::vector<std::vector<unsigned char>> bad = {
      {},                                                             // empty
      std::vector<unsigned char>(good.begin(), good.begin() + long(good.size() / 2)),  // truncated
      noise,                                                          // foreign bytes
  };
  for (std::size_t i = 0; i < bad.size(); ++i) {
    putFile(path_, bad[i]);
    EXPECT_TRUE(buildOnNewContext()) << "case " << i;
    const std::vector<unsigned char> now = fileBytes(path_);
    EXPECT_FALSE(now.empty()) << "case " << i;
    EXPECT_NE(now, bad[i]) << "case " << i;
    EXPECT_EQ(tempFiles(folder_), 0u);
    EXPECT_FALSE(buildOnNewContext()) << "the replaced file is used, case " << i;
  }
}

// Runs the probe with exactly the given environment; returns its first line.
std::string runProbe(const std::string& tag, const std::vector<std::string>& env) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args = {KELVA_CACHE_PROBE, tag};
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  // PoCL runs the system linker when it makes kernel binaries.
  const char* path = std::getenv("PATH");
  envCopy.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  for (std::string& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, KELVA_CACHE_PROBE, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof(buf))) > 0;) out.append(buf, std::size_t(n));
  ::close(fds[0]);
  if (spawned != 0) return "spawn failed";
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out.substr(0, out.find('\n'));
}

TEST(OpenCLCacheAcrossProcesses, ASecondProcessReusesTheBinary) {
  const std::string root = makeTempFolder();
  const std::string tag = "across-" + std::to_string(::getpid());
  const std::vector<std::string> env = {"LOCALAPPDATA=" + root + "/local", "HOME=" + root + "/home",
                                        "POCL_CACHE_DIR=" + root + "/pocl"};
  EXPECT_EQ(runProbe(tag, env), "ready=1 builds=1 source=1 error=");
  const std::vector<std::string> files = filesBelow(root + "/local");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("Kelva/cache/cl-", 0), 0u) << files[0];
  EXPECT_EQ(runProbe(tag, env), "ready=1 builds=1 source=0 error=");
  EXPECT_EQ(filesBelow(root + "/local"), files);
  fs::remove_all(root);
}

TEST(OpenCLCacheAcrossProcesses, NoLocalDataFolderMeansNoCache) {
  const std::string root = makeTempFolder();
  const std::string tag = "nofolder-" + std::to_string(::getpid());
  const std::vector<std::string> env = {"POCL_CACHE_DIR=" + root + "/pocl"};
  EXPECT_EQ(runProbe(tag, env), "ready=1 builds=1 source=1 error=");
  EXPECT_EQ(runProbe(tag, env), "ready=1 builds=1 source=1 error=");
  for (const std::string& f : filesBelow(root)) EXPECT_EQ(f.rfind("pocl/", 0), 0u) << f;
  fs::remove_all(root);
}

TEST(OpenCLCacheAcrossProcesses, XdgDataHomeHoldsTheCacheWithoutLocalAppData) {
  const std::string root = makeTempFolder();
  const std::string tag = "xdg-" + std::to_string(::getpid());
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + root + "/data", "HOME=" + root + "/home",
                                        "POCL_CACHE_DIR=" + root + "/pocl"};
  EXPECT_EQ(runProbe(tag, env), "ready=1 builds=1 source=1 error=");
  EXPECT_EQ(filesBelow(root + "/data").size(), 1u);
  EXPECT_EQ(runProbe(tag, env), "ready=1 builds=1 source=0 error=");
  fs::remove_all(root);
}

}  // namespace
