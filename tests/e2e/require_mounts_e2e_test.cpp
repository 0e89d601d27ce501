// VOSK_TEST_REQUIRE_MOUNTS, which CI sets to 1, turns the skip of a FUSE
// case whose mounts cannot be made into a failure. This test runs the test
// of rewrites through FUSE (in this binary) as a process of its own on a
// system where no mount can be made, and see what it reports either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_process.h"

namespace vm::e2e {
namespace {

// The one test run, in one build: nothing else of this binary, not this test.
constexpr const char* kFuseTest =
    "Builds/RewrittenInputs.ARewriteOnTheFarSideOfAFuseMountIsReadFromTheFileSystem/vosk64";

// The child finds only a shell on its PATH: no bindfs, so no FUSE case can
// be mounted, and no mkdir, so no overlay either; each case is refused at
// once, before any program runs. With mounts required it must fail, naming
// the case and why; without, it must pass with the cases reported skipped.
TEST(RequiredMounts, ACaseWhoseMountsCannotBeMadeFailsOnlyWhereMountsAreRequired) {
  struct Row {
    const char* name;
    bool required;                     // VOSK_TEST_REQUIRE_MOUNTS=1, else unset
    bool passes;                       // the child's exit code is 0
    std::vector<std::string> said;     // in what the child wrote
    std::vector<std::string> notSaid;  // nowhere in it
  };
  const std::string failText = "VOSK_TEST_REQUIRE_MOUNTS=1: a case that cannot run fails";
  // What the shell said of bindfs ("bindfs: not found", or "bindfs: command
  // not found" from bash) is passed on.
  const std::string noBindfs = "bindfs: ";
  const Row rows[] = {
      {"required", true, false, {"no FUSE mount", noBindfs, failText}, {"skipped \""}},
      {"not required", false, true, {"skipped \"", "no FUSE mount", noBindfs}, {failText}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string dir = freshDirectory(std::string("require_mounts.") + row.name);
    const std::string bin = dir + "/bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink("/bin/sh", bin + "/sh");
    // The child's folders under a root of its own, clear of a run of the
    // same test beside this one.
    const std::string tmp = dir + "/tmp";
    std::filesystem::create_directories(tmp);

    // env takes out what the test's own environment may hold (CI sets
    // VOSK_TEST_REQUIRE_MOUNTS; a sharded run would give the child no test),
    // then sets the child's.
    ProcessRun run;
    run.program = "/usr/bin/env";
    for (const char* name :
         {"VOSK_TEST_REQUIRE_MOUNTS", "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS"}) {
      run.args.insert(run.args.end(), {"-u", name});
    }
    run.args.insert(run.args.end(), {"PATH=" + bin, "VOSK_TEST_TMP=" + tmp});
    if (row.required) run.args.push_back("VOSK_TEST_REQUIRE_MOUNTS=1");
    run.args.push_back(binaryPath("vm_e2e"));
    run.args.push_back(std::string("--gtest_filter=") + kFuseTest);
    run.directory = dir;
    const ProcessResult got = runProcess(run);
    const std::string said = got.out + got.err;

    EXPECT_NE(said.find(std::string("[ RUN      ] ") + kFuseTest), std::string::npos) << said;
    EXPECT_EQ(got.exitCode == 0, row.passes) << "exit code " << got.exitCode << "\n" << said;
    for (const std::string& text : row.said) {
      EXPECT_NE(said.find(text), std::string::npos) << text << "\n" << said;
    }
    for (const std::string& text : row.notSaid) {
      EXPECT_EQ(said.find(text), std::string::npos) << text << "\n" << said;
    }
  }
}

}  // namespace
}  // namespace vm::e2e
