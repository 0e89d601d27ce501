// End-to-end runs of vosk64 and vosk whose OLD and SUP files another job
// rewrites in place (same inode) between two commands. Standard input is a
// pipe fed a few commands at a time: the next ones go in only once the
// program has asked for them, so the rewrite falls between commands. Every
// array the later commands write to NEW must be the rewritten file's array
// of its header, never the data of another array.
#include <fcntl.h>
#include <poll.h>
#include <linux/aio_abi.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/e2e/conversation.h"
#include "tests/e2e/run_process.h"
#include "tests/support/harray_bytes.h"
#include "tests/support/mount_namespace.h"
#include "tests/support/real_files.h"

namespace vm::e2e {
namespace {

using vm::test::RealArray;

// The inode of the file at path.
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

constexpr int64_t kHour = 3600;  // seconds

// Moves the file's modification time an hour back, as for a file made well
// before the run: the rewrite then gives it another time even where the file
// system's clock ticks coarsely.
void datedEarlier(const std::string& path) {
  namespace fs = std::filesystem;
  fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
}

class RewrittenInputs : public vm::test::HeaderArrayTest, public ::testing::WithParamInterface<Build> {
 protected:
  void SetUp() override {
    HeaderArrayTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = freshDirectory(std::string("rewrite.") + info->name());
    program_ = binaryPath(GetParam().program);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  bool rewriteWithinTheStep(int step);

  std::string dir_;
  std::string program_;
  // A command that starts the program (given after it) in its stead, or none.
  std::vector<std::string> wrapper_;
};

// Each array of `arrays` is in the file at `file`, as it is: its sizes, its
// values and its long name.
void expectArraysIn(const std::string& file, const std::vector<RealArray>& arrays) {
  for (const RealArray& want : arrays) {
    std::string status;
    const RealArray got = vm::test::readRealArray(file, want.header, status);
    EXPECT_TRUE(vm::isBlank(status)) << want.header << ": " << status;
    EXPECT_EQ(got.sizes, want.sizes) << want.header;
    EXPECT_TRUE(got.values == want.values) << want.header << ": " << got.values.size() << " values, the first "
                                           << (got.values.empty() ? -1.0f : got.values[0]);
    EXPECT_EQ(got.longName, want.longName) << want.header;
  }
}

RealArray real(const char* header, int n, int tag, const char* longName) {
  // Values that tell which array and which version of it they come from.
  std::vector<float> values(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = static_cast<float>(tag * 100000 + i);
  return {header, {n, 1, 1, 1, 1, 1, 1}, std::move(values), longName};
}

// OLD holds ARRA, BBBB and CCCC, SUP holds SUPA, SUPB and SUPC. The first
// commands read ARRA and SUPA; then OLD and SUP are rewritten in place in
// the other order, the two arrays not yet read given other values, at the
// same size (small enough for one read window of the unit, or not), larger
// or smaller; then SUPB is added and the rest of OLD copied. NEW must hold
// ARRA and SUPA as they were, and SUPB, BBBB and CCCC as the rewritten files
// hold them.
TEST_P(RewrittenInputs, LaterCommandsReadTheRewrittenFiles) {
  struct Case {
    const char* name;
    int before;      // values of BBBB, CCCC, SUPB and SUPC before the rewrite
    int b, c;        // values of BBBB and SUPB, of CCCC and SUPC after it
  };
  const Case cases[] = {
      {"same size, within one read window", 3, 3, 3},
      {"same size, beyond one read window", 20000, 20000, 20000},
      {"larger", 20000, 30000, 25000},
      {"smaller", 20000, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RealArray> oldBefore = {real("ARRA", 2, 0, "arra"), real("BBBB", c.before, 1, "b before"),
                                              real("CCCC", c.before, 2, "c before")};
    const std::vector<RealArray> supBefore = {real("SUPA", 2, 4, "supa"), real("SUPB", c.before, 5, "supb before"),
                                              real("SUPC", c.before, 6, "supc before")};
    // The arrays read before the rewrite move to the end: where their reads
    // left the files is no record's start in the rewritten files.
    const std::vector<RealArray> oldAfter = {real("CCCC", c.c, 7, "c after"), real("BBBB", c.b, 8, "b after"),
                                             oldBefore[0]};
    const std::vector<RealArray> supAfter = {real("SUPC", c.c, 9, "supc after"), real("SUPB", c.b, 10, "supb after"),
                                             supBefore[0]};
    std::filesystem::remove(path("new.har"));
    vm::test::writeRealArrays(path("old.har"), oldBefore);
    vm::test::writeRealArrays(path("sup.har"), supBefore);
    datedEarlier(path("old.har"));
    datedEarlier(path("sup.har"));

    Conversation run(Conversation::Channel::Pipes, program_, {}, dir_);
    ASSERT_TRUE(run.started());
    for (const char* line : {"old.har", "new.har", "sup.har", "scale arra 1 1", "add supa"}) run.send(line);
    // Asked for a command a third time: the first two are done.
    for (int asked = 0; asked < 3; ++asked) ASSERT_TRUE(run.waitFor("ENTER COMMAND")) << run.output();
    const ino_t oldInode = inodeOf(path("old.har"));
    const ino_t supInode = inodeOf(path("sup.har"));
    vm::test::writeRealArrays(path("old.har"), oldAfter);
    vm::test::writeRealArrays(path("sup.har"), supAfter);
    ASSERT_EQ(inodeOf(path("old.har")), oldInode);
    ASSERT_EQ(inodeOf(path("sup.har")), supInode);
    run.send("add supb");
    run.send("copy");
    run.endInput();
    ASSERT_EQ(run.finish(), 0) << run.output();

    EXPECT_EQ(vm::test::headersOf(path("new.har")),
              (std::vector<std::string>{"ARRA", "SUPA", "SUPB", "BBBB", "CCCC"}));
    expectArraysIn(path("new.har"), {oldBefore[0], supBefore[0], supAfter[1], oldAfter[1], oldAfter[0]});
  }
}

// Sets environment variables of the programs started while it lives (they
// inherit the test's environment) and restores them after.
class ProgramEnvironment {
 public:
  void set(const char* name, const std::string& value) {
    const char* was = std::getenv(name);
    saved_.push_back({name, was != nullptr ? std::optional<std::string>(was) : std::nullopt});
    ::setenv(name, value.c_str(), 1);
  }
  ~ProgramEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first, it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// A moment as the coarse_times library reads it: seconds, a point and nine
// digits of nanoseconds.
std::string momentText(int64_t seconds, int64_t nanoseconds) {
  const int64_t carry = nanoseconds / 1'000'000'000;
  std::string ns = std::to_string(nanoseconds % 1'000'000'000);
  return std::to_string(seconds + carry) + "." + std::string(9 - ns.size(), '0') + ns;
}

// Preloads the libraries named (built beside the programs) into the programs
// the test starts, in that order.
void preloadLibraries(ProgramEnvironment& env, const std::vector<std::string>& libraries) {
  std::string list;
  for (const std::string& library : libraries) list += (list.empty() ? "" : ":") + binaryPath(library);
  env.set("LD_PRELOAD", list);
  // A sanitized program wants its runtime first among the preloaded libraries.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.set("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
}

// Preloads the coarse_times library into the programs the test starts, with
// its settings, and the libraries `also` after it.
void preloadFileTimes(ProgramEnvironment& env, const std::vector<std::pair<const char*, std::string>>& settings,
                      const std::vector<std::string>& also = {}) {
  std::vector<std::string> libraries = {"libcoarse_times.so"};
  libraries.insert(libraries.end(), also.begin(), also.end());
  preloadLibraries(env, libraries);
  for (const auto& [name, value] : settings) env.set(name, value);
}

// The time of the file's last status change, in whole seconds rounded down
// to `step`, as a file system keeping times in steps of `step` seconds
// reports it.
int64_t changedInStep(const std::string& path, int step) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ctim.tv_sec - st.st_ctim.tv_sec % step;
}

// Sets the file's modification time to `seconds` (its change time becomes now).
void setModified(const std::string& path, int64_t seconds) {
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

RealArray single(const char* header, float value, const char* longName) {
  return {header, {1, 1, 1, 1, 1, 1, 1}, {value}, longName};
}

// On a file system whose times move in steps of whole seconds, or of two
// seconds, a rewrite in place that keeps the file's size and falls in the
// same step as its last change leaves size, times and identity as they were.
// OLD is rewritten so in dir_, its two arrays swapped, once the program has
// asked for a command (it has listed OLD's headers by then); COPY must write
// the arrays of the rewritten file. Returns whether the rewrite fell in the
// step of the file's last change: a run where it did not shows nothing,
// though it is checked as well.
bool RewrittenInputs::rewriteWithinTheStep(int step) {
  const std::vector<RealArray> before = {single("X", 1.0f, "X old"), single("Y", 2.0f, "Y old")};
  const std::vector<RealArray> after = {single("Y", 3.0f, "Y new"), single("X", 4.0f, "X new")};
  std::filesystem::remove(path("new.har"));
  vm::test::writeRealArrays(path("old.har"), before);
  vm::test::writeRealArrays(path("sup.har"), {single("SUPA", 5.0f, "supa")});
  // Modified at the start of the step the file's change falls in, as the
  // rewrite below leaves it too.
  const int64_t stepStart = changedInStep(path("old.har"), step);
  setModified(path("old.har"), stepStart);
  const int64_t changedBefore = changedInStep(path("old.har"), step);

  std::vector<std::string> command = wrapper_;
  command.push_back(program_);
  Conversation run(Conversation::Channel::Pipes, command.front(), {command.begin() + 1, command.end()}, dir_);
  EXPECT_TRUE(run.started());
  if (!run.started()) return false;
  for (const char* line : {"old.har", "new.har", "sup.har"}) run.send(line);
  EXPECT_TRUE(run.waitFor("ENTER COMMAND")) << run.output();
  const ino_t inode = inodeOf(path("old.har"));
  vm::test::writeRealArrays(path("old.har"), after);
  setModified(path("old.har"), stepStart);
  EXPECT_EQ(inodeOf(path("old.har")), inode);
  const bool sameStep = changedInStep(path("old.har"), step) == changedBefore;
  run.send("copy");
  run.endInput();
  EXPECT_EQ(run.finish(), 0) << run.output();

  // In the order of the header list the program made before the rewrite.
  EXPECT_EQ(vm::test::headersOf(path("new.har")), (std::vector<std::string>{"X", "Y"}));
  expectArraysIn(path("new.har"), after);
  return sameStep;
}

// The programs run with the times of their files rounded down to whole and
// to even seconds (the coarse_times library preloaded), and with every file
// time from a moment before the run on reported as that moment and their
// clock held in its step: the rewrite falls in the step of the file's last
// change by construction, however slowly the program starts.
TEST_P(RewrittenInputs, ARewriteWithinTheStepOfCoarseFileTimesIsFound) {
  for (const int step : {1, 2}) {
    SCOPED_TRACE("steps of " + std::to_string(step) + " s");
    const int64_t now = std::time(nullptr);
    // A second back, so that no file written from now on is dated before it.
    const int64_t moment = (now - 1) - (now - 1) % step;
    ProgramEnvironment env;
    preloadFileTimes(env, {{"COARSE_TIMES_STEP", std::to_string(step)}, {"COARSE_TIMES_AT", std::to_string(moment)}});
    rewriteWithinTheStep(step);
    if (HasFailure()) return;
  }
}

// Where the times of OLD come from a clock other than this kernel's, the
// rewrite falls in the step of the file's last change: every file time from
// a second before the run on is reported as that moment with a fraction of
// a second, and the program's clocks stand a little later, moved on only by
// its own waits, as a clock that gives file times and does not move with
// ours. A Windows file server stamps in steps of its 1/64 s timer; an NFS
// server's clock may run behind; a FUSE daemon gives any time; on a local
// file system the kernel's tick may stall, its coarse clock behind the fine
// one. COPY must write the arrays of the rewritten file in each.
TEST_P(RewrittenInputs, ARewriteWhereAnotherClockGivesTheFileTimesIsFound) {
  constexpr int64_t kMs = 1'000'000;
  struct Case {
    const char* name;
    const char* type;                    // the file system's, as fstatfs reports it
    int64_t fraction;                    // the nanoseconds of the file times
    int64_t wallAhead, changesAhead;     // the clocks, ahead of the file times
    bool stalled;                        // the coarse clock does not move
  };
  const Case cases[] = {
      {"SMB, a server's timer of 1/64 s", "fe534d42", 46'875'000, 5 * kMs, 5 * kMs, false},
      {"NFS, a server 0.9 s behind", "6969", 124'000'000, 900 * kMs, 900 * kMs, false},
      {"FUSE, times in 1/64 s", "65735546", 46'875'000, 5 * kMs, 5 * kMs, false},
      {"ext4, the coarse clock stalled 20 ms behind", "ef53", 123'456'789, 20 * kMs, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t now = std::time(nullptr);
    // A second back, so that no file written from now on is dated before it.
    const int64_t moment = now - 1;
    ProgramEnvironment env;
    preloadFileTimes(env, {{"COARSE_TIMES_AT", std::to_string(moment)},
                           {"COARSE_TIMES_AT_NS", std::to_string(c.fraction)},
                           {"COARSE_TIMES_FS_TYPE", c.type},
                           {"COARSE_TIMES_CLOCK", momentText(moment, c.fraction + c.wallAhead)},
                           {"COARSE_TIMES_CHANGES_CLOCK", momentText(moment, c.fraction + c.changesAhead)},
                           {"COARSE_TIMES_STALLED", c.stalled ? "1" : ""}});
    rewriteWithinTheStep(1);
  }
}

// The bytes of one large write keep landing after the file's change time
// was given (at the write's start), so once it ends every time of the file
// can be as a command found it. That is what the test makes: the file times
// are held still (the coarse_times library preloaded) while OLD is rewritten
// in place between two commands. The program watches its inputs and is told
// when a write ends, whatever the file system (a write made through this
// computer's kernel is told on a share or through FUSE too): COPY writes
// the rewritten arrays, also where every time of the file lies an hour
// back. Where no watch can be had (inotify refused, as where the user's
// limit of instances is reached, or in a user namespace whose limit is 0),
// the file keeps the window of whole seconds and is read again within it.
TEST_P(RewrittenInputs, ARewriteThatLeavesTheFileTimesAsTheyWereIsFound) {
  constexpr int64_t kMs = 1'000'000;
  enum class Watches { Real, Preloaded, UserNamespace };
  struct Case {
    const char* name;
    int64_t back;      // seconds from the file times to the test's clock
    int64_t ahead;     // nanoseconds from the file times to the program's clocks
    const char* type;  // the file system's, as fstatfs reports it
    Watches watches;
  };
  constexpr int64_t kHourAhead = kHour * 1'000'000'000;
  const Case cases[] = {
      {"watched, the times a few milliseconds behind the clock", 1, 20 * kMs, "ef53", Watches::Real},
      {"watched, every time an hour back", kHour, kHourAhead, "ef53", Watches::Real},
      {"watched on NFS, every time an hour back", kHour, kHourAhead, "6969", Watches::Real},
      {"watched through FUSE, every time an hour back", kHour, kHourAhead, "65735546", Watches::Real},
      {"inotify refused", 1, 20 * kMs, "ef53", Watches::Preloaded},
      {"a user namespace allowing no inotify instance", 1, 20 * kMs, "ef53", Watches::UserNamespace},
  };
  constexpr const char* kUnshare = "/usr/bin/unshare";
  constexpr const char* kNoInstances = "echo 0 > /proc/sys/user/max_inotify_instances";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wrapper_.clear();
    if (c.watches == Watches::UserNamespace) {
      const std::string probe = std::string(kUnshare) + " -U -r sh -c '" + kNoInstances + "' >/dev/null 2>&1";
      if (std::system(probe.c_str()) != 0) {
        std::cout << "skipped \"" << c.name << "\": no user namespace can be made here\n";
        continue;
      }
      wrapper_ = {kUnshare, "-U", "-r", "sh", "-c", std::string(kNoInstances) + " && exec \"$0\""};
    }
    const int64_t now = std::time(nullptr);
    const int64_t moment = now - c.back;
    constexpr int64_t kFraction = 123'456'789;
    ProgramEnvironment env;
    preloadFileTimes(env, {{"COARSE_TIMES_AT", std::to_string(moment)},
                           {"COARSE_TIMES_AT_NS", std::to_string(kFraction)},
                           {"COARSE_TIMES_EVERY", "1"},
                           {"COARSE_TIMES_FS_TYPE", c.type},
                           {"COARSE_TIMES_CLOCK", momentText(moment, kFraction + c.ahead)}},
                     c.watches == Watches::Preloaded ? std::vector<std::string>{"libno_file_watches.so"}
                                                     : std::vector<std::string>{});
    rewriteWithinTheStep(1);
  }
  wrapper_.clear();
}

// Writes `bytes` at `offset` of the file with one request of the kernel's
// asynchronous I/O (buffered), and waits for it to complete. Such a write
// gives the file its times as any write does, but is told to no watch.
// Returns why not where that I/O cannot be had here (an empty text when
// written).
std::string writeThroughAsynchronousIo(const std::string& path, off_t offset, const std::string& bytes) {
  aio_context_t context = 0;
  if (::syscall(SYS_io_setup, 1, &context) != 0) return std::string("io_setup: ") + std::strerror(errno);
  const int fd = ::open(path.c_str(), O_WRONLY);
  EXPECT_GE(fd, 0) << path;
  iocb request{};
  request.aio_fildes = static_cast<uint32_t>(fd);
  request.aio_lio_opcode = IOCB_CMD_PWRITE;
  request.aio_buf = reinterpret_cast<uint64_t>(bytes.data());
  request.aio_nbytes = bytes.size();
  request.aio_offset = offset;
  iocb* requests[] = {&request};
  io_event done{};
  EXPECT_EQ(::syscall(SYS_io_submit, context, 1, requests), 1) << std::strerror(errno);
  EXPECT_EQ(::syscall(SYS_io_getevents, context, 1, 1, &done, nullptr), 1) << std::strerror(errno);
  EXPECT_EQ(done.res, static_cast<int64_t>(bytes.size()));
  ::syscall(SYS_io_destroy, context);
  ::close(fd);
  return {};
}

// Writes `bytes` at `offset` of the file with one ordinary write, which a
// watch on the file is told of.
void writeToldToWatches(const std::string& path, off_t offset, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size())) << path;
  ::close(fd);
}

// A write that is told to no watch, still landing when a command reads the
// file: OLD is rewritten in place, its first two arrays swapped, by two
// requests of the kernel's asynchronous I/O, the first before a command
// that searches OLD and the second after it. The first gives the file its
// new times; the second, in the same step of them, leaves them as they were
// (the coarse_times library holds every time from a moment before the run
// on, and the program's clocks, 20 ms later). The stamp changed, so the
// file is read again at each search for 3 s after its change: COPY writes
// the arrays as the second request left them. So it does where an ordinary
// write of OLD's first bytes, told to the watch, came just before the
// first request: a report tells that a write ended, not which change it
// made.
TEST_P(RewrittenInputs, AWriteToldToNoWatchIsFoundWithinTheWindowOfWholeSeconds) {
  constexpr int64_t kFraction = 123'456'789, kMs = 1'000'000;
  for (const bool toldFirst : {false, true}) {
    SCOPED_TRACE(toldFirst ? "a told write before it" : "alone");
    // A second back, so that no file written from now on is dated before it.
    const int64_t moment = std::time(nullptr) - 1;
    const std::vector<RealArray> before = {single("X", 1.0f, "X old"), single("Y", 2.0f, "Y old"),
                                           single("Z", 5.0f, "Z")};
    const std::vector<RealArray> after = {single("Y", 3.0f, "Y new"), single("X", 4.0f, "X new"), before[2]};
    std::filesystem::remove(path("new.har"));
    vm::test::writeRealArrays(path("first.har"), {after[0]});
    vm::test::writeRealArrays(path("after.har"), after);
    const std::string first = readFile(path("first.har"));
    const std::string rewritten = readFile(path("after.har"));
    vm::test::writeRealArrays(path("old.har"), before);
    vm::test::writeRealArrays(path("sup.har"), {single("SUPA", 6.0f, "supa")});
    ASSERT_EQ(readFile(path("old.har")).size(), rewritten.size());
    // Dated before the moment, so that the first write moves the stamp on.
    datedEarlier(path("old.har"));
    ProgramEnvironment env;
    preloadFileTimes(env, {{"COARSE_TIMES_AT", std::to_string(moment)},
                           {"COARSE_TIMES_AT_NS", std::to_string(kFraction)},
                           {"COARSE_TIMES_FS_TYPE", "ef53"},
                           {"COARSE_TIMES_CLOCK", momentText(moment, kFraction + 20 * kMs)}});

    Conversation run(Conversation::Channel::Pipes, program_, {}, dir_);
    ASSERT_TRUE(run.started());
    for (const char* line : {"old.har", "new.har", "sup.har"}) run.send(line);
    ASSERT_TRUE(run.waitFor("ENTER COMMAND")) << run.output();
    // OLD's own first bytes written back over them: a change of nothing but
    // the file's times, which the watch is told of.
    if (toldFirst) writeToldToWatches(path("old.har"), 0, readFile(path("old.har")).substr(0, 8));
    const std::string why = writeThroughAsynchronousIo(path("old.har"), 0, first);
    if (!why.empty()) {
      run.endInput();
      run.finish();
      GTEST_SKIP() << "the kernel's asynchronous I/O cannot be had here (" << why << ")";
    }
    run.send("scale z 1 1");
    ASSERT_TRUE(run.waitFor("ENTER COMMAND")) << run.output();
    EXPECT_EQ(writeThroughAsynchronousIo(path("old.har"), static_cast<off_t>(first.size()),
                                         rewritten.substr(first.size())),
              "");
    ASSERT_EQ(readFile(path("old.har")), rewritten);
    run.send("copy");
    run.endInput();
    ASSERT_EQ(run.finish(), 0) << run.output();

    EXPECT_EQ(vm::test::headersOf(path("new.har")), (std::vector<std::string>{"Z", "X", "Y"}));
    expectArraysIn(path("new.har"), after);
  }
}

// A file system made with 128-byte inodes, mounted from an image in the
// test's folder, keeps whole seconds itself. Mounting needs the rights to
// do so and a loop device: where the test has neither, it is skipped.
class MountedImage {
 public:
  explicit MountedImage(const std::string& dir) : image_(dir + "/ext4-128.img"), mount_(dir + "/mnt") {
    std::filesystem::create_directories(mount_);
    mounted_ = run("truncate -s 8M '" + image_ + "'") && run("mkfs.ext4 -q -F -I 128 '" + image_ + "'") &&
               run("mount -o loop '" + image_ + "' '" + mount_ + "'");
  }
  ~MountedImage() {
    if (mounted_) run("umount '" + mount_ + "'");
    std::filesystem::remove(image_);
  }
  bool mounted() const { return mounted_; }
  const std::string& folder() const { return mount_; }

 private:
  static bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
  std::string image_;
  std::string mount_;
  bool mounted_ = false;
};

// Its times cannot be set: the rewrite falls in the second of the file's
// last change only when the program starts in time. A few runs are tried;
// where none was quick enough (a loaded machine), the test is skipped.
TEST_P(RewrittenInputs, ARewriteWithinTheSecondOfAFileSystemOfWholeSecondsIsFound) {
  const MountedImage fs(dir_);
  if (!fs.mounted()) GTEST_SKIP() << "cannot mount a file system image here";
  dir_ = fs.folder();
  constexpr int kRuns = 8;
  for (int attempt = 0; attempt < kRuns; ++attempt) {
    if (rewriteWithinTheStep(1) || HasFailure()) return;
  }
  GTEST_SKIP() << "no rewrite fell in the second of the file's last change in " << kRuns
               << " runs: the machine is too slow for this test now";
}

// A FIFO in the test's folder, through which the test and a process it
// starts speak, held open for reading and writing: neither the test nor the
// process that opens it later waits at the open.
class Fifo {
 public:
  explicit Fifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) == 0) fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~Fifo() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool open() const { return fd_ >= 0; }
  void write(const std::string& bytes) {
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What arrives up to a line end, or within 30 s (a loaded machine is slow).
  std::string line() {
    std::string got;
    char c = 0;
    while (got.find('\n') == std::string::npos) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 30'000) != 1 || ::read(fd_, &c, 1) != 1) break;
      got += c;
    }
    return got;
  }

 private:
  int fd_ = -1;
};

// OLD is read through a FUSE mount (bindfs of a folder) and rewritten in
// place in the folder under the mount, as a file server or another client
// rewrites a file: this kernel is not told, and its cached pages of the file
// still hold the version read first, also once the change shows in the
// file's times. The mount gives fresh times at every look (attr_timeout=0),
// so the change shows at once. COPY must write the arrays the rewritten file
// holds, once a command has read X of the version before, in each case:
//   - as the times show the change;
//   - found long after the rewrite (the program's clocks an hour ahead of
//     the file's times): no stamp is racy, so only the pages dropped when
//     the change is found keep the old version from being read;
//   - rewritten in the second of the version read (the file's times whole
//     seconds, held at one moment, and the program's clocks in it): the
//     stamp stays as it was, and the reads that confirm what is kept must
//     come from the file system;
//   - while another process (a viewer) holds the file's cached pages
//     mapped, which the system's advice to drop them leaves; in the second
//     of the version read too, where the pages it mapped are what the
//     reads that confirm what is kept find unless they are dropped first;
//   - through a mount that keeps its cached pages across opens
//     (kernel_cache), the rewrite putting the modification time back (a
//     daemon may have the kernel drop the pages when that time changes):
//     only the advice reaches the pages;
//   - read through a kernel overlay whose lower folder is the mount, which
//     passes on the lower file's times and caches its pages as the mount's;
//     in the second of the version read too, where the pages must be
//     dropped before the confirming reads, as on the mount itself; and so
//     also where OLD is written (its bytes as they were) on the far side at
//     each look of the program at the mount's OLD (the write_at_look
//     library preloaded), as by a copy still going on while the program
//     judges the file: its change time then moves between the program's
//     look at the open file and its look at the layer's;
//   - read through an overlay over the mount whose lower folder's path
//     names something else by the time OLD is opened: another mount
//     (tmpfs) covers the FUSE mount's path, the FUSE mount is detached
//     from its path (umount -l), or the path given for the lower folder
//     is a symbolic link since pointed at a local folder; that folder
//     holds a copy of OLD by its name. The overlay still holds the FUSE
//     mount as its layer, and the file's pages go stale as on the mount
//     itself; a program that judges the layer by what the path names now,
//     or finds OLD's name there and takes it for the file, judges it a
//     local folder and drops nothing when the change shows in the times.
//     The layer that holds OLD cannot be told there, so the pages are
//     dropped once a change is found;
//   - the same, the lower folder's path coming to name the FUSE mount's own
//     source folder: the source bound over the mount's path, or the mount
//     made over its own source folder and then detached from it. bindfs
//     passes its source's inode numbers and change times on, so OLD's name
//     there finds a file of OLD's number and change time, which is not the
//     file the overlay reads: bindfs gives no birth time, and the source's
//     file system one, or, on a ramfs, none either, as a local file;
//   - the same, the overlay's upper folder's path coming to name the FUSE
//     mount's source: the source bound over it, or the upper folder named
//     through a symbolic link since pointed at the source. OLD's name is
//     found there first, a file of OLD's size and times, as a copy-up of
//     OLD would show; only its birth time (or, on a ramfs, where neither
//     gives one, its being local) tells it from a copy;
//   - read through an overlay whose layers are folders of a local file
//     system, rewritten in the lower one: every change passes through the
//     cache there, so the rewritten file is read with no cached page
//     dropped (a drop would send every later read to the disk), where that
//     file system gives birth times; on a ramfs, which gives none, the
//     layer that holds OLD cannot be told from a FUSE mount's source, and
//     the pages are dropped once the change is found;
//   - OLD and SUP in the upper folder (this disk) of an overlay whose lower
//     folder is the mount, its daemon stopped before the run, as a share
//     whose server no longer answers: every look at the mount waits. OLD
//     lies in the upper folder and is rewritten there; the program must
//     read it, find the change and read it again without looking at the
//     lower layer (a look hangs there) and without a drop. A program that
//     has not asked for a command within the bound of the wait (30 s)
//     fails the case; the daemon is then resumed, so that the program and
//     the mounts end in order.
// Where the test's folder keeps times in whole seconds (ext4 of 128-byte
// inodes), the rows whose layer cannot be told are skipped, naming why: the
// rewrite falls in the second of the version read, and through a FUSE layer
// that cannot be told such a rewrite is not found.
// The drops the program asks for are seen from outside (the count_page_drops
// library preloaded): where OLD lies in a FUSE layer, and every case finds a
// change, some must be asked for; where it lies in a local folder none.
// The table runs with the test's folder where it lies, and again on a ramfs
// mounted over it, so that the FUSE mount's source gives no birth times.
// The mounts are made in mount and process namespaces of the run's own, so
// that they end with the run, however it ends. Where those of a case cannot
// be made (no bindfs, no /dev/fuse, no overlay, no right to make namespaces),
// the case is skipped with what the commands said, or fails with it where
// VOSK_TEST_REQUIRE_MOUNTS is 1, as in CI, where a skip would hide a fault.
TEST_P(RewrittenInputs, ARewriteOnTheFarSideOfAFuseMountIsReadFromTheFileSystem) {
  enum class Times { AsTheyAre, ClockAnHourAhead, HeldInOneSecond };
  // What OLD is read through, rewritten in the folder under it (the upper
  // folder of the overlay where it lies there).
  enum class Through {
    Fuse,
    FuseKeepingItsCache,
    OverlayOverFuse,
    OverlayOverFuseCoveredSince,   // another mount over the FUSE mount's path once the overlay is made
    OverlayOverFuseDetachedSince,  // the FUSE mount detached from its path once the overlay is made
    OverlayOverFuseThroughALink,   // the lower folder named by a link, pointed at a local folder since
    OverlayOverFuseSourceBoundSince,  // the FUSE mount's source bound over its path once the overlay is made
    OverlayOverFuseOverItsSource,     // the FUSE mount made over its own source, detached once the overlay is made
    OverlayOverFuseSourceBoundOverUpper,  // the FUSE mount's source bound over the upper folder's path since
    OverlayOverFuseUpperThroughALink,     // the upper folder named by a link, pointed at the FUSE mount's source since
    OverlayOfLocalFolders,
    UpperOverAStoppedFuse,  // OLD and SUP in the upper folder; the FUSE lower's daemon stopped
  };
  struct Case {
    const char* name;
    Times times;
    Through through;
    bool mapped;  // another process holds OLD mapped when it is rewritten
    bool drops;   // the program asks the system to drop OLD's cached pages
    // OLD written back as it is on the far side at each look of the program
    // at the FUSE layer's OLD, as a copy still going on as it is judged
    bool writtenAtLook = false;
  };
  const Case cases[] = {
      {"the change shown at once", Times::AsTheyAre, Through::Fuse, false, true},
      {"found long after the rewrite", Times::ClockAnHourAhead, Through::Fuse, false, true},
      {"rewritten in the second of the version read", Times::HeldInOneSecond, Through::Fuse, false, true},
      {"held mapped by another process", Times::AsTheyAre, Through::Fuse, true, true},
      {"rewritten in the second of the version read, held mapped", Times::HeldInOneSecond, Through::Fuse, true,
       true},
      {"through a mount that keeps its cached pages across opens, the modification time kept", Times::AsTheyAre,
       Through::FuseKeepingItsCache, false, true},
      {"read through an overlay", Times::AsTheyAre, Through::OverlayOverFuse, false, true},
      {"rewritten in the second of the version read, through an overlay", Times::HeldInOneSecond,
       Through::OverlayOverFuse, false, true},
      {"rewritten in the second of the version read, through an overlay, written at each look at the layer",
       Times::HeldInOneSecond, Through::OverlayOverFuse, false, true, true},
      {"read through an overlay of local folders", Times::AsTheyAre, Through::OverlayOfLocalFolders, false, false},
      {"rewritten in the second of the version read, through an overlay of local folders", Times::HeldInOneSecond,
       Through::OverlayOfLocalFolders, false, false},
      {"a FUSE layer covered after the overlay was made", Times::AsTheyAre,
       Through::OverlayOverFuseCoveredSince, false, true},
      {"a FUSE layer detached", Times::AsTheyAre, Through::OverlayOverFuseDetachedSince, false, true},
      {"an overlay mounted through a symlink later pointed elsewhere", Times::AsTheyAre,
       Through::OverlayOverFuseThroughALink, false, true},
      {"the FUSE mount's own source bound over its path", Times::AsTheyAre, Through::OverlayOverFuseSourceBoundSince,
       false, true},
      {"a FUSE mount over its own source, detached", Times::AsTheyAre, Through::OverlayOverFuseOverItsSource, false,
       true},
      {"the FUSE mount's source bound over the upper folder's path", Times::AsTheyAre,
       Through::OverlayOverFuseSourceBoundOverUpper, false, true},
      {"the upper folder named through a symlink later pointed at the FUSE mount's source", Times::AsTheyAre,
       Through::OverlayOverFuseUpperThroughALink, false, true},
      {"OLD in the upper folder, the FUSE lower's daemon stopped", Times::AsTheyAre, Through::UpperOverAStoppedFuse,
       false, false},
  };
  const auto fuse = [](Through t) { return t != Through::OverlayOfLocalFolders; };
  const auto overlay = [](Through t) { return t != Through::Fuse && t != Through::FuseKeepingItsCache; };
  const auto stopped = [](Through t) { return t == Through::UpperOverAStoppedFuse; };
  // The layer that holds OLD cannot be told: a path of the overlay's names
  // something else by the time OLD is opened.
  const auto untold = [](Through t) {
    return t == Through::OverlayOverFuseCoveredSince || t == Through::OverlayOverFuseDetachedSince ||
           t == Through::OverlayOverFuseThroughALink || t == Through::OverlayOverFuseSourceBoundSince ||
           t == Through::OverlayOverFuseOverItsSource || t == Through::OverlayOverFuseSourceBoundOverUpper ||
           t == Through::OverlayOverFuseUpperThroughALink;
  };
  // The mounts of each way as a skip or a failure names them, with what they need.
  const auto mounts = [](Through t) -> std::string {
    const std::string rights = " and the right to make mount and process namespaces)";
    switch (t) {
      case Through::Fuse: return "FUSE mount (it needs bindfs, /dev/fuse" + rights;
      case Through::FuseKeepingItsCache: return "FUSE mount with kernel_cache (it needs bindfs, /dev/fuse" + rights;
      case Through::OverlayOverFuse: return "overlay over a FUSE mount (it needs bindfs, /dev/fuse, overlay" + rights;
      case Through::OverlayOverFuseCoveredSince:
        return "overlay over a FUSE mount, then a tmpfs over the FUSE mount (it needs bindfs, /dev/fuse, overlay, "
               "tmpfs" + rights;
      case Through::OverlayOverFuseDetachedSince:
        return "overlay over a FUSE mount, then the FUSE mount detached (it needs bindfs, /dev/fuse, overlay" + rights;
      case Through::OverlayOverFuseThroughALink:
        return "overlay over a FUSE mount named by a symbolic link (it needs bindfs, /dev/fuse, overlay" + rights;
      case Through::OverlayOverFuseSourceBoundSince:
        return "overlay over a FUSE mount, then the mount's source bound over it (it needs bindfs, /dev/fuse, "
               "overlay" + rights;
      case Through::OverlayOverFuseOverItsSource:
        return "overlay over a FUSE mount made over its own source, then detached (it needs bindfs, /dev/fuse, "
               "overlay" + rights;
      case Through::OverlayOverFuseSourceBoundOverUpper:
        return "overlay over a FUSE mount, then the mount's source bound over the upper folder (it needs bindfs, "
               "/dev/fuse, overlay" + rights;
      case Through::OverlayOverFuseUpperThroughALink:
        return "overlay over a FUSE mount, its upper folder named by a symbolic link (it needs bindfs, /dev/fuse, "
               "overlay" + rights;
      case Through::OverlayOfLocalFolders: return "overlay of local folders (it needs overlay" + rights;
      case Through::UpperOverAStoppedFuse:
        return "overlay over a FUSE mount whose daemon is then stopped (it needs bindfs, /dev/fuse, overlay, pidof" +
               rights;
    }
    return {};
  };
  constexpr const char* kUnshare = "/usr/bin/unshare";
  const std::vector<std::string> namespaces = {kUnshare, "--mount", "--pid", "--fork", "--kill-child", "--mount-proc"};
  // The script run in the namespaces: $1 the program, $2 the folder, $3 the
  // mount. Only the program has the test's preloaded libraries. What the
  // mounts say goes to mount.err in the test's folder. The program's exit
  // code is the run's, 97 when the mounts could not be made. It holds no
  // single quote: the probe below quotes it so.
  const auto script = [&](const Case& c, bool holder) {
    const Through t = c.through;
    // Where the FUSE mount is made: the mount's folder, or over its source.
    const std::string fuseAt = t == Through::OverlayOverFuseOverItsSource ? "$2" : "$3";
    const std::string unmountFuse = fuse(t) ? "umount \"" + fuseAt + "\"; " : "";
    std::string s = "p=$LD_PRELOAD; unset LD_PRELOAD; ";
    if (fuse(t)) {
      s += std::string("bindfs -o attr_timeout=") + (t == Through::FuseKeepingItsCache ? "0,kernel_cache" : "0") +
           " \"$2\" \"" + fuseAt + "\" </dev/null >/dev/null 2>>mount.err || exit 97; ";
    }
    if (overlay(t)) {
      std::string lower = fuse(t) ? fuseAt : "$2";
      std::string upper = "upper";
      if (t == Through::OverlayOverFuseThroughALink) {
        s += "ln -sfn \"$PWD/$3\" current 2>>mount.err || { " + unmountFuse + "exit 97; }; ";
        lower = "current";
      } else if (t == Through::OverlayOverFuseUpperThroughALink) {
        s += "mkdir -p upper && ln -sfn \"$PWD/upper\" current 2>>mount.err || { " + unmountFuse + "exit 97; }; ";
        upper = "current";
      }
      s += "mkdir -p upper work merged && mount -t overlay overlay -o lowerdir=\"$PWD/" + lower +
           "\",upperdir=\"$PWD/" + upper + "\",workdir=\"$PWD/work\" merged >/dev/null 2>>mount.err "
           "|| { " + unmountFuse + "exit 97; }; ";
    }
    // What the lower folder's path names from now on, or the daemon
    // stopped; the overlay keeps the layer it was made with. The local
    // folder the path comes to name holds a copy of the folder under the
    // mount, or is that folder itself: OLD's name is found there, only not
    // the file the overlay reads.
    const std::string undo = "|| { umount merged; " + unmountFuse + "exit 97; }; ";
    const std::string copy = " && cp -a \"$2/.\" ";
    switch (t) {
      case Through::OverlayOverFuseCoveredSince:
        s += "mount -t tmpfs none \"$3\"" + copy + "\"$3\" >/dev/null 2>>mount.err " + undo;
        break;
      case Through::OverlayOverFuseDetachedSince:
        s += "umount -l \"$3\"" + copy + "\"$3\" >/dev/null 2>>mount.err " + undo;
        break;
      case Through::OverlayOverFuseThroughALink:
        s += "mkdir -p elsewhere" + copy + "elsewhere && ln -sfn \"$PWD/elsewhere\" current 2>>mount.err " + undo;
        break;
      case Through::OverlayOverFuseSourceBoundSince:
        s += "mount --bind \"$2\" \"$3\" >/dev/null 2>>mount.err " + undo;
        break;
      case Through::OverlayOverFuseOverItsSource:
        s += "umount -l \"$2\" >/dev/null 2>>mount.err " + undo;
        break;
      case Through::OverlayOverFuseSourceBoundOverUpper:
        s += "mount --bind \"$2\" upper >/dev/null 2>>mount.err " + undo;
        break;
      case Through::OverlayOverFuseUpperThroughALink:
        s += "ln -sfn \"$PWD/$2\" current 2>>mount.err " + undo;
        break;
      case Through::UpperOverAStoppedFuse:
        // The daemon is the one bindfs of the process namespace. A line on
        // the FIFO resume resumes it before the program ends.
        s += "d=$(pidof bindfs) && kill -STOP $d 2>>mount.err " + undo +
             "{ read r <resume && kill -CONT $d; } 2>/dev/null & w=$!; ";
        break;
      default:
        break;
    }
    if (holder) s += "'" + binaryPath("hold_mapped") + "' \"$3/old.har\" <go >mapped & ";
    s += "LD_PRELOAD=$p \"$1\"; code=$?; ";
    if (stopped(t)) s += "kill -CONT $d; kill $w 2>/dev/null; ";
    if (holder) s += "kill $!; wait; ";
    if (overlay(t)) s += "umount merged; ";
    if (t == Through::OverlayOverFuseSourceBoundOverUpper) s += "umount upper; ";
    // What covers the FUSE mount first, then the FUSE mount under it; a
    // detached one is gone with the overlay.
    if (t == Through::OverlayOverFuseCoveredSince || t == Through::OverlayOverFuseSourceBoundSince) {
      s += "umount \"$3\"; ";
    }
    if (t != Through::OverlayOverFuseDetachedSince && t != Through::OverlayOverFuseOverItsSource) s += unmountFuse;
    return s + "exit $code";
  };
  // Makes the mounts of the case and ends them, with no program: nothing
  // where they can be made here, else what the commands said.
  const auto whyNoMounts = [&](const Case& c) -> std::optional<std::string> {
    std::filesystem::remove(path("mount.err"));
    std::string probe = "cd '" + dir_ + "' &&";
    for (const std::string& word : namespaces) probe += " " + word;
    probe += " sh -c '" + script(c, false) + "' sh true src mnt >/dev/null 2>>mount.err";
    const int status = std::system(probe.c_str());
    if (status == 0) return std::nullopt;
    std::string said = readFile(path("mount.err"));
    while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back()))) said.pop_back();
    if (!said.empty()) return said;
    if (!WIFEXITED(status)) return std::string("ended by a signal");
    return "ended with code " + std::to_string(WEXITSTATUS(status));
  };
  const char* require = std::getenv("VOSK_TEST_REQUIRE_MOUNTS");
  const bool mountsRequired = require != nullptr && std::string(require) == "1";
  const std::vector<RealArray> before = {single("X", 1.0f, "X old"), single("Y", 2.0f, "Y old")};
  const std::vector<RealArray> after = {single("Y", 3.0f, "Y new"), single("X", 4.0f, "X new")};
  int tried = 0;
  // Runs every case with the test's folder where it lies now (`where` says
  // where that is, for a skip or a failure).
  const auto runCases = [&](const std::string& where) {
    // Where the folder's file system gives no birth time (ramfs), a local
    // file at a layer's place shows as a FUSE file's source would: the layer
    // that holds OLD cannot be told, and the program drops its cached pages
    // once it finds the change, also over local folders.
    bool bornHere = false;
    {
      writeFile(path("probe"), "probe");
      struct statx stx {};
      ASSERT_EQ(::statx(AT_FDCWD, path("probe").c_str(), 0, STATX_BTIME, &stx), 0);
      bornHere = (stx.stx_mask & STATX_BTIME) != 0;
    }
    // Whether the folder's file system keeps times in whole seconds: a
    // fraction set is not kept.
    bool wholeSecondsHere = false;
    {
      const timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path("probe").c_str(), times, 0), 0);
      struct stat st {};
      ASSERT_EQ(::stat(path("probe").c_str(), &st), 0);
      wholeSecondsHere = st.st_mtim.tv_nsec == 0;
    }
    // Why the mounts of each way cannot be made here (nothing where they
    // can), tried once for each.
    std::map<Through, std::optional<std::string>> refused;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      if (wholeSecondsHere && untold(c.through)) {
        std::cout << "skipped \"" << c.name << "\"" << where
                  << ": the folder's times are whole seconds, and through a FUSE layer that cannot be told, a "
                     "rewrite in the second of the version read is not found (docs/rewritten-inputs.md)\n";
        continue;
      }
      std::filesystem::remove_all(path("src"));
      std::filesystem::remove_all(path("upper"));
      std::filesystem::remove_all(path("work"));
      std::filesystem::remove_all(path("elsewhere"));
      std::filesystem::remove(path("current"));
      std::filesystem::remove_all(path("mnt"));
      std::filesystem::remove(path("new.har"));
      std::filesystem::remove(path("drops"));
      std::filesystem::create_directories(path("src"));
      std::filesystem::create_directories(path("mnt"));
      if (!refused.count(c.through)) refused[c.through] = whyNoMounts(c);
      if (const std::optional<std::string>& why = refused[c.through]) {
        const std::string text =
            "\"" + std::string(c.name) + "\": no " + mounts(c.through) + " can be made" + where + ": " + *why;
        if (mountsRequired) {
          ADD_FAILURE() << text << "\n(VOSK_TEST_REQUIRE_MOUNTS=1: a case that cannot run fails)";
        } else {
          std::cout << "skipped " << text << "\n";
        }
        continue;
      }
      ++tried;
      // The folder OLD lies in, where it is rewritten: the one under the FUSE
      // mount, or the overlay's upper folder, with SUP beside it.
      const std::string folder = stopped(c.through) ? "upper" : "src";
      const std::string supName = stopped(c.through) ? "merged/sup.har" : "sup.har";
      std::filesystem::create_directories(path(folder));
      const std::string old = path(folder + "/old.har");
      vm::test::writeRealArrays(old, before);
      vm::test::writeRealArrays(stopped(c.through) ? path("upper/sup.har") : path("sup.har"),
                                {single("SUPA", 5.0f, "supa")});
      // The drops asked for are counted in every case.
      ProgramEnvironment env;
      std::vector<std::string> libraries = {"libcount_page_drops.so"};
      if (c.writtenAtLook) {
        libraries.push_back("libwrite_at_look.so");
        env.set("WRITE_AT_LOOK_NAME", "/mnt/old.har");
        env.set("WRITE_AT_LOOK_FILE", old);
      }
      if (c.times == Times::ClockAnHourAhead) {
        // Dated back, so that the rewrite moves its time on in whole seconds
        // too. The clocks are held an hour ahead; the moment from which file
        // times are held lies beyond every file time of the test.
        datedEarlier(old);
        const int64_t now = std::time(nullptr);
        preloadFileTimes(env,
                         {{"COARSE_TIMES_AT", std::to_string(now + 2 * kHour)},
                          {"COARSE_TIMES_CLOCK", momentText(now + kHour, 0)}},
                         libraries);
      } else if (c.times == Times::HeldInOneSecond) {
        // A second back, so that no file written from now on is dated before it.
        preloadFileTimes(env, {{"COARSE_TIMES_AT", std::to_string(std::time(nullptr) - 1)}}, libraries);
      } else {
        preloadLibraries(env, libraries);
      }
      env.set("PAGE_DROPS_LOG", path("drops"));
      std::filesystem::remove(path("go"));
      std::filesystem::remove(path("mapped"));
      std::filesystem::remove(path("resume"));
      Fifo go(path("go")), mapped(path("mapped")), resume(path("resume"));
      ASSERT_TRUE(go.open() && mapped.open() && resume.open());

      std::vector<std::string> command = namespaces;
      command.insert(command.end(), {"sh", "-c", script(c, c.mapped), "sh", program_, "src", "mnt"});
      Conversation run(Conversation::Channel::Pipes, command.front(), {command.begin() + 1, command.end()}, dir_);
      ASSERT_TRUE(run.started());
      const std::string oldName = overlay(c.through) ? "merged/old.har" : "mnt/old.har";
      for (const std::string& line : {oldName, std::string("new.har"), supName, std::string("scale x 1 1")}) {
        run.send(line);
      }
      // Asked for a command a second time: X is read, and the system holds
      // the file's pages in its cache as the read left them. A program that
      // has not asked by the end of the waits hangs or has ended: a stopped
      // daemon is resumed, so that the program and the mounts end in order.
      if (!run.waitFor("ENTER COMMAND") || !run.waitFor("ENTER COMMAND")) {
        const std::size_t byThen = run.output().size();
        resume.write("\n");
        run.endInput();
        const int code = run.finish();
        ADD_FAILURE() << "no command asked for within the waits; the output by then:\n"
                      << run.output().substr(0, byThen) << "\n...and once any stopped daemon was resumed and the "
                      << "input ended (exit code " << code << "):\n"
                      << run.output().substr(byThen);
        continue;
      }
      if (c.mapped) {
        go.write("g");
        ASSERT_EQ(mapped.line(), "mapped\n");
      }
      struct stat was {};
      ASSERT_EQ(::stat(old.c_str(), &was), 0);
      vm::test::writeRealArrays(old, after);
      ASSERT_EQ(inodeOf(old), was.st_ino);
      if (c.through == Through::FuseKeepingItsCache) {
        // The modification time put back: a daemon may have the kernel drop
        // the pages when it changes (libfuse 3 does by default), which would
        // leave the advice nothing to drop. The change time shows the rewrite.
        const timespec times[2] = {was.st_atim, was.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
      }
      run.send("copy");
      run.endInput();
      ASSERT_EQ(run.finish(), 0) << run.output();

      // X as it was read, Y as the rewritten file holds it.
      EXPECT_EQ(vm::test::headersOf(path("new.har")), (std::vector<std::string>{"X", "Y"}));
      expectArraysIn(path("new.har"), {before[0], after[0]});
      const std::string drops = readFile(path("drops"));
      if (c.drops || (!bornHere && (c.through == Through::OverlayOfLocalFolders || stopped(c.through)))) {
        EXPECT_TRUE(drops.find("old.har") != std::string::npos) << "no drop of OLD's cached pages asked for; drops:\n"
                                                               << drops;
      } else {
        EXPECT_EQ(drops, "") << "cached pages dropped where every change passes through the cache";
      }
    }
  };
  runCases(" here");
  // The whole table again with the test's folder on a ramfs, which gives no
  // birth times: the FUSE mount's source there shows its files as the FUSE
  // mount does (the same inode numbers and change times, no birth time), so
  // only where it is told from a FUSE file by its file system is a rewrite
  // on the far side read from the file system where the source has come to
  // name the FUSE layer's path. Where no case could be run, the reasons are
  // given already.
  if (tried == 0) {
    if (!HasFailure()) GTEST_SKIP() << "no FUSE mount or overlay can be made here";
    return;
  }
  std::string noRamfs;
  const std::string why = vm::test::inMountNamespaceOfItsOwn([&] {
    SCOPED_TRACE("the test's folder on a ramfs");
    if (::mount("none", dir_.c_str(), "ramfs", 0, nullptr) != 0) {
      noRamfs = "no ramfs can be mounted here: " + platform::errorText(errno);
      return;
    }
    runCases(" on a ramfs");
  });
  if (const std::string& refusal = why.empty() ? noRamfs : why; !refusal.empty()) {
    if (mountsRequired) {
      ADD_FAILURE() << refusal << "\n(VOSK_TEST_REQUIRE_MOUNTS=1: a case that cannot run fails)";
    } else {
      std::cout << "skipped the cases on a ramfs: " << refusal << "\n";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, RewrittenInputs, ::testing::ValuesIn(kPrograms), programName);

// Input files dated far from the epoch: beyond what a count of nanoseconds
// in 64 bits holds, after 2262 and before 1678. Their stamps are taken and
// compared at every search like any other; ADD and COPY must write their
// arrays as they are.
using DatedInputs = RewrittenInputs;

TEST_P(DatedInputs, InputsDatedFarFromTheEpochAreCopied) {
  const std::vector<RealArray> old = {single("X", 1.0f, "x"), single("Y", 2.0f, "y")};
  const std::vector<RealArray> sup = {single("SUPA", 3.0f, "supa")};
  struct Date {
    const char* name;
    int64_t seconds;
  };
  for (const Date& d : {Date{"2300-01-01", 10413792000}, Date{"1901-12-31", -2146003200}}) {
    SCOPED_TRACE(d.name);
    std::filesystem::remove(path("new.har"));
    vm::test::writeRealArrays(path("old.har"), old);
    vm::test::writeRealArrays(path("sup.har"), sup);
    setModified(path("old.har"), d.seconds);
    setModified(path("sup.har"), d.seconds);
    struct stat st {};
    ASSERT_EQ(::stat(path("old.har").c_str(), &st), 0);
    if (st.st_mtim.tv_sec != d.seconds) GTEST_SKIP() << "the file system here keeps no date " << d.name;

    const ProcessResult r = runProcess({program_, {}, "old.har\nnew.har\nsup.har\nadd supa\ncopy\n", dir_, {}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(vm::test::headersOf(path("new.har")), (std::vector<std::string>{"SUPA", "X", "Y"}));
    expectArraysIn(path("new.har"), {sup[0], old[0], old[1]});
  }
}

// Change times at the last second a time can hold, with a fraction, as a
// FUSE daemon can give them: far ahead of the clock, they are never waited
// for, and the files are copied as they are.
TEST_P(DatedInputs, InputsChangedAtTheEndOfTimeAreCopied) {
  const std::vector<RealArray> old = {single("X", 1.0f, "x"), single("Y", 2.0f, "y")};
  const std::vector<RealArray> sup = {single("SUPA", 3.0f, "supa")};
  vm::test::writeRealArrays(path("old.har"), old);
  vm::test::writeRealArrays(path("sup.har"), sup);
  for (const char* fraction : {"1", "999999999"}) {
    SCOPED_TRACE(fraction);
    std::filesystem::remove(path("new.har"));
    ProgramEnvironment env;
    preloadFileTimes(env, {{"COARSE_TIMES_AT", "9223372036854775807"},
                           {"COARSE_TIMES_AT_NS", fraction},
                           {"COARSE_TIMES_EVERY", "1"},
                           {"COARSE_TIMES_FS_TYPE", "ef53"},
                           {"COARSE_TIMES_CLOCK", momentText(std::time(nullptr), 0)}});
    const ProcessResult r = runProcess({program_, {}, "old.har\nnew.har\nsup.har\nadd supa\ncopy\n", dir_, {}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(vm::test::headersOf(path("new.har")), (std::vector<std::string>{"SUPA", "X", "Y"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, DatedInputs, ::testing::ValuesIn(kPrograms), programName);

}  // namespace
}  // namespace vm::e2e
