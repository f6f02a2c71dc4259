// The program-binary cache: its file handling, its use by the program map, and
// its reuse by a second process.
#include "backends/opencl_cache_mark.h"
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
  const std::uint64_t key = 0x1234567890abcdefULL;
  const std::vector<unsigned char> file = sealBinary(binary.data(), binary.size(), key);
  ASSERT_EQ(file.size(), binary.size() + 32);
  EXPECT_TRUE(std::equal(binary.begin(), binary.end(), file.begin()));
  std::vector<unsigned char> out;
  ASSERT_TRUE(unsealBinary(file, key, out));
  EXPECT_EQ(out, binary);
  // A sound file of another key: another kernel text or compiler made it.
  EXPECT_FALSE(unsealBinary(file, key ^ 1, out));
  EXPECT_TRUE(out.empty());

  std::vector<std::vector<unsigned char>> bad;
  bad.push_back({});
  bad.push_back(std::vector<unsigned char>(file.begin() + 11, file.end()));  // the seal alone
  bad.push_back(std::vector<unsigned char>(file.begin(), file.end() - 1));   // cut short
  bad.push_back(std::vector<unsigned char>(file.begin() + 1, file.end()));   // first byte lost
  for (std::size_t at : {std::size_t(0), std::size_t(10), std::size_t(11), std::size_t(20), std::size_t(28),
                         std::size_t(35), file.size() - 1}) {
    std::vector<unsigned char> flipped = file;
    flipped[at] ^= 0x40;  // a changed byte in the binary, magic, length, hash or key
    bad.push_back(flipped);
  }
  bad.push_back(binary);  // an unsealed binary
  for (std::size_t i = 0; i < bad.size(); ++i) {
    EXPECT_FALSE(unsealBinary(bad[i], key, out)) << "case " << i;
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
    cache_ = programCacheFile(cl(), dev_.device, text_.data(), text_.size(), sizeof(VgxParams));
    path_ = cache_.path;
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
    EXPECT_NE(entry.renderExt, nullptr);
    EXPECT_TRUE(entry.error.empty()) << entry.error;
    EXPECT_EQ(state().buildCount, attempts + 1);
    EXPECT_FALSE(fs::exists(path_ + ".loading")) << "the load mark outlived the load";
    return state().sourceBuilds != before;
  }

  // A device binary of `text`, compiled here and fetched as the cache would store it.
  std::vector<unsigned char> binaryOf(const std::string& text) {
    const CL& api = cl();
    const char* source = text.c_str();
    cl_int code = CL_SUCCESS;
    cl_program program = api.clCreateProgramWithSource(dev_.context, 1, &source, nullptr, &code);
    EXPECT_NE(program, nullptr);
    if (!program) return {};
    EXPECT_EQ(api.clBuildProgram(program, 1, &dev_.device, kBuildOptions, nullptr, nullptr), CL_SUCCESS);
    std::size_t size = 0;
    EXPECT_EQ(api.clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(size), &size, nullptr), CL_SUCCESS);
    std::vector<unsigned char> binary(size);
    unsigned char* data = binary.data();
    EXPECT_EQ(api.clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof(data), &data, nullptr), CL_SUCCESS);
    return binary;
  }

  ClDevice dev_;
  CacheFile cache_;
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

