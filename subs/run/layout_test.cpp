/*
 * Checks the layout routines against files built byte by byte in both layouts by the helpers
 * below: markers written and read one at a time, the layout test, copies between and within
 * layouts, the test made while opening, and conversion into a temporary copy. The fixture moves
 * the working directory into the test's own directory and names its "tmp" subdirectory as the TEMP
 * directory, so converted copies land where temporaries() can count them. The members status, done
 * and yes receive every routine's results, and status is set back to 70 blanks before each case,
 * so a blank status shows that this case alone raised no error.
 */
#include "subs/run/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/run/file_size_limit_test.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tests/support/capture.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// ---- Files of both layouts, built from bytes ----

std::string bytes(std::initializer_list<int> values) {
  // Each int becomes one byte, so values from 0x80 to 0xFF go in as their raw byte values.
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// A layout-A marker of value v: first (v mod 64)*4 + k, then v/64 in k bytes,
// low byte first; an end marker has its bytes in reverse order.
std::string markerA(int64_t v, bool end) {
  // The same thresholds as extraBytesFor: for v = 64, k = 1 and the marker is 01 01, that is 4*64
  // + 1 = 257 with the low byte first.
  const int k = v < 64 ? 0 : v < 16384 ? 1 : v < 4194304 ? 2 : 3;
  std::string m(1, static_cast<char>((v % 64) * 4 + k));
  for (int j = 0; j < k; ++j) m.push_back(static_cast<char>(((v / 64) >> (8 * j)) & 0xFF));
  // Reversing puts the byte holding the two low "how many follow" bits last, where a reader coming
  // backwards meets it first.
  if (end) std::reverse(m.begin(), m.end());
  return m;
}

std::string layoutA(const std::vector<std::string>& records) {
  std::string file(1, '\xFD');
  for (const std::string& r : records) {
    const std::string start = markerA(static_cast<int64_t>(r.size()), false);
    file += start;
    file += r;
    // start.size() is k + 1, so the end value is V = L + k + 1. For a record of 64 the start is 2
    // bytes, V = 66, the marker 09 01 reversed to 01 09.
    file += markerA(static_cast<int64_t>(r.size() + start.size()), true);
  }
  return file;
}

std::string length32(uint32_t v) {
  return bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v >> 24)});
}

std::string layoutB(const std::vector<std::string>& records) {
  std::string file;
  for (const std::string& r : records) {
    // The same 4-byte length is written before and after the record, so one string serves both.
    const std::string n = length32(static_cast<uint32_t>(r.size()));
    file += n;
    file += r;
    file += n;
  }
  return file;
}

// A record whose bytes differ from place to place, so that an offset error shows.
std::string record(std::size_t n, int seed = 0) {
  std::string r(n, ' ');
  // The seed shifts the pattern so that two records of the same length still differ, and a record
  // copied in the wrong place shows up.
  for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<char>((i * 31 + 7 + seed) & 0xFF);
  return r;
}

