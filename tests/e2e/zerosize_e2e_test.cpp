// End-to-end runs of vosk64 and vosk on real arrays without elements whose
// other sizes are as large as 2147483647: stored full and sparse, "RL" and
// "RE", with version-1 and version-2 headers. SCALE, ADD and COPY write them
// to NEW as the writer gives every array, and NEW copied again gives the same
// bytes. No product of their sizes may run past 64 bits on the way: the
// sanitizer builds, which these tests also run in, stop at such an overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_process.h"
#include "tests/support/harray_bytes.h"

namespace vm::e2e {
namespace {

using Sizes = std::array<int32_t, 7>;

constexpr int32_t kMax = 2147483647;
const std::string kCompleted = "  (The program has completed without error.)";
constexpr std::string_view kLongName = "no elements";

struct Layout {
  const char* name;
  std::string_view type;     // "RL" or "RE"
  std::string_view storage;  // "FULL" or "SPSE"
  bool version2;
  Sizes sizes;
};

std::string headerRecords(bool version2, std::string_view header, std::string_view type,
                          std::string_view storage, const Sizes& s) {
  const auto records = version2 ? vm::test::v2Header : vm::test::v1Header;
  return records(header, type, storage, kLongName, {s[0], s[1], s[2], s[3], s[4], s[5], s[6]});
}

// The array HEADER of the layout, as bytes.
std::string emptyArray(const Layout& l, std::string_view header) {
  std::string bytes = headerRecords(l.version2, header, l.type, l.storage, l.sizes);
  if (l.type == "RE") bytes += vm::test::noSetsRecord("coef");
  return bytes + (l.storage == "FULL" ? vm::test::fullRealData(l.sizes, {})
                                      : vm::test::emptySparseData());
}

// The array HEADER of the layout as the program writes it to NEW: "RL",
// stored full, a version-1 header, the sizes other than 1 moved to the front.
std::string asWritten(const Layout& l, std::string_view header) {
  Sizes compact{1, 1, 1, 1, 1, 1, 1};
  std::copy_if(l.sizes.begin(), l.sizes.end(), compact.begin(), [](int32_t s) { return s != 1; });
  return headerRecords(false, header, "RL", "FULL", compact) + vm::test::fullRealData(compact, {});
}

class ZeroSizeRun : public ProgramRun {
 protected:
  ProcessResult runOn(const std::string& old, const std::string& neu, const std::string& commands) {
    std::filesystem::remove(path(neu));
    return runProcess({program_, {}, old + "\n" + neu + "\nsup.har\n" + commands, dir_, {}});
  }
};

TEST_P(ZeroSizeRun, ScaleAddAndCopyThenCopyNewAgain) {
  const Layout layouts[] = {
      {"RL full, 0 last", "RL", "FULL", false, {kMax, kMax, kMax, 1, 1, 1, 0}},
      {"RL sparse, 0 last", "RL", "SPSE", false, {kMax, kMax, kMax, 1, 1, 1, 0}},
      {"RE full, 0 fourth", "RE", "FULL", false, {99999999, 99999999, 99999999, 0, 1, 1, 1}},
      {"RE sparse, 0 fifth", "RE", "SPSE", false, {65536, 65536, 65536, 65536, 0, 1, 1}},
      {"RL full, version 2, 0 last", "RL", "FULL", true, {46341, 46341, 46341, 46341, 46341, 46341, 0}},
      {"RE sparse, version 2, 0 sixth", "RE", "SPSE", true, {kMax, kMax, kMax, 1, 1, 0, 1}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    writeFile(path("old.har"), emptyArray(l, "Z0") + emptyArray(l, "Z1"));
    writeFile(path("sup.har"), emptyArray(l, "S0"));
    const ProcessResult r = runOn("old.har", "new.har", "scale Z0 1 1\nadd S0\ncopy\n");
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    if (build32() && l.version2) {
      // The 32-bit build reads version-1 headers only.
      EXPECT_NE(r.exitCode, 0);
      EXPECT_TRUE(has(r.out, "   (E-UNEXPECTED DATA TYPE)")) << r.out;
      continue;
    }
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, kCompleted)) << r.out;
    const std::string expected = asWritten(l, "Z0") + asWritten(l, "S0") + asWritten(l, "Z1");
    EXPECT_EQ(readFile(path("new.har")), expected);

    const ProcessResult again = runOn("new.har", "again.har", "copy\n");
    EXPECT_EQ(again.err.find("runtime error"), std::string::npos) << again.err;
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_TRUE(has(again.out, kCompleted)) << again.out;
    // COPY takes the arrays in the order of their headers.
    EXPECT_EQ(readFile(path("again.har")), asWritten(l, "S0") + asWritten(l, "Z0") + asWritten(l, "Z1"));
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, ZeroSizeRun, ::testing::ValuesIn(kPrograms), programName);

}  // namespace
}  // namespace vm::e2e
