// VOSK_TEST_REQUIRE_MOUNTS, which CI sets to 1, turns the skip of a test
// whose mounts cannot be made into a failure. These tests run such a test
// (the rewrites through FUSE of this binary, the files on real overlays of
// the unit tests) as a process of its own where no mount can be made, and
// see what it reports with the variable set to 1, unset and set to 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/e2e/run_process.h"
#include "tests/support/mount_namespace.h"
#include "tests/support/test_output.h"

namespace vm::e2e {
namespace {

// What a test that cannot make its mounts adds to its reason where they are required.
constexpr const char* kRequiredText = "(VOSK_TEST_REQUIRE_MOUNTS=1: a case that cannot run fails)";

// One test of a test binary, run as a process of its own.
struct Child {
  const char* binary;
  const char* test;  // its full name: nothing else of the binary is run
};

// What the child reported.
struct ChildResult {
  int exitCode = -1;
  std::string said;  // its standard output and error, quotable (quotableTestOutput)
};

// Whether this process may make a mount namespace, as a test that mounts
// does first; it needs the right to mount (CAP_SYS_ADMIN).
bool mayMakeMountNamespaces() {
  static const bool may = test::inMountNamespaceOfItsOwn([] {}).empty();
  return may;
}

// Runs the child in DIR with VOSK_TEST_REQUIRE_MOUNTS set to REQUIRE (unset
// where null), where it may make no mount: where this test may, the child
// is run by setpriv without the right to (taken out of the bounding set,
// which a root's program gets its rights from, and the inheritable one,
// which takes it out of the ambient one); where this test may not, as an
// ordinary user, neither may the child. Either way its first namespace is
// refused, before any mount is tried.
ChildResult runWithoutMounts(const Child& child, const char* require, const std::string& dir) {
  ProcessRun run;
  run.directory = dir;
  run.program = "/usr/bin/env";
  if (mayMakeMountNamespaces()) {
    run.program = "/usr/bin/setpriv";
    run.args = {"--inh-caps=-sys_admin", "--bounding-set=-sys_admin", "/usr/bin/env"};
  }
  // env takes out what the test's own environment may hold (CI sets
  // VOSK_TEST_REQUIRE_MOUNTS; a sharded run would give the child no test;
  // the others change what Google Test prints or where it writes a report),
  // then sets the child's.
  for (const char* name : {"VOSK_TEST_REQUIRE_MOUNTS", "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS",
                           "GTEST_BRIEF", "GTEST_COLOR", "GTEST_OUTPUT"}) {
    run.args.insert(run.args.end(), {"-u", name});
  }
  // The child's folders under a root of its own (its temporary folder's
  // name is made from it too), clear of a run of the same test beside this one.
  const std::string tmp = dir + "/tmp";
  std::filesystem::create_directories(tmp);
  run.args.push_back("VOSK_TEST_TMP=" + tmp);
  if (require != nullptr) run.args.push_back(std::string("VOSK_TEST_REQUIRE_MOUNTS=") + require);
  run.args.push_back(binaryPath(child.binary));
  run.args.push_back(std::string("--gtest_filter=") + child.test);
  const ProcessResult got = runProcess(run);
  return {got.exitCode, test::quotableTestOutput(got.out + got.err)};
}

// The reasons a child gave for its failures where mounts are required: the
// line before each kRequiredText.
std::vector<std::string> reasonsOfFailures(const std::string& said) {
  std::vector<std::string> reasons;
  const std::vector<std::string> all = lines(said);
  for (std::size_t i = 1; i < all.size(); ++i) {
    if (all[i] == kRequiredText) reasons.push_back(all[i - 1]);
  }
  return reasons;
}

// With mounts required, the child fails, giving a reason for each failure;
// unset or set to anything but 1, it passes, reported skipped, giving the
// same reasons, and no failure. Every reason holds each of REASONS.
void expectFailureOnlyWhereRequired(const Child& child, const std::vector<std::string>& reasons) {
  struct Setting {
    const char* name;
    const char* require;  // VOSK_TEST_REQUIRE_MOUNTS, unset where null
    bool required;
  };
  const Setting settings[] = {
      {"set to 1", "1", true}, {"unset", nullptr, false}, {"set to 0", "0", false}};
  std::vector<std::string> given;  // the reasons of the failures where required
  std::vector<std::string> skips;  // what the child said where not
  for (const Setting& s : settings) {
    SCOPED_TRACE(std::string(child.binary) + ", VOSK_TEST_REQUIRE_MOUNTS " + s.name);
    const std::string dir =
        freshDirectory(std::string("require_mounts.") + child.binary + "." + s.name);
    const ChildResult got = runWithoutMounts(child, s.require, dir);
    const std::string& said = got.said;
    EXPECT_NE(said.find(std::string("[ RUN      ] ") + child.test), std::string::npos) << said;
    const bool reportedSkipped =
        said.find(test::quotableTestOutput("[  SKIPPED ] ") + child.test) != std::string::npos;
    if (s.required) {
      EXPECT_NE(got.exitCode, 0) << said;
      EXPECT_FALSE(reportedSkipped) << said;
      given = reasonsOfFailures(said);
      EXPECT_FALSE(given.empty()) << said;
      for (const std::string& reason : given) {
        for (const std::string& text : reasons) {
          EXPECT_NE(reason.find(text), std::string::npos) << text << "\n" << said;
        }
      }
    } else {
      EXPECT_EQ(got.exitCode, 0) << said;
      EXPECT_TRUE(reportedSkipped) << said;
      EXPECT_EQ(said.find(kRequiredText), std::string::npos) << said;
      skips.push_back(said);
    }
  }
  // Where required, a failure names the reason a skip gives.
  for (const std::string& reason : given) {
    EXPECT_FALSE(reason.empty() || reason == "Failed") << "no reason given";
    for (const std::string& said : skips) {
      EXPECT_NE(said.find(reason), std::string::npos) << reason << "\n" << said;
    }
  }
}

// The test of rewrites through FUSE, in one build. Each of its cases is
// refused at once, with what unshare said.
TEST(RequiredMounts, ACaseWhoseMountsCannotBeMadeFailsOnlyWhereMountsAreRequired) {
  expectFailureOnlyWhereRequired(
      {"vm_e2e",
       "Builds/RewrittenInputs.ARewriteOnTheFarSideOfAFuseMountIsReadFromTheFileSystem/vosk64"},
      {"can be made here: unshare: "});
}

// The unit test of files on real overlays, in both builds.
TEST(RequiredMounts, AnOverlayThatCannotBeMountedFailsOnlyWhereMountsAreRequired) {
  // It looks for a mount only where its folder, in the system's temporary
  // folder, is on a local file system.
  const std::string probe = (std::filesystem::temp_directory_path() /
                             ("vosk-require-mounts-" + std::to_string(::getpid())))
                                .string();
  platform::File file;
  int64_t type = 0;
  const bool local = file.open(probe, platform::OpenMode::CreateTemporary) == 0 &&
                     file.fileSystemType(type) == 0 && platform::stampedByThisKernel(type);
  file.close();
  platform::removeFile(probe);
  if (!local) GTEST_SKIP() << "the system's temporary folder is on no local file system";
  for (const char* binary : {"vm_tests64", "vm_tests32"}) {
    expectFailureOnlyWhereRequired({binary, "OverlayFiles.AreJudgedByTheLayerThatHoldsThem"}, {});
  }
}

// ctest takes any output that holds the skip marker for a skip
// (gtest_discover_tests gives each test this pattern): no output quoted
// through quotableTestOutput may hold it, and only the marker changes. The
// texts are shown with "(" for "[": a failure here that showed the marker
// would itself be taken for a skip.
TEST(QuotableTestOutput, HoldsNoSkipMarker) {
  const std::regex skipPattern(R"(\[  SKIPPED \])");
  const auto shown = [](std::string text) {
    std::replace(text.begin(), text.end(), '[', '(');
    return text;
  };
  struct Case {
    const char* name;
    std::string output;
    std::string quoted;
  };
  const Case cases[] = {
      {"a child's skipped test",
       "[ RUN      ] A.B\nwhy\n[  SKIPPED ] A.B (0 ms)\n[  PASSED  ] 0 tests.\n"
       "[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] A.B\n",
       "[ RUN      ] A.B\nwhy\n[  skipped ] A.B (0 ms)\n[  PASSED  ] 0 tests.\n"
       "[  skipped ] 1 test, listed below:\n[  skipped ] A.B\n"},
      {"markers side by side, the last at the end", "x[  SKIPPED ][  SKIPPED ]",
       "x[  skipped ][  skipped ]"},
      {"no marker", "[  FAILED  ] A.B\n[  SKIPPED  ]\n", "[  FAILED  ] A.B\n[  SKIPPED  ]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string quoted = test::quotableTestOutput(c.output);
    EXPECT_FALSE(std::regex_search(quoted, skipPattern)) << shown(quoted);
    EXPECT_TRUE(quoted == c.quoted) << shown(quoted) << "\nnot\n" << shown(c.quoted);
  }
}

}  // namespace
}  // namespace vm::e2e