class Layout : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // 'y' at position 10 turns the test made while opening on; TestWhileOpening sets 'n' to turn
    // it off.
    runState().vmrun.pos(10) = 'y';
    // 'Y' at position 12 converts and reports the conversion; ConversionSettings shows that 'y'
    // converts without the report line and 'n' does not convert.
    runState().vmrun.pos(12) = 'Y';
    // The default compiler is one whose own layout is B, so by default layout-A files are the
    // other layout.
    setCompiler(kBuild32 ? "I3" : "G6");
    runState().vmruni.word(49) = 200;
    // The test's files have short names relative to its own directory.
    saved_ = fs::current_path();
    // From here on, short relative names such as "tmp" resolve inside the test's directory.
    fs::current_path(tempDir());
    fs::create_directory("tmp");
    runState().vmbas1.envvaluetempknown = 1;
    // Marking TEMP as known stops the code from looking it up elsewhere; its value "tmp" is
    // relative to the new working directory.
    runState().vmbas1.envvaluetempasstring = fixed("tmp", 512);
  }
  void TearDown() override {
    fs::current_path(saved_);
    LibraryTest::TearDown();
  }

  static void setCompiler(std::string_view code) {
    // Only two characters are set; the tests map "L9" to an LF90 build, "4I" to IF64IT and "UN" to
    // a compiler outside the seven.
    runState().vmrun.pos(27) = code[0];
    runState().vmrun.pos(28) = code[1];
  }

  std::string status = std::string(70, ' ');
  int32_t done = -1;
  int32_t yes = -1;

  void tclf(std::string_view read, const std::string& in, std::string_view write,
            const std::string& out, int32_t quiet = 1) {
    // quiet defaults to 1, so tests that check the explanation lines pass 0.
    VMTCLF(read, in, write, out, quiet, done, yes, status);
  }
  // Writes the bytes to a file of this test and gives its name.
  std::string file(const std::string& name, const std::string& content) {
    writeFile(tempPath(name), content);
    return name;
  }
  // The files in the TEMP directory of the test.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> names;
    // Every entry is counted, so a temporary left behind by any failed attempt makes temporaries()
    // non-empty.
    for (const auto& e : fs::directory_iterator(tempPath("tmp"))) names.push_back(e.path().string());
    return names;
  }

 private:
  fs::path saved_;
};

// ---- Markers ----

TEST_F(Layout, MarkersWritten) {
  struct Case {
    const char* form;
    int32_t value;
    std::string expected;
    int32_t extra;
  };
  const Case cases[] = {
      {"s", 63, bytes({0xFC}), 0},
      {"e", 64, bytes({0x01, 0x01}), 1},  // end of a record of 63: V = 64
      {"s", 64, bytes({0x01, 0x01}), 1},  // 4*64 + 1 = 257
      {"e", 66, bytes({0x01, 0x09}), 1},  // end of a record of 64: V = 66
      {"s", 16383, bytes({0xFD, 0xFF}), 1},
      {"s", 16384, bytes({0x02, 0x00, 0x01}), 2},
      {"e", 16384, bytes({0x01, 0x00, 0x02}), 2},
      {"s", 4194303, bytes({0xFE, 0xFF, 0xFF}), 2},
      {"s", 4194304, bytes({0x03, 0x00, 0x00, 0x01}), 3},
      {"e", 4194304, bytes({0x01, 0x00, 0x00, 0x03}), 3},
      {"s", (1 << 30) - 1, bytes({0xFF, 0xFF, 0xFF, 0xFF}), 3},
      {"s", 0, bytes({0x00}), 0},
  };
  const std::string path = tempPath("markers");
  for (const Case& c : cases) {
    std::string message;
    // Replace starts each case from an empty file, so the file holds exactly the marker just
    // written.
    ASSERT_EQ(units().open(60, path, UnitOpen::Replace, UnitForm::Stream, message), 0);
    int32_t extra = -1;
    WR_LSE(60, c.form, c.value, extra, status);
    ASSERT_EQ(units().close(60, false), 0);
    // An end marker for 16384 comes out as 01 00 02, the start bytes 02 00 01 reversed.
    EXPECT_EQ(readFile(path), c.expected) << c.form << " " << c.value;
    EXPECT_EQ(extra, c.extra) << c.form << " " << c.value;
    EXPECT_EQ(c.expected, markerA(c.value, c.form[0] == 'e'));  // the test's own builder agrees
  }
  EXPECT_TRUE(isBlank(status));
}

TEST_F(Layout, MarkerRefusals) {
  std::string message;
  ASSERT_EQ(units().open(60, tempPath("m"), UnitOpen::Replace, UnitForm::Stream, message), 0);
  int32_t extra = 7;
  // Only "s" and "e" are forms; anything else is an internal error, raising the flag checked next.
  WR_LSE(60, "x", 5, extra, status);
  EXPECT_EQ(trimRight(status), "E-Unexpected ACTION");
  EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 1);

  // 30 bits of length: a larger value cannot be written in this layout.
  status = std::string(70, ' ');
  // 2^30 is one past kMaxMarkerValue, the largest 30-bit value.
  WR_LSE(60, "s", 1 << 30, extra, status);
  EXPECT_EQ(status[0], 'E');
  // A refused value leaves extraBytes untouched and, as the empty file shows, writes no byte.
  EXPECT_EQ(extra, 7);
  units().close(60, false);
  EXPECT_EQ(readFile(tempPath("m")), "");
}

