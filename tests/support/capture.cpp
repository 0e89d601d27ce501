#include "tests/support/capture.h"

#include "modules/build.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "modules/runstate.h"
#include "subs/run/text.h"

namespace vm::test {

int CaptureTerminal::write(int unit, std::string_view bytes) {
  if (failWith != 0) return failWith;
  auto& lines = unit == kStderrUnit ? err : out;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    lines.emplace_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return 0;
}

int CaptureTerminal::readLine(std::string& line) {
  if (in.empty()) return kIostatEndOfFile;
  line = in.front();
  in.erase(in.begin());
  return 0;
}

void LibraryTest::SetUp() {
  resetRunState();
  // Terminal only, as at the start of a run without a log; tests that need the
  // process-start state call resetRunState() themselves.
  runState().vmrun.pos(19) = 'n';
  units().reset();
  terminal_ = std::make_shared<CaptureTerminal>();
  units().setTerminalSink(terminal_);
  // A short directory of the test's own under the system's temporary directory:
  // messages wrap long paths at 80 columns, so a path that depends on where the
  // tree was cloned would change what tests see. Both flavours' test binaries
  // run at once under ctest, so the flavour is part of the name, and the build's
  // own test directory (VOSK_TEST_TMP) goes into the hash so that two builds
  // never share one.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Run by hand, without VOSK_TEST_TMP, the working directory stands in for it.
  const char* build = std::getenv("VOSK_TEST_TMP");
  const std::string place = build ? std::string(build) : std::filesystem::current_path().string();
  const std::string name = place + "|" + info->test_suite_name() + "." + info->name();
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  char tag[9];
  std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(hash));
  std::filesystem::path root = std::filesystem::temp_directory_path() /
                               (std::string("vosk-") + (kBuild32 ? "b32-" : "b64-") + tag);
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  dir_ = root.string();
}

void LibraryTest::TearDown() {
  units().reset();
  resetRunState();
}

std::string LibraryTest::status70(std::string_view message) { return fixed(message, 70); }

bool LibraryTest::wroteLine(std::string_view line) const {
  return std::find(out().begin(), out().end(), line) != out().end();
}

void LibraryTest::expectTrace(std::string_view routine) const {
  EXPECT_TRUE(wroteLine("   (ERROR RETURN FROM ROUTINE: " + std::string(routine) + ")")) << routine;
}

void LibraryTest::expectOrigin(std::string_view routine, std::string_view message) const {
  expectTrace(routine);
  EXPECT_TRUE(wroteLine("   (" + std::string(message) + ")")) << message;
}

bool LibraryTest::internalError() { return runState().vmbas1.vminternalerroroccurred == 1; }

std::string LibraryTest::readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void LibraryTest::writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

}  // namespace vm::test
