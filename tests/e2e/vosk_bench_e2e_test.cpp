// End-to-end runs of the whole-process benchmark, vosk_bench, where it stops
// or leaves its cases out before any timing: the folders it leaves behind, the
// system's temporary folder it picks and the line of a case that does not fit
// the program's work arrays. Nothing here is timed. The benchmark is built
// only with the benchmarks (the default preset); without it the tests skip.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/run_process.h"

namespace vm::e2e {
namespace {

class VoskBench : public ::testing::Test {
 protected:
  void SetUp() override {
    bench_ = binaryPath("vosk_bench");
    if (!fileExists(bench_)) GTEST_SKIP() << "vosk_bench is not built here (the default preset builds it)";
  }

  // A fresh directory for one case of a test, named after both.
  static std::string directoryFor(const std::string& what) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return freshDirectory(std::string(info->test_suite_name()) + "." + info->name() + "." + what);
  }

  ProcessResult run(const std::string& dir, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}) const {
    return runProcess({bench_, args, "", dir, env});
  }

  // Every folder (with a trailing '/') and file under DIR, relative to it.
  static std::set<std::string> tree(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      const std::string name = std::filesystem::relative(entry.path(), dir).string();
      names.insert(entry.is_directory() ? name + "/" : name);
    }
    return names;
  }

  std::string bench_;
};

// The levels of --dir that the benchmark made go again when nothing is left
// in them, all of them, whichever way it ends; a folder that was there before
// stays, and so does one that holds the output of a run or a case kept.
TEST_F(VoskBench, FoldersItMadeGoWhenNothingIsLeftInThem) {
  const std::string vosk = binaryPath("vosk");
  struct Case {
    std::string what;
    std::vector<std::string> before;  // made first: a folder ends in '/', a file does not
    std::vector<std::string> args;
    int exitCode;
    std::set<std::string> after;
  };
  const std::vector<Case> cases = {
      {"unstartable, three levels made", {}, {"--vosk=/nonexistent", "--dir=new/a/b"}, 2, {}},
      {"unstartable, under a folder that was there", {"old/"}, {"--vosk=/nonexistent", "--dir=old/a/b/"}, 2, {"old/"}},
      {"unstartable, --dir was there", {"old/a/"}, {"--vosk=/nonexistent", "--dir=old/a"}, 2, {"old/", "old/a/"}},
      // "new" is made, then "new/../plain" is a file and no folder.
      {"a level that cannot be made", {"plain"}, {"--vosk=/nonexistent", "--dir=new/../plain/b"}, 2, {"plain"}},
      {"every case left out", {}, {"--vosk=" + vosk, "--only=copy", "--size=1", "--dir=new/a/b"}, 0, {}},
      // A program that starts and fails: the trial start passes, the run of
      // the case ends with exit code 1.
      {"a run that fails keeps its output",
       {},
       {"--vosk=/bin/false", "--only=copy", "--size=0.001", "--runs=1", "--dir=new/a/b"},
       1,
       {"new/", "new/a/", "new/a/b/", "new/a/b/vosk_bench_copy.out"}},
      {"--keep keeps the case's folder",
       {},
       {"--vosk=/bin/false", "--only=copy", "--size=0.001", "--runs=1", "--dir=new/a/b", "--keep"},
       1,
       {"new/", "new/a/", "new/a/b/", "new/a/b/vosk_bench_copy.out", "new/a/b/vosk_bench_copy/",
        "new/a/b/vosk_bench_copy/old.har", "new/a/b/vosk_bench_copy/sup.har", "new/a/b/vosk_bench_copy/script.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = directoryFor(c.what);
    for (const std::string& name : c.before) {
      if (name.back() == '/') {
        std::filesystem::create_directories(dir + "/" + name);
      } else {
        writeFile(dir + "/" + name, "there before\n");
      }
    }
    const ProcessResult r = run(dir, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(tree(dir), c.after);
  }
}

// An empty TMPDIR is taken as not set, as mktemp and Python take it: the
// folder is /tmp. One set to a folder that does not exist is refused.
TEST_F(VoskBench, EmptyTmpdirMeansTheSystemsFolder) {
  const std::string dir = directoryFor("tmpdir");
  const std::string vosk = binaryPath("vosk");
  // Every case is left out for its size in vosk, so only the trial start
  // writes in the temporary folder, and removes what it wrote.
  const std::vector<std::string> args = {"--vosk=" + vosk, "--only=copy", "--size=1", "--runs=2"};
  const ProcessResult empty = run(dir, args, {"TMPDIR=", "TMP=", "TEMP=", "TEMPDIR="});
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_EQ(empty.err, "");
  EXPECT_TRUE(hasLine(empty.out, "vosk_bench: " + vosk + ", size 1, 2 pairs of runs a case")) << empty.out;

  const std::string missing = dir + "/missing";
  const ProcessResult refused = run(dir, args, {"TMPDIR=" + missing});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "vosk_bench: the system's temporary folder " + missing +
                             " (TMPDIR) is not usable: No such file or directory; give --dir=PATH\n");
  EXPECT_TRUE(tree(dir).empty());
}

// A case that does not fit the program's work arrays is left out on a line
// that gives the largest --size of three significant digits at which it fits,
// for the real room and for the integer room.
TEST_F(VoskBench, LeftOutCaseGivesTheLargestSizeThatFits) {
  const std::string dir = directoryFor("left out");
  const ProcessResult r = run(dir, {"--vosk=" + binaryPath("vosk"), "--only=copy,rasblk", "--size=1", "--dir=."});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // 20 million values: copy's 1000x20x2500 fits at 1000x20x1000; rasblk's
  // 900000 block numbers fit 200000 at 199800 rows (0.223 makes 200700).
  EXPECT_TRUE(linesInOrder(r.out, {"copy         left out: it reads an array of 50000000 values and vosk's work "
                                   "arrays hold 20000000 (it fits at --size=0.400, the largest of three "
                                   "significant digits)",
                                   "rasblk       left out: it reads an integer array of 900000 values and vosk's "
                                   "integer work array holds 200000 (it fits at --size=0.222, the largest of "
                                   "three significant digits)"}))
      << r.out;
  EXPECT_TRUE(tree(dir).empty());
}

}  // namespace
}  // namespace vm::e2e