TEST_F(Layout, StartMarkersRead) {
  // The four markers are 63 (k 0), 64 (k 1), 02 00 01 = (2 + 65536) >> 2 = 16384 (k 2), and 03 00
  // 00 01 = (3 + 2^24) >> 2 = 4194304 (k 3).
  const std::string path = file("rl", bytes({0xFC, 0x01, 0x01, 0x02, 0x00, 0x01, 0x03, 0x00, 0x00, 0x01}));
  std::string message;
  ASSERT_EQ(units().open(60, path, UnitOpen::Old, UnitForm::Stream, message), 0);
  const int32_t expected[][2] = {{63, 0}, {64, 1}, {16384, 2}, {4194304, 3}};
  for (const auto& e : expected) {
    int32_t length = 0, extra = 0, eof = 5;
    GET_RL(60, 0, length, extra, eof, status);
    EXPECT_EQ(length, e[0]);
    EXPECT_EQ(extra, e[1]);
    EXPECT_EQ(eof, 0);
  }
  int32_t length = 0, extra = 0, eof = 0;
  // Reading again at the end of the file is not an error: it reports end of file with both values
  // -1.
  GET_RL(60, 0, length, extra, eof, status);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(extra, -1);
  EXPECT_EQ(eof, 1);
  EXPECT_TRUE(isBlank(status));
}

TEST_F(Layout, StartMarkerCutShortIsAReadFailure) {
  // The first byte's low bits 3 promise three more bytes but only one follows, so the read fails
  // and end of file is not reported.
  const std::string path = file("rl", bytes({0x03, 0x00}));
  std::string message;
  ASSERT_EQ(units().open(60, path, UnitOpen::Old, UnitForm::Stream, message), 0);
  int32_t length = 0, extra = 0, eof = 0;
  GET_RL(60, 0, length, extra, eof, status);
  EXPECT_EQ(trimRight(status), "E--END OF FILE DURING READ");
  EXPECT_EQ(eof, 0);
}

// ---- Tests of the layout ----

TEST_F(Layout, LayoutTests) {
  struct Case {
    const char* what;
    std::string content;
    const char* code;
    int32_t yes;
  };
  const std::vector<std::string> header = {record(4), record(100)};
  // The test reads only the first record's length and answers yes when it is 4.
  const Case cases[] = {
      {"layout A, first record of 4", layoutA(header), "laq", 1},
      {"layout A, first record of 5", layoutA({record(5)}), "laq", 0},
      {"only the file mark", bytes({0xFD}), "laq", 1},
      {"empty file", "", "laq", 0},
      {"empty file", "", "fuq", 0},
      {"layout B tested for A", layoutB(header), "laq", 0},
      {"layout B", layoutB(header), "fuq", 1},
      {"layout A tested for B", layoutA(header), "fuq", 0},
      {"layout B with a record of 253 bytes first", layoutB({record(253)}), "laq", 0},
      {"text", "hello, world\n", "laq", 0},
  };
  for (const Case& c : cases) {
    status = std::string(70, ' ');
    // A blank write code means no output, so only the input unit is used.
    tclf(c.code, file("t", c.content), " ", " ");
    EXPECT_EQ(done, 1) << c.what;
    EXPECT_EQ(yes, c.yes) << c.what;
    EXPECT_TRUE(isBlank(status)) << c.what;
  }
  // The units were given back each time.
  int32_t unit = 0;
  VMUNIT("new", unit, status);
  EXPECT_EQ(unit, 51);
}

