// End-to-end runs of the whole-process benchmark, vosk_bench, where it stops
// or leaves its cases out before any timing: the folders it leaves behind, the
// system's temporary folder it picks, the line of a case that does not fit
// the program's work arrays and what a stop signal during a case leaves.
// Nothing here is timed. The benchmark is built only with the benchmarks (the
// default preset); without it the tests skip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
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

  // Starts the benchmark in DIR without waiting for it, with the stop
  // signals at their default action whatever this process does with them, and
  // its standard output and error in files beside DIR. Its process id, or -1.
  pid_t start(const std::string& dir, const std::vector<std::string>& args) const {
    std::vector<std::string> text{bench_};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = dir + ".stdout";
    const std::string err = dir + ".stderr";
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
        ::chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    sigset_t stops;
    sigemptyset(&stops);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
      ::signal(s, SIG_DFL);
      sigaddset(&stops, s);
    }
    ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    ::execv(bench_.c_str(), argv.data());
    _exit(127);
  }

  // Whether DONE holds within LIMIT, looked at every few milliseconds: the
  // bound only keeps a fault from hanging the test and is far above what the
  // wait takes.
  static bool within(std::chrono::seconds limit, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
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

// Stopped by SIGINT, SIGTERM or SIGHUP during a case, the benchmark ends the
// program it runs, removes the case's files (the output of the run cut short
// too) and every level of --dir it made, never a folder that was there before,
// and then ends by that signal, as a shell expects of a program stopped so.
// --keep keeps the case's folder and the output. The program timed is a script
// that, in a case's folder, writes its process id and waits to be ended, so
// the signal certainly comes while the case runs.
TEST_F(VoskBench, StopSignalRemovesWhatTheCaseMadeAndEndsByTheSignal) {
  struct Case {
    int signal;
    bool keep;
    std::set<std::string> after;  // besides old/ and program.sh
  };
  const std::string caseDir = "old/new/a/b/vosk_bench_copy/";
  const std::vector<Case> cases = {
      {SIGINT, false, {}},
      {SIGTERM, false, {}},
      {SIGHUP, false, {}},
      {SIGTERM,
       true,
       {"old/new/", "old/new/a/", "old/new/a/b/", "old/new/a/b/vosk_bench_copy.out", caseDir, caseDir + "old.har",
        caseDir + "sup.har", caseDir + "script.txt", caseDir + "started"}},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(strsignal(c.signal)) + (c.keep ? ", --keep" : "");
    SCOPED_TRACE(what);
    const std::string dir = directoryFor(what);
    std::filesystem::create_directory(dir + "/old");
    // The trial start, in a folder without old.har, ends at once.
    const std::string program = dir + "/program.sh";
    writeFile(program,
              "#!/bin/sh\n"
              "[ -f old.har ] || exit 0\n"
              "echo $$ > started.part && mv started.part started\n"
              "exec sleep 3600\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::vector<std::string> args = {"--vosk=" + program, "--only=copy", "--size=0.001", "--runs=1",
                                     "--dir=old/new/a/b"};
    if (c.keep) args.push_back("--keep");
    const pid_t bench = start(dir, args);
    ASSERT_GT(bench, 0);

    int wstatus = 0;
    bool ended = false;
    auto benchEnded = [&] {
      ended = ended || ::waitpid(bench, &wstatus, WNOHANG) == bench;
      return ended;
    };
    const std::string started = dir + "/" + caseDir + "started";
    if (!within(std::chrono::seconds(60), [&] { return fileExists(started) || benchEnded(); }) || ended) {
      if (!ended) {
        ::kill(bench, SIGKILL);
        ::waitpid(bench, &wstatus, 0);
      }
      ADD_FAILURE() << "the case did not start: " << readFile(dir + ".stderr");
      continue;
    }
    const pid_t child = std::stoi(readFile(started));

    ::kill(bench, c.signal);
    if (!within(std::chrono::seconds(60), benchEnded)) {
      ::kill(bench, SIGKILL);
      ::waitpid(bench, &wstatus, 0);
      ADD_FAILURE() << "vosk_bench did not end on the signal";
    }
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == c.signal)
        << "wait status " << wstatus << "; " << readFile(dir + ".stderr");
    // Reaped by the benchmark, the program's process id names no process.
    if (::kill(child, 0) == 0 || errno != ESRCH) {
      ADD_FAILURE() << "the program is left running";
      ::kill(child, SIGKILL);
    }
    std::set<std::string> after = c.after;
    after.insert({"old/", "program.sh"});
    EXPECT_EQ(tree(dir), after);
  }
}

}  // namespace
}  // namespace vm::e2e