// Files that pass for this key's yet are not its program: a sound binary of a
// text without the extension kernel sealed under this very key, and a sound
// binary of another kernel text sealed under its own key. Both end in a source
// build that rewrites the file.
TEST_F(OpenCLCachedPrograms, ASoundBinaryOfAnotherProgramIsNotUsed) {
  std::string withoutExt = text_;
  const std::size_t at = withoutExt.find("__kernel void kelva_render_ext(");
  ASSERT_NE(at, std::string::npos);
  withoutExt.erase(at, std::string("__kernel ").size());  // still compiles, no longer an entry point
  const std::string otherText = text_ + "// another kernel text\n";
  const CacheFile other = programCacheFile(cl(), dev_.device, otherText.data(), otherText.size(), sizeof(VgxParams));
  ASSERT_NE(other.keyHash, cache_.keyHash);

  struct Case {
    const char* what;
    std::vector<unsigned char> binary;
    std::uint64_t sealedFor;
  };
  const Case cases[] = {
      {"no extension kernel, this key", binaryOf(withoutExt), cache_.keyHash},
      {"another text, its own key", binaryOf(otherText), other.keyHash},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.binary.empty()) << c.what;
    const std::vector<unsigned char> planted = sealBinary(c.binary.data(), c.binary.size(), c.sealedFor);
    putFile(path_, planted);
    EXPECT_TRUE(buildOnNewContext()) << c.what;
    const std::vector<unsigned char> now = fileBytes(path_);
    std::vector<unsigned char> binary;
    EXPECT_TRUE(unsealBinary(now, cache_.keyHash, binary)) << c.what;
    EXPECT_NE(now, planted) << c.what;
    EXPECT_FALSE(buildOnNewContext()) << "the rewritten file is used: " << c.what;
  }
}

// A load mark whose process is gone makes the next load delete the file and
// build from source, once; a mark held by a live loader leaves the file alone
// and is not waited for.
TEST_F(OpenCLCachedPrograms, LoadMarksTellADeadLoaderFromALiveOne) {
  ASSERT_TRUE(buildOnNewContext());
  const std::vector<unsigned char> good = fileBytes(path_);

  {
    CacheLoadMark live(path_);  // another loader, busy with the file right now
    ASSERT_TRUE(live.held());
    EXPECT_FALSE(live.foundDeadLoader());
    CacheLoadMark second(path_);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.otherLoaderBusy());
    CacheLoadMark unmade(path_ + ".no-such-folder/file");
    EXPECT_FALSE(unmade.held());
    EXPECT_FALSE(unmade.otherLoaderBusy());
    ClDevice d;
    ASSERT_TRUE(kelva_test::newContext(dev_.device, d));
    std::lock_guard<std::mutex> lock(gMutex);
    const int before = state().sourceBuilds;
    EXPECT_NE(kernelFor(cl(), d.context, d.device).render, nullptr);
    EXPECT_EQ(state().sourceBuilds, before + 1);  // the file was not handed to the driver
    EXPECT_TRUE(fs::exists(path_ + ".loading"));
  }
  EXPECT_FALSE(fs::exists(path_ + ".loading"));
  EXPECT_EQ(fileBytes(path_), good) << "the live loader's file was rewritten under it";

  putFile(path_ + ".loading", {'4', '2', '\n'});  // left by a loader that died
  EXPECT_TRUE(buildOnNewContext());
  EXPECT_TRUE(fs::exists(path_));
  EXPECT_FALSE(buildOnNewContext());

  putFile(path_ + ".loading", {});  // made, but its loader died before the driver saw anything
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

// Runs the probe with exactly the given environment (and a mode when given);
// returns its first line.
std::string runProbe(const std::string& tag, const std::vector<std::string>& env, const std::string& mode = "") {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args = {KELVA_CACHE_PROBE, tag};
  if (!mode.empty()) args.push_back(mode);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  // PoCL runs the system linker when it makes kernel binaries.
  const char* path = std::getenv("PATH");
  envCopy.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  // A sanitized probe runs under the same sanitizer options as its test.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) envCopy.push_back(std::string(name) + "=" + value);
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

constexpr const char* kBuiltFromSource = "ready=1 builds=1 source=1 error=";
constexpr const char* kLoadedFromCache = "ready=1 builds=1 source=0 error=";

// Probe processes with per-user folders of their own below a fresh folder.
class OpenCLCacheAcrossProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = makeTempFolder();
    ASSERT_FALSE(root_.empty());
    tag_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           std::to_string(::getpid());
    env_ = {"LOCALAPPDATA=" + root_ + "/local", "HOME=" + root_ + "/home", "POCL_CACHE_DIR=" + root_ + "/pocl"};
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string probe(const std::string& mode = "") { return runProbe(tag_, env_, mode); }

  // A first start builds from source and leaves one cache file: its path.
  std::string firstStart() {
    EXPECT_EQ(probe(), kBuiltFromSource);
    const std::vector<std::string> files = filesBelow(root_ + "/local");
    EXPECT_EQ(files.size(), 1u);
    if (files.size() != 1) return std::string();
    EXPECT_EQ(files[0].rfind("Kelva/cache/cl-", 0), 0u) << files[0];
    return root_ + "/local/" + files[0];
  }

  std::string root_, tag_;
  std::vector<std::string> env_;
};