TEST_F(Layout, MissingInputAnswersNo) {
  // With quiet 0 a missing input is reported on the terminal but stays a "no" answer, not an
  // error.
  tclf("laq", "none", " ", " ", 0);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(yes, 0);
  EXPECT_TRUE(isBlank(status));
  EXPECT_TRUE(wroteLine(" Unable to open old file none"));
}

TEST_F(Layout, BadCodes) {
  tclf("lax", file("t", ""), " ", " ");
  EXPECT_EQ(trimRight(status), "E-Unexpected RDFLTP");
  status = std::string(70, ' ');
  // The codes are checked before any unit is taken or file opened, so no output file is made.
  tclf("lah", file("t", ""), "fux", tempPath("o"));
  EXPECT_EQ(trimRight(status), "E-Unexpected WRFLTP");
  EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 1);
  EXPECT_FALSE(fs::exists(tempPath("o")));
}

// ---- Copies ----

// Records at every marker size, layout A to B and back.
TEST_F(Layout, CopiesBetweenLayouts) {
  // The lengths cover every marker size; 63 needs a 1-byte start but a 2-byte end (V = 64), 16383
  // a 2-byte start but a 3-byte end (V = 16385), and 4194304 a 4-byte start.
  const std::vector<std::string> records = {record(4),     record(0),         record(63, 1),
                                            record(64, 2), record(16383, 3),  record(16384, 4),
                                            record(62, 5), record(4194304, 6), record(1)};
  const std::string a = layoutA(records);
  const std::string b = layoutB(records);

  // A to B here and B to A below: each output must equal the other layout's builder output byte
  // for byte.
  tclf("lah", file("a.har", a), "fuj", tempPath("b.out"));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(yes, 1);
  EXPECT_TRUE(isBlank(status));
  EXPECT_TRUE(readFile(tempPath("b.out")) == b);

  tclf("fuj", file("b.har", b), "lah", tempPath("a.out"));
  EXPECT_EQ(yes, 1);
  EXPECT_TRUE(readFile(tempPath("a.out")) == a);

  EXPECT_TRUE(readFile(tempPath("a.har")) == a);  // the input is untouched
}

TEST_F(Layout, CopyWithinOneLayout) {
  const std::string a = layoutA({record(4), record(70), record(5000)});
  tclf("lah", file("a.har", a), "lah", tempPath("a.out"));
  EXPECT_EQ(yes, 1);
  EXPECT_TRUE(readFile(tempPath("a.out")) == a);
  const std::string b = layoutB({record(4), record(70), record(5000)});
  tclf("fuj", file("b.har", b), "fuj", tempPath("b.out"));
  EXPECT_EQ(yes, 1);
  EXPECT_TRUE(readFile(tempPath("b.out")) == b);
}

TEST_F(Layout, CopyOfOnlyTheFileMarkIsEmpty) {
  // Layout B has no file mark, so a layout-A file holding no records becomes an empty file.
  tclf("lah", file("a", bytes({0xFD})), "fuj", tempPath("o"));
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(readFile(tempPath("o")), "");
}

// A copy that finds the input is not of the layout read answers no, explains
// why when not quiet, and leaves no partial output.
TEST_F(Layout, MismatchedEndMarker) {
  std::string a = layoutA({record(4), record(64)});
  // 01 0D read backwards is 0x10D = 269, and 269 >> 2 = 67; minus k + 1 = 2 gives 65, not the
  // record's 64.
  a.back() = static_cast<char>(0x0D);  // end marker 01 0D: V = 67, not 66
  tclf("lah", file("a", a), "fuj", tempPath("o"), 0);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(yes, 0);
  EXPECT_TRUE(isBlank(status));
  EXPECT_FALSE(fs::exists(tempPath("o")));
  EXPECT_TRUE(wroteLine("  The file is not in the Lahey F77L-EM/32 / LF90 layout."));

  // An end marker whose low bits do not give its own length.
  a = layoutA({record(4), record(64)});
  // 0x0A has low bits 2, claiming a 3-byte marker where 2 bytes were read, so the answer is no.
  a.back() = static_cast<char>(0x0A);
  tclf("lah", file("a", a), "fuj", tempPath("o"));
  EXPECT_EQ(yes, 0);

  std::string b = layoutB({record(4), record(10)});
  // This changes the trailing length of the 10-byte record to 11, which no longer equals its
  // leading length.
  b[b.size() - 4] = 11;
  tclf("fuj", file("b", b), "lah", tempPath("o"), 0);
  EXPECT_EQ(yes, 0);
  EXPECT_TRUE(wroteLine("  The file is not in the standard unformatted (4-byte length) layout."));
}

