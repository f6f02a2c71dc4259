/*
 * Checks where per-user data, settings and instance locks are placed for different environments,
 * and how the folders are created. The fixture records seven environment variables before each
 * test and restores them afterwards, since the lookups read the process-wide environment. Tests
 * set a combination of variables and compare the resulting path, without creating those folders.
 * The machine name and folder creation tests do not need the fixture; the latter works in a
 * temporary folder of its own.
 */
#include "common/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sets the per-user variables for one test (this binary starts no threads) and
// puts the old values back afterwards.
class UserFolderEnv : public ::testing::Test {
 protected:
  const char* names_[7] = {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME", "APPDATA", "XDG_CONFIG_HOME", "TMPDIR",
                           "XDG_RUNTIME_DIR"};
  std::map<std::string, std::string> saved_;
  std::map<std::string, bool> had_;
  void SetUp() override {
    for (const char* n : names_) {
      const char* v = std::getenv(n);
      // Kept apart from the value so that a variable set to nothing and one not set at all are
      // each restored as they were.
      had_[n] = v != nullptr;
      if (v) saved_[n] = v;
    }
  }
  void TearDown() override {
    for (const char* n : names_) {
      if (had_[n]) ::setenv(n, saved_[n].c_str(), 1);
      else ::unsetenv(n);
    }
  }
  // A null value removes the variable, which lets the case tables tell unset from empty.
  void set(const char* n, const char* v) {
    if (v) ::setenv(n, v, 1);
    else ::unsetenv(n);
  }
};

TEST_F(UserFolderEnv, LocalAndRoamingRootsFollowThePrecedence) {
  struct Case {
    const char* primary;
    const char* xdg;
    const char* home;
    const char* local;    // expected localDataFolder()
    const char* roaming;  // expected roamingDataFolder()
  };
  // The first variable wins, then the XDG one, then a default below HOME. With only HOME=/h the
  // local and roaming folders part ways: .local/share and .config. With none of them the result is
  // empty and not a relative path.
  const Case cases[] = {
      {"/p", "/x", "/h", "/p/Kelva", "/p/Kelva"},
      {nullptr, "/x", "/h", "/x/Kelva", "/x/Kelva"},
      {"", "/x", "/h", "/x/Kelva", "/x/Kelva"},  // empty counts as unset
      {nullptr, nullptr, "/h", "/h/.local/share/Kelva", "/h/.config/Kelva"},
      {nullptr, "", "/h", "/h/.local/share/Kelva", "/h/.config/Kelva"},
      {nullptr, nullptr, nullptr, "", ""},
      {nullptr, nullptr, "", "", ""},
  };
  for (const Case& c : cases) {
    set("LOCALAPPDATA", c.primary);
    set("APPDATA", c.primary);
    set("XDG_DATA_HOME", c.xdg);
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(kelva::localDataFolder(), c.local) << (c.primary ? c.primary : "-") << " " << (c.xdg ? c.xdg : "-");
    EXPECT_EQ(kelva::roamingDataFolder(), c.roaming);
  }
}

TEST_F(UserFolderEnv, LocalAndRoamingVariablesAreIndependent) {
  set("LOCALAPPDATA", "/local");
  set("APPDATA", nullptr);
  set("XDG_DATA_HOME", nullptr);
  set("XDG_CONFIG_HOME", "/config");
  set("HOME", "/h");
  // LOCALAPPDATA must not stand in for the missing APPDATA: the roaming root moves on to
  // XDG_CONFIG_HOME.
  EXPECT_EQ(kelva::localDataRoot(), "/local");
  EXPECT_EQ(kelva::roamingDataRoot(), "/config");
}

TEST_F(UserFolderEnv, InstanceLocksLiveUnderTheHomeWhateverTheSessionSays) {
  // What differs between a desktop session, a terminal, su and ssh of one user.
  struct Case {
    const char* local;
    const char* xdgData;
    const char* runtime;
  };
  // Processes of one user can only exclude each other if they look for the lock in the same
  // folder, so the expected path is the same for every row, unlike localDataFolder, which would
  // follow the first two variables.
  const Case cases[] = {
      {nullptr, nullptr, nullptr}, {nullptr, nullptr, "/run/user/1000"}, {nullptr, nullptr, "/tmp/elsewhere"},
      {"/p", nullptr, "/run/user/1000"}, {nullptr, "/x", nullptr},          {"/p", "/x", "/run/user/1000"},
  };
  for (const Case& c : cases) {
    set("LOCALAPPDATA", c.local);
    set("XDG_DATA_HOME", c.xdgData);
    set("XDG_RUNTIME_DIR", c.runtime);
    set("HOME", "/h");
    EXPECT_EQ(kelva::instanceLockFolder(), "/h/.local/share/Kelva") << (c.local ? c.local : "-") << " "
                                                                     << (c.xdgData ? c.xdgData : "-") << " "
                                                                     << (c.runtime ? c.runtime : "-");
  }
  // Without HOME, the home the user database gives this user.
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  // The cast gives both list elements one type, which the braced list needs. Unset and empty HOME
  // must both lead to the user database.
  for (const char* home : {static_cast<const char*>(nullptr), ""}) {
    set("HOME", home);
    EXPECT_EQ(kelva::homeFolder(), user->pw_dir);
    EXPECT_EQ(kelva::instanceLockFolder(), std::string(user->pw_dir) + "/.local/share/Kelva");
  }
}

TEST(MachineName, IsTheSystemsNodeNameAndFitsInAFileName) {
  utsname names;
  ASSERT_EQ(::uname(&names), 0);
  const std::string name = kelva::machineName();
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name.find('/'), std::string::npos);
  // The exact comparison holds only for a node name that is usable as it is. An empty one or one
  // with a slash has to come out different to satisfy the two checks above.
  if (std::string(names.nodename).find('/') == std::string::npos && *names.nodename) {
    EXPECT_EQ(name, names.nodename);
  }
}

TEST(MakeFolders, CreatesMissingParentsPrivatelyAndAcceptsExisting) {
  char tmpl[] = "/tmp/kelva-folders-XXXXXX";
  // mkdtemp writes the unique name into the array itself, so it cannot be a string literal.
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string base = tmpl;
  const std::string deep = base + "/a/b/c";
  EXPECT_TRUE(kelva::makeFolders(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  struct stat st;
  ASSERT_EQ(::stat((base + "/a").c_str(), &st), 0);
  // The mask removes the file type bits. The folder examined is an intermediate one, which shows
  // that created parents are private to the owner as well, not just the last folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(kelva::makeFolders(deep));        // already there
  EXPECT_TRUE(kelva::makeFolders(deep + "/"));  // trailing slash

  // A file in the way is not a folder.
  std::FILE* f = std::fopen((base + "/file").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(kelva::makeFolders(base + "/file"));
  // A file partway along the path must fail just like one at its end.
  EXPECT_FALSE(kelva::makeFolders(base + "/file/below"));
  EXPECT_FALSE(kelva::makeFolders(""));
  fs::remove_all(base);
}

}  // namespace
