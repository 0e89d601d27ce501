/*
 * Tests the environment and operating-system services against a fixture that swaps in the test's
 * own variable map and records pauses instead of making them. Each environment case fills its
 * value argument with '#', so any character the service fails to overwrite shows in the
 * comparison. The library-directory cases reset the run state first, because GETVMDIR caches its
 * answer for the rest of the run. Path, directory, file and command tests use the real file system
 * and shell. The 64-bit job behaviour is checked here, and its 32-bit test is skipped.
 */
#include "subs/run/ossvc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "platform/os.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm::test {

namespace {

// The environment is a map of the test's own; pauses are recorded, not made.
class OsServices : public LibraryTest {
 protected:
  // The environment hook records every name asked for and then looks it up in env. A name missing
  // from the map counts as unset, while one mapped to "" is set but empty.
  void SetUp() override {
    LibraryTest::SetUp();
    platform::setEnvForTests([this](std::string_view name) -> std::optional<std::string> {
      asked.emplace_back(name);
      const auto it = env.find(std::string(name));
      if (it == env.end()) return std::nullopt;
      return it->second;
    });
    platform::setSleepForTests([this](int ms) { sleeps.push_back(ms); });
  }
  // The hooks are cleared before the base teardown because they capture this and would otherwise
  // outlive the members they write to.
  void TearDown() override {
    platform::setEnvForTests({});
    platform::setSleepForTests({});
    LibraryTest::TearDown();
  }