TEST_F(Layout, TruncatedAndCorruptLengthsAreReadErrors) {
  struct Case {
    const char* what;
    const char* code;
    std::string content;
  };
  const std::string a = layoutA({record(4), record(300)});
  const std::string b = layoutB({record(4), record(300)});
  const Case cases[] = {
      {"layout A cut inside a record", "lah", a.substr(0, a.size() - 10)},
      {"layout A cut inside an end marker", "lah", a.substr(0, a.size() - 1)},
      {"layout A cut inside a start marker", "lah", a.substr(0, 7) + bytes({0x03, 0x00})},
      {"layout A length past the end", "lah", bytes({0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3})},
      {"layout B cut inside a record", "fuj", b.substr(0, b.size() - 10)},
      {"layout B cut inside the trailing length", "fuj", b.substr(0, b.size() - 2)},
      {"layout B cut inside a length", "fuj", b + bytes({0x04, 0x00})},
      {"layout B length past the end", "fuj", length32(0x7FFFFFFF) + "abcd"},
      {"layout B negative length", "fuj", length32(0xFFFFFFFF) + "abcd" + length32(0xFFFFFFFF)},
  };
  for (const Case& c : cases) {
    status = std::string(70, ' ');
    tclf(c.code, file("in", c.content), c.code[0] == 'l' ? "fuj" : "lah", tempPath("o"));
    EXPECT_EQ(trimRight(status), "E--END OF FILE DURING READ") << c.what;
    EXPECT_EQ(yes, 0) << c.what;
    units().reset();  // an error leaves the units connected
    units().setTerminalSink(std::make_shared<test::CaptureTerminal>());
    // The output is removed between cases so that openOutput never finds a file with contents from
    // an earlier case.
    fs::remove(tempPath("o"));
  }
}

