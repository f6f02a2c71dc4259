/*
 * Checks how a Python is chosen from a snapshot of environment entries and a list of fallback
 * paths. The search tries KELVA_PYTHON, then the folders on PATH, then the fallbacks, and returns
 * the first executable file or an empty string. Both inputs are passed in, so the cases depend on
 * neither the real environment nor the Pythons installed.
 */
#include "platform/linux/python_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_files.h"

namespace {

using kelva::EnvironmentSnapshot;
using kelva::findPython;
using kelva_test::TempFolder;
using kelva_test::writeFile;

TEST(EnvironmentSnapshot, ReplacesEveryEntryOfANameAtTheFirstOnesPlace) {
  const EnvironmentSnapshot environment({"A=1", "PYTHONIOENCODING=latin-1", "B=2", "PYTHONIOENCODING=x", "NOEQUALS"});
  // The first match is replaced in place and later ones are dropped, while the entry without an
  // equals sign is kept. A name not yet present goes to the end. The original is unchanged, so get
  // below still finds latin-1, the first of its two values.
  EXPECT_EQ(environment.with("PYTHONIOENCODING", "utf-8").entries(),
            (std::vector<std::string>{"A=1", "PYTHONIOENCODING=utf-8", "B=2", "NOEQUALS"}));
  EXPECT_EQ(environment.with("C", "3").entries().back(), "C=3");
  EXPECT_EQ(environment.get("PYTHONIOENCODING"), "latin-1");
  EXPECT_EQ(environment.get("NOEQUALS"), "");
  // The last letter is missing: a name has to match in full up to the equals sign.
  EXPECT_EQ(environment.get("PYTHONIOENCODIN"), "");
}

// Folders: "a" and "b" hold an executable python3, "plain" a python3 without the execute bit,
// "dir" a folder named python3; "chosen" is an executable file of another name.
class PythonSearch : public ::testing::Test {
protected:
  PythonSearch() {
    for (const char* name : {"a", "b", "plain", "dir", "empty"}) ::mkdir((temp / name).c_str(), 0755);
    writeFile(temp / "a/python3", "#!/bin/sh\n", 0755);
    writeFile(temp / "b/python3", "#!/bin/sh\n", 0755);
    // Together with the folder made next, this separates two checks: here the execute bit is
    // missing, while a folder normally has that bit and must be refused for not being a file.
    writeFile(temp / "plain/python3", "#!/bin/sh\n", 0644);
    ::mkdir((temp / "dir/python3").c_str(), 0755);
    writeFile(temp / "chosen", "#!/bin/sh\n", 0755);
    writeFile(temp / "unrunnable", "#!/bin/sh\n", 0600);
    writeFile(temp / "system", "#!/bin/sh\n", 0755);
  }
  std::string at(const std::string& name) const { return temp / name; }

  TempFolder temp;
};

TEST_F(PythonSearch, FirstHitWinsInOrder) {
  const std::vector<std::string> system = {at("missing-system"), at("system")};
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    std::vector<std::string> fallbacks;
    std::string expected;
  };
  // In ::relative:.: the pieces before the last colon are empty, empty, relative and a dot. None
  // is an absolute folder, so the result cannot depend on the current directory. A trailing slash
  // on a piece must not give a doubled slash in the result.
  const std::vector<Case> cases = {
      {"KELVA_PYTHON before PATH", {"KELVA_PYTHON=" + at("chosen"), "PATH=" + at("a")}, system, at("chosen")},
      {"KELVA_PYTHON naming nothing is passed over", {"KELVA_PYTHON=" + at("nothing"), "PATH=" + at("a")}, system, at("a/python3")},
      {"KELVA_PYTHON naming a folder is passed over", {"KELVA_PYTHON=" + at("dir"), "PATH=" + at("b")}, system, at("b/python3")},
      {"KELVA_PYTHON without the execute bit is passed over", {"KELVA_PYTHON=" + at("unrunnable")}, system, at("system")},
      {"empty KELVA_PYTHON", {"KELVA_PYTHON=", "PATH=" + at("a")}, system, at("a/python3")},
      {"PATH left to right", {"PATH=" + at("b") + ":" + at("a")}, system, at("b/python3")},
      {"empty and relative pieces skipped", {"PATH=::relative:.:" + at("a")}, system, at("a/python3")},
      {"a trailing slash is one folder", {"PATH=" + at("a") + "/"}, system, at("a/python3")},
      {"not executable, folder and missing pieces skipped",
       {"PATH=" + at("plain") + ":" + at("dir") + ":" + at("empty") + ":" + at("none") + ":" + at("b")},
       system,
       at("b/python3")},
      {"system folders in order", {"PATH=" + at("empty")}, system, at("system")},
      {"no PATH at all", {}, system, at("system")},
      {"nothing anywhere", {"PATH=" + at("empty")}, {at("missing-system")}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(findPython(EnvironmentSnapshot(c.environment), c.fallbacks), c.expected) << c.what;
}

TEST(PythonSearchDefaults, TriesTheSystemPythonsLast) {
  EXPECT_EQ(kelva::systemPythons(), (std::vector<std::string>{"/usr/local/bin/python3", "/usr/bin/python3"}));
}

}  // namespace