TEST_F(OpenCLCacheAcrossProcesses, ASecondProcessReusesTheBinary) {
  const std::string path = firstStart();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(probe(), kLoadedFromCache);
  EXPECT_EQ(filesBelow(root_ + "/local").size(), 1u);
  EXPECT_TRUE(fs::exists(path));
}

// A process killed while the driver has the cache file (as a driver crash on a
// damaged binary kills it) leaves its mark; the next start deletes the file and
// builds from source, and the start after that loads the new file.
TEST_F(OpenCLCacheAcrossProcesses, AStartAfterALoadThatKilledItsProcessBuildsFromSource) {
  const std::string path = firstStart();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(probe("die-while-loading"), "");
  EXPECT_TRUE(fs::exists(path + ".loading"));
  EXPECT_EQ(probe(), kBuiltFromSource);
  EXPECT_FALSE(fs::exists(path + ".loading"));
  EXPECT_EQ(probe(), kLoadedFromCache);
  EXPECT_EQ(filesBelow(root_ + "/local").size(), 1u);
}

// A binary damaged inside a sound seal (its header; PoCL crashes on loading
// it): whether the driver rejects it or dies on it, the start after that one
// renders with a program built from source, and the next loads the new file.
TEST_F(OpenCLCacheAcrossProcesses, ADamagedBinaryInASoundSealCrashesOneStartAtMost) {
  const std::string path = firstStart();
  ASSERT_FALSE(path.empty());
  ClDevice dev;
  ASSERT_TRUE(kelva_test::firstDevice(dev));
  const std::string text = std::string(kelva_test::kTinyKernels) + "// " + tag_ + "\n";  // the probe's text
  const CacheFile cache = programCacheFile(cl(), dev.device, text.data(), text.size(), sizeof(VgxParams));
  std::vector<unsigned char> binary;
  ASSERT_TRUE(unsealBinary(fileBytes(path), cache.keyHash, binary));
  ASSERT_GT(binary.size(), 200u);
  for (std::size_t i = 100; i < 164; ++i) binary[i] ^= 0x5a;
  putFile(path, sealBinary(binary.data(), binary.size(), cache.keyHash));

  const std::string damaged = probe();
  const bool crashed = damaged.empty();
  if (!crashed) {
    EXPECT_EQ(damaged, kBuiltFromSource);  // rejected: rebuilt and rewritten
  }
  EXPECT_EQ(fs::exists(path + ".loading"), crashed);
  EXPECT_EQ(probe(), crashed ? kBuiltFromSource : kLoadedFromCache);
  EXPECT_EQ(probe(), kLoadedFromCache);
  EXPECT_FALSE(fs::exists(path + ".loading"));
  std::printf("  the driver %s the damaged binary\n", crashed ? "crashed on" : "rejected");
}

TEST_F(OpenCLCacheAcrossProcesses, NoLocalDataFolderMeansNoCache) {
  env_ = {"POCL_CACHE_DIR=" + root_ + "/pocl"};
  EXPECT_EQ(probe(), kBuiltFromSource);
  EXPECT_EQ(probe(), kBuiltFromSource);
  for (const std::string& f : filesBelow(root_)) EXPECT_EQ(f.rfind("pocl/", 0), 0u) << f;
}

TEST_F(OpenCLCacheAcrossProcesses, XdgDataHomeHoldsTheCacheWithoutLocalAppData) {
  env_ = {"XDG_DATA_HOME=" + root_ + "/data", "HOME=" + root_ + "/home", "POCL_CACHE_DIR=" + root_ + "/pocl"};
  EXPECT_EQ(probe(), kBuiltFromSource);
  EXPECT_EQ(filesBelow(root_ + "/data").size(), 1u);
  EXPECT_EQ(probe(), kLoadedFromCache);
}

}  // namespace