// The name reserved for a copy is an empty file: the copy is written into it.
// A file with contents is never replaced.
TEST_F(Layout, OutputThatExists) {
  const std::vector<std::string> records = {record(4), record(70)};
  const std::string in = file("a", layoutA(records));

  const std::string reserved = file("reserved", "");
  // The unchanged permissions afterwards show the reserved file was written into, not deleted and
  // made again.
  fs::permissions(reserved, fs::perms::owner_read | fs::perms::owner_write);
  tclf("lah", in, "fuj", reserved);
  EXPECT_EQ(yes, 1);
  EXPECT_TRUE(readFile(reserved) == layoutB(records));
  EXPECT_EQ(fs::status(reserved).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  const std::string other = file("other", "somebody's data");
  // A file with contents is refused before anything is written, so the copy answers no without an
  // error.
  tclf("lah", in, "fuj", other, 0);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(yes, 0);
  EXPECT_EQ(readFile(other), "somebody's data");
  EXPECT_TRUE(wroteLine(" Unable to delete existing version of file " + other));
}

// ---- The test while opening ----

TEST_F(Layout, TestWhileOpening) {
  const std::string a = file("a", layoutA({record(4)}));
  const std::string b = file("b", layoutB({record(4)}));
  struct Case {
    const char* what;
    char position10;
    const char* compiler;
    std::string name;
    int32_t reason;
  };
  const Case cases[] = {
      {"layout A, this build", 'y', kBuild32 ? "I3" : "G6", a, 22},
      {"layout B, this build", 'y', kBuild32 ? "I3" : "G6", b, 4},
      {"layout A, test off", 'n', kBuild32 ? "I3" : "G6", a, 4},
      {"missing file", 'y', "G6", "none", 4},
      {"layout B, an LF90 build", 'y', "L9", b, 21},
      {"layout A, an LF90 build", 'y', "L9", a, 4},
      {"layout A, IF64IT", 'y', "4I", a, 22},
  };
  for (const Case& c : cases) {
    runState().vmrun.pos(10) = c.position10;
    setCompiler(c.compiler);
    int32_t reason = 4;
    VMLAHTBF(c.name, reason, status);
    EXPECT_EQ(reason, c.reason) << c.what;
    EXPECT_TRUE(isBlank(status)) << c.what;
  }
  // The test while opening only reads; it never leaves a temporary copy.
  EXPECT_TRUE(temporaries().empty());

  setCompiler("UN");
  int32_t reason = 4;
  // The test is on again from the last case, so it reaches the compiler check, which fails.
  VMLAHTBF(a, reason, status);
  EXPECT_EQ(trimRight(status), "E-Unexpected CMPILE");
  EXPECT_EQ(reason, 4);
}

// ---- Conversion ----

TEST_F(Layout, ConvertsLayoutAIntoATemporaryCopy) {
  const std::vector<std::string> records = {record(4), record(63), record(64), record(20000)};
  const std::string name = file("model.har", layoutA(records));
  std::string nameToOpen(512, ' ');
  int32_t converted = 0;
  VMCVBF(name, converted, nameToOpen, status);
  ASSERT_TRUE(isBlank(status));
  EXPECT_EQ(converted, 1);
  const std::string copy(trimRight(nameToOpen));
  // The start of the name comes from VMLAHTMN and differs between 32-bit and 64-bit builds.
  EXPECT_EQ(copy.substr(0, 6), kBuild32 ? "tmp/g2" : "tmp/vm");
  EXPECT_EQ(copy.substr(copy.size() - 4), ".tmg");
  EXPECT_TRUE(readFile(copy) == layoutB(records));
  // The temporary copy ends up with owner read and write permission only.
  EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The input is left as it was; the copy is made beside it.
  EXPECT_TRUE(readFile(name) == layoutA(records));
  EXPECT_EQ(temporaries().size(), 1u);
  const std::vector<std::string> line = {
      "  [File \"model.har\"",
      "    in the Lahey F77L-EM/32 / LF90 layout",
      "    was converted to \"" + copy + "\"",
      "    in the standard unformatted (4-byte length) layout.]",
  };
  EXPECT_EQ(out(), line);
}

TEST_F(Layout, ConversionSettings) {
  const std::string a = file("a.har", layoutA({record(4), record(9)}));
  const std::string b = file("b.har", layoutB({record(4), record(9)}));
  struct Case {
    const char* what;
    char position12;
    std::string name;
    int32_t converted;
    bool line;
  };
  const Case cases[] = {
      {"convert quietly", 'y', a, 1, false},
      {"no conversion", 'n', a, 0, false},
      {"layout B untouched", 'Y', b, 0, false},
  };
  for (const Case& c : cases) {
    clearOutput();
    runState().vmrun.pos(12) = c.position12;
    std::string nameToOpen(40, '?');
    int32_t converted = -1;
    VMCVBF(c.name, converted, nameToOpen, status);
    EXPECT_TRUE(isBlank(status)) << c.what;
    EXPECT_EQ(converted, c.converted) << c.what;
    if (c.converted == 0) {
      EXPECT_EQ(trimRight(nameToOpen), c.name) << c.what;
    }
    EXPECT_EQ(out().empty(), !c.line) << c.what;
  }
  // Only the first case converted, so only its copy stays in TEMP.
  EXPECT_EQ(temporaries().size(), 1u);
  EXPECT_TRUE(readFile(b) == layoutB({record(4), record(9)}));

  // A compiler outside the seven: no conversion, no error.
  setCompiler("UN");
  runState().vmrun.pos(12) = 'Y';
  std::string nameToOpen(512, ' ');
  int32_t converted = -1;
  // VMCVBF stops quietly when the compiler is outside the seven, but VMLAHCVB called directly goes
  // through testOtherLayout and fails.
  VMCVBF(a, converted, nameToOpen, status);
  EXPECT_EQ(converted, 0);
  EXPECT_TRUE(isBlank(status));
  VMLAHCVB(a, 1, converted, nameToOpen, status);
  EXPECT_EQ(trimRight(status), "E-Unexpected CMPILE");
}

TEST_F(Layout, ConversionNameMustFit) {
  const std::string name = file("a.har", layoutA({record(4)}));
  // One character short of the name is enough for the internal error.
  std::string nameToOpen(name.size() - 1, ' ');
  int32_t converted = -1;
  VMCVBF(name, converted, nameToOpen, status);
  EXPECT_EQ(trimRight(status), "E-CONVNM not long enough");
  EXPECT_EQ(converted, 0);
  EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 1);
}