  // The variables a test sets; cleared per case so no value leaks between cases.
  std::map<std::string, std::string> env;
  // Each name passed to the environment hook, in order; shows how the name was cut before the
  // lookup.
  std::vector<std::string> asked;
  // The millisecond counts handed to the sleep hook.
  std::vector<int> sleeps;
};

TEST_F(OsServices, EnvironmentValues) {
  struct Case {
    const char* what;
    std::optional<std::string> variable;
    std::size_t valueLength;
    std::string value;
    int32_t length;
  };
  // A worked cut: "abcdefghi" quoted is 11 characters. In a 10-character value the closing quote
  // is lost, the used length is 10, and the 8 characters between positions 1 and 9 are kept. With
  // 6 characters, "\"abc d" keeps "abc " (length 4). With 1, only the opening quote fits, which is
  // below 2, so the result is blank and -1.
  const std::vector<Case> cases = {
      {"unset", std::nullopt, 512, "", -1},
      {"empty", "", 512, "", -1},
      {"blank", "    ", 512, "", -1},
      {"leading blanks kept", "  x", 512, "  x", 3},
      {"trailing blanks dropped", "ab  ", 512, "ab", 2},
      {"fits with its quotes", "abcdefgh", 10, "abcdefgh", 8},
      // The closing quote does not fit: one character more is lost.
      {"one too long", "abcdefghi", 10, "abcdefgh", 8},
      {"twelve into ten", "abcdefghijkl", 10, "abcdefgh", 8},
      // The last character kept is taken for the closing quote, even when a
      // blank stands before it (the length then counts that blank) ...
      {"cut after a blank", "abc defghij", 6, "abc", 4},
      // ... or when it is a blank itself, which the used length passes over.
      {"cut at a blank", "abc defghij", 5, "ab", 2},
      {"no room at all", "abc", 1, "", -1},
      {"value longer than taken", std::string(6000, 'v'), 5000, std::string(4998, 'v'), 4998},
  };
  for (const Case& c : cases) {
    env.clear();
    if (c.variable) env["NAME"] = *c.variable;
    std::string value(c.valueLength, '#');
    int32_t length = -7;
    std::string status(70, ' ');
    VMGETENV("NAME", value, length, status);
    // The whole argument is compared, so leftover '#' or a wrong blank padding fails the case.
    EXPECT_EQ(value, fixed(c.value, c.valueLength)) << c.what;
    EXPECT_EQ(length, c.length) << c.what;
    EXPECT_EQ(status, blanks(70)) << c.what;
  }
  EXPECT_TRUE(out().empty());
}

// The trailing blanks of the name must not reach the lookup: exactly one request, for "TEMP".
TEST_F(OsServices, EnvironmentNameIsItsUsedPart) {
  env["TEMP"] = "/tmp/work";
  std::string value(512, ' ');
  int32_t length = 0;
  std::string status(70, ' ');
  VMGETENV("TEMP     ", value, length, status);
  EXPECT_EQ(asked, std::vector<std::string>{"TEMP"});
  EXPECT_EQ(value, fixed("/tmp/work", 512));
  EXPECT_EQ(length, 9);
}

// 5200 characters are first cut to 5120. Quoted they become 5122, which the 5200-character value
// holds whole, so the used length 5122 exceeds 5120.
TEST_F(OsServices, EnvironmentValueBeyondTheLimitIsAnInternalError) {
  // 5120 characters are taken; with their quotes they overrun the limit.
  env["BIG"] = std::string(5200, 'b');
  std::string value(5200, ' ');
  int32_t length = -7;
  std::string status(70, ' ');
  VMGETENV("BIG", value, length, status);
  EXPECT_EQ(status, fixed("E-ENV2 too short", 70));
  // The error return happens before length is set, so the caller's -7 survives.
  EXPECT_EQ(length, -7);
  EXPECT_EQ(out(), joined({internalErrorReport(), errorOrigin("VMGETENV", "E-ENV2 too short")}));
}

TEST_F(OsServices, LibraryDirectory) {
  struct Case {
    const char* word;
    std::optional<std::string> vmdir;
    std::string value;
    int32_t length;
    std::string cache;
  };
  const std::vector<Case> cases = {
      {"unix   ", std::nullopt, "", -1, ""},
      {"unix   ", "   ", "", -1, ""},
      {"windows", std::nullopt, "C:\\VM", 5, "C:\\VM"},
      {"unix   ", "/opt/vm", "/opt/vm", 7, "/opt/vm"},
      {"windows", "D:\\Tools\\VM", "D:\\Tools\\VM", 11, "D:\\Tools\\VM"},
  };
  for (const Case& c : cases) {
    // Without the reset, the cache from the previous case would answer instead of VMDIR.
    resetRunState();
    runState().operatingSystemWord = c.word;
    env.clear();
    if (c.vmdir) env["VMDIR"] = *c.vmdir;
    // The first call reads VMDIR, later ones the cache, even after VMDIR changed.
    for (int call = 1; call <= 2; ++call) {
      std::string value(600, '#');
      int32_t length = -7;
      std::string status(70, ' ');
      GETVMDIR(value, length, status);
      EXPECT_EQ(value, fixed(c.value, 600)) << c.word << " call " << call;
      EXPECT_EQ(length, c.length) << c.word << " call " << call;
      EXPECT_EQ(status, blanks(70));
      EXPECT_EQ(runState().vmbas1.envvaluevmdirknown, 1);
      EXPECT_EQ(runState().vmbas1.envvaluevmdirasstring, fixed(c.cache, 512));
      // Changing VMDIR after each call proves the second call reads the cache. An unset VMDIR
      // cached as blanks still gives -1 on the second call.
      env["VMDIR"] = "/changed";
    }
  }
  EXPECT_TRUE(out().empty());
}

// The length check comes before the cache is touched, so the run state stays unknown (0).
TEST_F(OsServices, LibraryDirectoryNeeds512Characters) {
  std::string value(511, ' ');
  int32_t length = -7;
  std::string status(70, ' ');
  GETVMDIR(value, length, status);
  EXPECT_EQ(status, fixed("E-ENV too short", 70));
  EXPECT_EQ(runState().vmbas1.envvaluevmdirknown, 0);
  EXPECT_EQ(out(), joined({internalErrorReport(), errorOrigin("GETVMDIR", "E-ENV too short")}));
}

// On this platform the system gives no version, so the fallback values are what is checked.
TEST_F(OsServices, OperatingSystemVersionIsUnknownHere) {
  int32_t platformId = 7, major = 7, minor = 7, build = 7, ok = 7;
  VMOSVERSION(platformId, major, minor, build, ok);
  EXPECT_EQ(platformId, -1);
  EXPECT_EQ(major, -1);
  EXPECT_EQ(minor, -1);
  EXPECT_EQ(build, -1);
  EXPECT_EQ(ok, 0);
}

// /proc/self/exe is the running program, as the system reports it.
TEST_F(OsServices, ProgramPath) {
  const std::string expected = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string path(512, '#');
  int32_t found = -7, relative = -7;
  VMGETPROGRAMPATHNAME(path, found, relative);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(relative, 0);
  EXPECT_EQ(path, fixed(expected, 512));

  // A path that does not fit is not found, and the text is blanked.
  std::string shortPath(expected.size() - 1, '#');
  // The path is one character longer than the argument, so it fails the fit test and the argument
  // is blanked.
  VMGETPROGRAMPATHNAME(shortPath, found, relative);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(relative, 0);
  EXPECT_EQ(shortPath, blanks(expected.size() - 1));
}

TEST_F(OsServices, CurrentDirectory) {
  const std::string expected = std::filesystem::current_path().string();
  std::string path(512, '#');
  int32_t ok = -7;
  VMGETCURRENTDIRECTORY(path, ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(path, fixed(expected, 512));

  // An argument exactly as long as the directory fits, since the fit test allows equal length.
  std::string exact(expected.size(), '#');
  VMGETCURRENTDIRECTORY(exact, ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(exact, expected);

  std::string shortPath(expected.size() - 1, '#');
  VMGETCURRENTDIRECTORY(shortPath, ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(shortPath, blanks(expected.size() - 1));
}

// Adding 100-character segments until the name passes 600 exceeds the 511 characters the 32-bit
// build accepts.
TEST_F(OsServices, CurrentDirectoryBeyond511Characters) {
  // A directory whose name needs more than the 32-bit build's 512-character
  // buffer (with its NUL) is found only by the 64-bit build.
  std::filesystem::path deep = tempDir();
  while (deep.string().size() < 600) deep /= std::string(100, 'd');
  std::filesystem::create_directories(deep);
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(deep);
  std::string path(1024, '#');
  int32_t ok = -7;
  VMGETCURRENTDIRECTORY(path, ok);
  // The old directory is restored right after the call, so later tests do not run inside the deep
  // one.
  std::filesystem::current_path(home);
  if constexpr (kBuild32) {
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(path, blanks(1024));
  } else {
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(path, fixed(deep.string(), 1024));
  }
}

// A zero or negative pause returns before the platform is asked, so only 20 and 15 are recorded.
TEST_F(OsServices, SleepInMilliseconds) {
  VMSLEEP(20);
  VMSLEEP(15);
  VMSLEEP(0);
  VMSLEEP(-3);
  EXPECT_EQ(sleeps, (std::vector<int>{20, 15}));
}

TEST_F(OsServices, FileExists) {
  const std::string file = tempPath("present.har");
  writeFile(file, "x");
  struct Case {
    std::string name;
    int32_t exists;
  };
  // A directory, even an existing one, gives 0. A name of blanks measures to nothing, so the empty
  // name gives 0 without asking the system.
  const std::vector<Case> cases = {
      {file, 1},
      {file + "      ", 1},
      {tempPath("absent.har"), 0},
      {tempPath("absent.har") + "   ", 0},
      {tempDir(), 0},
      {tempDir() + "/   ", 0},
      {std::string(260, ' '), 0},
      {"", 0},
      // The system sees a name up to its first NUL.
      {file + std::string(1, '\0') + "junk", 1},
  };
  for (const Case& c : cases) {
    int32_t ok = -7, exists = -7;
    // A non-blank status proves VMFILEEXISTS leaves it alone when the measurement succeeds.
    std::string status = fixed("W-kept", 70);
    VMFILEEXISTS(c.name, ok, exists, status);
    EXPECT_EQ(ok, 1) << c.name;
    EXPECT_EQ(exists, c.exists) << c.name;
    EXPECT_EQ(status, fixed("W-kept", 70));
  }
  // A 260-character name, as the manual-reference reader passes it.
  int32_t ok = 0, exists = 0;
  std::string status(70, ' ');
  VMFILEEXISTS(fixed(file, 260), ok, exists, status);
  EXPECT_EQ(exists, 1);
}

TEST_F(OsServices, DirectoryExistence) {
  const std::string file = tempPath("plain");
  writeFile(file, "x");
  struct Case {
    std::string name;
    int32_t exists;
  };
  // Trailing blanks are trimmed and text after a NUL is ignored before the directory test.
  for (const Case& c : std::vector<Case>{{tempDir(), 1},
                                         {tempDir() + "      ", 1},
                                         {file, 0},
                                         {tempPath("missing"), 0},
                                         {"   ", 0},
                                         {tempDir() + std::string(1, '\0') + "x", 1}}) {
    int32_t ok = -7, exists = -7;
    VMDIREXISTS(c.name, ok, exists);
    EXPECT_EQ(ok, 1) << c.name;
    EXPECT_EQ(exists, c.exists) << c.name;
  }
}

TEST_F(OsServices, CommandRunsThroughTheShell) {
  const std::string made = tempPath("made");
  std::string status = fixed("W-kept", 70);
  // The exit code 3 is not looked at, and the status stays as it was.
  VMSYST("echo ran > '" + made + "' && exit 3      ", status);
  EXPECT_EQ(readFile(made), "ran\n");
  EXPECT_EQ(status, fixed("W-kept", 70));

  // Trailing blanks are not part of the line: the word count proves it.
  const std::string counted = tempPath("counted");
  VMSYST("set -- a b; echo \"$#:$2\" > '" + counted + "'" + std::string(30, ' '), status);
  EXPECT_EQ(readFile(counted), "2:b\n");
  // A line of blanks trims to nothing and returns before anything runs.
  VMSYST(std::string(10, ' '), status);
  EXPECT_EQ(status, fixed("W-kept", 70));
}

// The 64-bit build's jobs; the 32-bit build starts real processes (tested
// with the 32-bit additions).
TEST_F(OsServices, JobsWithoutACaller) {
  // The 32-bit VMLAUNCHJOB starts real processes with different handles, so these expectations
  // would not hold.
  if constexpr (kBuild32) GTEST_SKIP() << "the 32-bit jobs start processes";
  const std::string made = tempPath("job");
  const std::string command = "echo job > '" + made + "'     ";
  int32_t thread = -7, process = -7;
  EXPECT_EQ(VMLAUNCHJOB(command, tempDir(), 1, thread, process), 0);
  EXPECT_EQ(thread, 0);
  EXPECT_EQ(process, 0);
  // Launched in the background: wait for it, briefly.
  for (int i = 0; i < 2000 && readFile(made) != "job\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(readFile(made), "job\n");
  EXPECT_EQ(VMLAUNCHJOB("     ", " ", 1, thread, process), -1);
  // With " &" the line would not fit the 1024-character work text: not run cut.
  EXPECT_EQ(VMLAUNCHJOB(std::string(1023, 'x'), " ", 1, thread, process), -1);

  // WINEXECWAIT does nothing in the 64-bit build.
  const int32_t result = WINEXECWAIT("echo here > waited", tempDir() + "   ", 1);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(std::filesystem::exists(tempPath("waited")));

  int32_t code = -7;
  std::string status = warningStatus();
  // The 64-bit build tracks no jobs: 0 for any handle, and the warning status is kept.
  EXPECT_EQ(VMISJOBDONE(0, 0, 100, code, status), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(status, warningStatus());
}

TEST_F(OsServices, SecondEnvironmentReader) {
  struct Case {
    std::optional<std::string> variable;
    std::size_t valueLength;
    std::string value;
    int32_t length, ok;
  };
  // "abc  " keeps its blanks, so its length is 5. 513 characters is the largest value taken, and
  // 514 gives "?" even though the 600-character argument would hold it.
  const std::vector<Case> cases = {
      {std::nullopt, 10, "", 1, 1},
      {"", 10, "", 1, 1},
      {"abc", 10, "abc", 3, 1},
      {"abc  ", 10, "abc", 5, 1},
      {"0123456789", 10, "0123456789", 10, 1},
      {"0123456789A", 10, "?", 1, 0},
      {std::string(513, 'v'), 600, std::string(513, 'v'), 513, 1},
      {std::string(514, 'v'), 600, "?", 1, 0},
  };
  for (const Case& c : cases) {
    // Every call writes the " Calling VMGetEnvWin32" line, so output is cleared to see exactly one
    // per case.
    clearOutput();
    env.clear();
    if (c.variable) env["NAME"] = *c.variable;
    std::string value(c.valueLength, '#');
    int32_t length = -7, ok = -7;
    VMGETENVWIN32("NAME  ", value, length, ok);
    EXPECT_EQ(value, fixed(c.value, c.valueLength));
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(out(), std::vector<std::string>{" Calling VMGetEnvWin32"});
  }
}

TEST_F(OsServices, MachineFacts) {
  EXPECT_GE(GETNUMLOGICALPROC(), 1);
  EXPECT_GT(VMGETPHYSICALRAM(), 0);
  MemoryStatus record;
  MEM_STAT(record);
  EXPECT_GT(record.totalPhysical, 0);
  EXPECT_GE(record.totalPhysical, record.availablePhysical);
  // VMGETPHYSICALRAM must equal the total clamped to the largest 4-byte value.
  EXPECT_EQ(VMGETPHYSICALRAM(), record.totalPhysical > INT32_MAX
                                    ? INT32_MAX
                                    : static_cast<int32_t>(record.totalPhysical));
}

}  // namespace
}  // namespace vm::test