// A build whose own layout is A converts layout-B files.
TEST_F(Layout, LF90ConvertsLayoutB) {
  setCompiler("L9");
  const std::vector<std::string> records = {record(4), record(64), record(16384)};
  const std::string name = file("b.har", layoutB(records));
  std::string nameToOpen(512, ' ');
  int32_t converted = 0;
  // With an LF90 build the input is read in layout B and written in layout A, the mark included.
  VMLAHCVB(name, 0, converted, nameToOpen, status);
  EXPECT_EQ(converted, 1);
  EXPECT_TRUE(readFile(std::string(trimRight(nameToOpen))) == layoutA(records));
}

// A conversion that cannot write its copy (here a file-size limit) fails with
// the write failure and leaves nothing behind: no partial ".tmg", no unit
// holding a file. A large record fails at its write, small ones when the
// buffered bytes are pushed out at the end.
TEST_F(Layout, ConversionThatCannotBeWrittenLeavesNoCopy) {
  for (std::size_t size : {std::size_t{200000}, std::size_t{300}}) {
    SCOPED_TRACE(size);
    status = std::string(70, ' ');
    clearOutput();
    const std::string name = file("big.har", layoutA({record(4), record(size), record(size, 1)}));
    std::string nameToOpen(512, ' ');
    int32_t converted = -1;
    {
      // The limit holds only inside this block, so the checks below can read files again.
      test::FileSizeLimit limit(100);
      if (!limit.active()) GTEST_SKIP() << "file size limit cannot be set";
      VMLAHCVB(name, 1, converted, nameToOpen, status);
    }
    EXPECT_EQ(trimRight(status), "E-WRITE ERROR");
    EXPECT_EQ(converted, 0);
    EXPECT_TRUE(temporaries().empty());
    // Every unit from 51 to 150 is checked, so neither the input nor the output unit may stay
    // connected after abandon.
    for (int32_t unit = 51; unit < 151; ++unit) EXPECT_FALSE(units().isConnected(unit)) << unit;
  }
}

// A file that passes the test but cannot be copied: 30 attempts, then an
// internal error; no temporary file is left behind.
TEST_F(Layout, ConversionThatKeepsFailing) {
  std::string a = layoutA({record(4), record(64)});
  // The corrupt end marker of MismatchedEndMarker; the first record is still of length 4, so the
  // layout test passes and every copy attempt answers no.
  a.back() = static_cast<char>(0x0D);
  const std::string name = file("a.har", a);
  std::string nameToOpen(512, ' ');
  int32_t converted = -1;
  VMLAHCVB(name, 1, converted, nameToOpen, status);
  EXPECT_EQ(trimRight(status), "E-Could not do file conversion");
  EXPECT_EQ(converted, 0);
  EXPECT_EQ(trimRight(nameToOpen), name);
  // After 30 failed attempts the loop counter is 31, which is the value printed.
  EXPECT_TRUE(wroteLine(" ThisTry=31"));
  EXPECT_TRUE(temporaries().empty());
}

}  // namespace
}  // namespace vm
