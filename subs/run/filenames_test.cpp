/*
 * Tests the path, suffix and temporary-name routines through a fixture that passes fixed-length
 * texts and a 70-character status. Each test then checks the trimmed result, the status message,
 * the lines captured from the output and the internal-error flag. Path cases switch between Unix
 * and Windows handling by setting the run state's operating-system word, which the routines read
 * on each call. The temporary-name tests first move into a fresh directory, because the short
 * names are created relative to the current directory and each test must start with no name taken.
 */
#include "subs/run/filenames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "modules/build.h"
#include "modules/runstate.h"
#include "platform/os.h"
#include "tests/support/capture.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// The line printed when VMFLPN passes an error back; the tests count its copies to see how many
// times that happened.
constexpr std::string_view kTrace = "   (ERROR RETURN FROM ROUTINE: VMFLPN)";

class FileNames : public test::LibraryTest {
 protected:
  // A blank status means success and a failure writes a message starting "E-", so tests that make
  // several calls reset this to 70 blanks between them.
  std::string status = std::string(70, ' ');

  // The output is prefilled with '?' so a test can tell written characters from ones the routine
  // left alone. 512 is the length against which the routine's own limit is tested.
  std::string flpn(std::string_view d, std::string_view r, std::size_t fullLength = 512) {
    std::string full(fullLength, '?');
    VMFLPN(d, r, full, status);
    return full;
  }
  // Counts captured output lines that equal LINE exactly, not lines that merely contain it.
  int count(std::string_view line) const {
    return static_cast<int>(std::count(out().begin(), out().end(), std::string(line)));
  }
  bool printed(std::string_view line) const { return count(line) > 0; }
};

// The temporary names are made in the current directory: each of these tests
// runs in its own directory.
class TemporaryNames : public FileNames {
 protected:
  // Saves the current directory before leaving it, so TearDown can return there.
  void SetUp() override {
    FileNames::SetUp();
    saved_ = fs::current_path();
    fs::current_path(tempDir());
  }
  // Restores the saved directory before the base teardown, so that later tests do not run inside
  // this test's directory.
  void TearDown() override {
    fs::current_path(saved_);
    FileNames::TearDown();
  }
  // True only when the permissions are exactly owner read and owner write: no execute bit and no
  // group or other bits.
  static bool ownerOnly(const std::string& path) {
    return fs::status(path).permissions() == (fs::perms::owner_read | fs::perms::owner_write);
  }

 private:
  fs::path saved_;
};

TEST_F(FileNames, FullPathNamesUnderUnix) {
  struct Case {
    std::string_view dir, rel, full;
  };
  // Trailing separators of the directory are dropped, '.' components are skipped, each '..'
  // removes one directory component, an absolute name replaces the directory, and trailing blanks
  // of the name are trimmed. Example: /a/b/c with ../../x/y.har drops c, then b, giving
  // /a/x/y.har.
  const Case cases[] = {
      {"/home/u/", "b", "/home/u/b"},          // trailing separator dropped first
      {"/home/u//", "b", "/home/u/b"},
      {"/home/u", "./c", "/home/u/c"},
      {"/a/b/c", "../../x/y.har", "/a/x/y.har"},
      {"/a/b", "sub/../c", "/a/b/c"},           // ".." inside the name, after a component
      {"/a/b", "./././c", "/a/b/c"},
      {"/a", "/tmp/y", "/tmp/y"},               // absolute
      {"/a", "../x", "/x"},
      {"/", "x", "/x"},                         // the root directory
      {"/home/u", ".vosk/x.har", "/home/u/.vosk/x.har"},  // a name beginning with a dot
      {"/home/u", "x.har    ", "/home/u/x.har"},
      {"rel", "a\\b", "rel/a\\b"},              // a backslash is part of a name
  };
  for (const Case& c : cases) {
    // Reset for each case, so that a failure in one case cannot leave its message in the status
    // checked for the next.
    status = std::string(70, ' ');
    EXPECT_EQ(trimRight(flpn(c.dir, c.rel)), c.full) << c.dir << " + " << c.rel;
    EXPECT_TRUE(isBlank(status)) << c.dir << " + " << c.rel;
  }
}

TEST_F(FileNames, FullPathNamesUnderWindows) {
  // The word "windows" makes backslash the separator for the rest of this test.
  runState().operatingSystemWord = "windows";
  struct Case {
    std::string_view dir, rel, full;
  };
  // A name starting with a backslash takes the directory's drive (C:\work with \tmp\y gives
  // C:\tmp\y). A name with its own drive replaces the directory. Forward slashes in either input
  // become backslashes before '..' is applied.
  const Case cases[] = {
      {"C:\\a\\", "b", "C:\\a\\b"},
      {"C:\\a\\b", ".\\c", "C:\\a\\b\\c"},
      {"C:\\a\\b", "..\\..\\c", "C:\\c"},
      {"C:\\work\\models", "..\\data\\x.har", "C:\\work\\data\\x.har"},
      {"C:\\work", "\\tmp\\y", "C:\\tmp\\y"},   // the directory's drive
      {"C:\\work", "E:\\z", "E:\\z"},
      {"C:\\a\\b", "../c", "C:\\a\\c"},          // '/' converted, as ..\c
      {"C:/work/models", "..\\x", "C:\\work\\x"},
      {"C:\\VM", "manual.txt  ", "C:\\VM\\manual.txt"},
  };
  for (const Case& c : cases) {
    status = std::string(70, ' ');
    EXPECT_EQ(trimRight(flpn(c.dir, c.rel)), c.full) << c.dir << " + " << c.rel;
    EXPECT_TRUE(isBlank(status)) << c.dir << " + " << c.rel;
  }
}

TEST_F(FileNames, FullPathNameFailsWithoutSeparatorForDotDot) {
  runState().operatingSystemWord = "windows";
  // "C:" has no backslash at which to cut, so the '..' cannot go up. The 20-character output keeps
  // all its '?' characters, three lines describe the pair, the internal-error flag is set and the
  // trace appears once.
  const std::string full = flpn("C:", "..\\c", 20);
  EXPECT_EQ(full, std::string(20, '?'));  // left alone
  EXPECT_EQ(trimRight(status), "E-Expect \\ in DirectoryName here");
  EXPECT_TRUE(printed("  Making full path name. Illegal combination:"));
  EXPECT_TRUE(printed("  DirectoryName=\"C:\","));
  EXPECT_TRUE(printed("  RelativeName=\"..\\c\""));
  EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 1);
  EXPECT_EQ(count(kTrace), 1);
}

TEST_F(FileNames, FullPathNameFailureTracesEveryStep) {
  // rel/p, rel/p/q, back to rel/p, back to rel, and then no '/' to go up from.
  flpn("rel", "p/q/../../../c");
  EXPECT_EQ(trimRight(status), "E-Expect / in DirectoryName here");
  EXPECT_EQ(count(kTrace), 5);
}

TEST_F(FileNames, FullPathNameRefusesOtherDotForms) {
  // Under Unix these four forms are refused, even though a name such as .vosk/x.har, starting with
  // a dot, was accepted above; here the backslash is not a separator.
  for (std::string_view rel : {".", "..", "..\\c", "...x"}) {
    status = std::string(70, ' ');
    flpn("/a", rel);
    EXPECT_EQ(trimRight(status), "E-Unexpected RelativeName starting with .") << rel;
  }
}

TEST_F(FileNames, FullPathNameRefusesAnUnknownOperatingSystem) {
  // The trailing blanks of the word are trimmed in the message, and the flag shows an internal
  // error.
  runState().operatingSystemWord = "vms    ";
  flpn("/a", "b");
  EXPECT_EQ(trimRight(status), "E-Unexpected operating system: vms");
  EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 1);
}

TEST_F(FileNames, FullPathNameLongerThanAllowed) {
  // The 512-character limit counts the directory, one separator and the name: 300 + 1 + 211 = 512
  // passes, and 212 makes 513.
  const std::string dir = "/" + std::string(299, 'a');  // 300 characters
  // 300 + 1 + 211 = 512 fits.
  EXPECT_EQ(trimRight(flpn(dir, std::string(211, 'b'))).size(), 512u);
  EXPECT_TRUE(isBlank(status));

  // 513 does not: the full name is blank.
  const std::string full = flpn(dir, std::string(212, 'b'));
  // Past the limit, the whole output is blanked rather than cut. Unlike the separator errors, this
  // one leaves the internal-error flag at 0.
  EXPECT_EQ(full, std::string(512, ' '));
  EXPECT_EQ(trimRight(status), "E-Output name too long");
  EXPECT_TRUE(printed(" Length 513 of output name is larger than the allowed maximum of 512."));
  EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 0);

  // An intermediate directory that is too long.
  status = std::string(70, ' ');
  // The check is also made on the intermediate directory, before "/c" is added: 400 + 1 + 200 =
  // 601.
  flpn("/" + std::string(399, 'a'), std::string(200, 'b') + "/c");
  EXPECT_EQ(trimRight(status), "E-Output name too long");
  EXPECT_TRUE(printed(" Length 601 of output name is larger than the allowed maximum of 512."));

  // A shorter full name receives the first characters of a result that fits 512.
  status = std::string(70, ' ');
  // The limit is 512, not the output's length: "/abc/defgh" fits 512, so a 6-character output
  // receives "/abc/d" with no error.
  EXPECT_EQ(flpn("/abc", "defgh", 6), "/abc/d");
  EXPECT_TRUE(isBlank(status));
}

TEST_F(FileNames, FlfnTracesItself) {
  std::string full(260, ' ');
  runState().operatingSystemWord = "windows";
  // VMFLFN joins in the same way, but names itself in its error trace.
  VMFLFN("C:\\VM", "manual.txt  ", full, status);
  EXPECT_EQ(trimRight(full), "C:\\VM\\manual.txt");
  VMFLFN("C:", "..\\x", full, status);
  EXPECT_TRUE(printed("   (ERROR RETURN FROM ROUTINE: VMFLFN)"));
}

TEST_F(FileNames, Suffixes) {
  struct Case {
    std::string_view code, suffix;
  };
  // Every code word maps to a 4-character suffix, and trailing blanks in the word are ignored. The
  // output is padded with blanks and the length comes back as 4.
  const Case cases[] = {{"sln", ".sl4"}, {"tolvur_print", ".pi5"}, {"smd", ".d4t"}, {"inr", ".tb0"},
                        {"log", ".log"}, {"log   ", ".log"},        {"cve", ".tb5"}, {"inx", ".inx"}};
  for (const Case& c : cases) {
    std::string suffix(6, '?');
    int32_t length = 0;
    VMSUF(c.code, suffix, length, status);
    EXPECT_EQ(suffix, std::string(c.suffix) + "  ") << c.code;
    EXPECT_EQ(length, 4);
  }
  std::string two(2, ' ');
  int32_t length = 0;
  // A 2-character output simply receives ".l", the start of the suffix, with no error.
  VMSUF("log", two, length, status);
  EXPECT_EQ(two, ".l");
  EXPECT_TRUE(isBlank(status));
}

TEST_F(FileNames, UnknownSuffixCodeWord) {
  // Matching is exact: an upper-case word, a leading blank, a prefix and an empty word are all
  // refused.
  for (std::string_view code : {"LOG", " log", "lo", ""}) {
    status = std::string(70, ' ');
    std::string suffix = "keep";
    int32_t length = 0;
    VMSUF(code, suffix, length, status);
    EXPECT_EQ(trimRight(status), "E-Unknown codeword") << code;
    EXPECT_EQ(suffix, "keep");
    // On failure the suffix text keeps its old contents, but the length still comes back as 4, and
    // no internal error is flagged.
    EXPECT_EQ(length, 4);
  }
  EXPECT_TRUE(printed("   (ERROR RETURN FROM ROUTINE: VMSUF )"));
  EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 0);
}

TEST_F(FileNames, ChangedSuffixes) {
  struct Case {
    std::string_view word, name, suffix;
    std::size_t newLength;
    std::string_view result;
  };
  // The part after the last dot in the last path component is replaced; with no dot there, the
  // suffix is appended to the used part. Under Unix only '/' ends a component, so "dir\a.b" keeps
  // its backslash as a character. Under Windows both '/' and '\' end one, so C:/v1.2/job gains
  // ".log".
  const Case cases[] = {
      {"unix   ", "job.sti     ", ".log", 12, "job.log"},
      {"unix   ", "a.b.c", ".log", 12, "a.b.log"},
      {"unix   ", "../v1.2/job", ".log", 20, "../v1.2/job.log"},  // no suffix in the last part
      {"unix   ", "noext       ", ".log", 12, "noext.log"},        // used part, then the suffix
      {"unix   ", "dir\\a.b", ".x", 12, "dir\\a.x"},
      {"windows", "..\\v1.2\\job", ".log", 20, "..\\v1.2\\job.log"},
      {"windows", "C:/v1.2/job", ".log", 20, "C:/v1.2/job.log"},
      {"windows", "C:\\d\\run.sti", ".log", 20, "C:\\d\\run.log"},
      {"unix   ", "abc.sti", ".log", 7, "abc.log"},  // exactly as long as needed
  };
  for (const Case& c : cases) {
    runState().operatingSystemWord = std::string(c.word);
    status = std::string(70, ' ');
    std::string result(c.newLength, '?');
    VMCFE(c.name, c.suffix, result, status);
    EXPECT_EQ(trimRight(result), c.result) << c.name;
    EXPECT_EQ(result.size(), c.newLength);
    EXPECT_TRUE(isBlank(status)) << c.name;
  }
}

TEST_F(FileNames, ChangedSuffixNeedsRoom) {
  // "abc.log" needs 7 characters, so 6 is refused and the internal-error flag is set.
  std::string result(6, ' ');
  VMCFE("abc.sti", ".log", result, status);
  EXPECT_EQ(trimRight(status), "E-NEWFN not long enough");
  EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 1);
  EXPECT_TRUE(printed("   (ERROR RETURN FROM ROUTINE: VMCFE )"));
}

TEST_F(TemporaryNames, ShortNamesSkipTakenAndAvoidedNames) {
  std::string name(12, ' ');
  // Candidates run vmxx1 to vmxx9 and then vmx10 to vmx99, each followed by the suffix. The chosen
  // name is reserved by creating an empty file that only the owner can read and write.
  VMTMN2(".log", " ", name, status);
  EXPECT_EQ(name, "vmxx1.log   ");
  EXPECT_TRUE(fs::exists("vmxx1.log"));  // reserved
  EXPECT_TRUE(ownerOnly("vmxx1.log"));
  EXPECT_EQ(fs::file_size("vmxx1.log"), 0u);

  VMTMN2(".log", " ", name, status);  // vmxx1.log is taken now
  EXPECT_EQ(name, "vmxx2.log   ");

  // The avoided name is compared without regard to case, at the same length.
  VMTMN2(".log", "VMXX3.LOG   ", name, status);
  EXPECT_EQ(name, "vmxx4.log   ");
  VMTMN2(".log", "vmxx3.log", name, status);  // another length matches nothing
  EXPECT_EQ(name, "vmxx3.log   ");

  // Files vmxx5 to vmxx9 and the directory vmx10 are all taken, so VMTMPN's first free candidate
  // is vmx11.
  for (int i = 5; i <= 9; ++i) writeFile(tempPath("vmxx" + std::to_string(i) + ".log"), "x");
  fs::create_directory("vmx10.log");  // a directory takes the name too
  VMTMPN(".log", name, status);
  EXPECT_EQ(name, "vmx11.log   ");
  EXPECT_TRUE(isBlank(status));
}

TEST_F(TemporaryNames, ShortNameWhenAllAreTaken) {
  for (int i = 1; i <= 99; ++i) {
    const std::string n = i < 10 ? "vmxx" + std::to_string(i) : "vmx" + std::to_string(i);
    writeFile(tempPath(n + ".log"), "");
  }
  std::string name(9, ' ');
  // With all 99 candidates taken, the name "vmxxx" plus the suffix comes back with a blank status,
  // and no file is made under it.
  VMTMN2(".log", " ", name, status);
  EXPECT_EQ(name, "vmxxx.log");
  EXPECT_TRUE(isBlank(status));
  EXPECT_FALSE(fs::exists("vmxxx.log"));
}

// The name text must hold "vmxx1" and the suffix whole; a shorter one is a
// fault of the caller, refused before any file is made under a cut name.
TEST_F(TemporaryNames, ShortNameNeedsRoomForItsCandidates) {
  // Nine characters hold "vmxx1.log" exactly and eight are one short. With an empty suffix, five
  // hold "vmxx1" and four do not.
  const struct {
    std::size_t length;
    const char* suffix;
    const char* name;  // nullptr: refused
  } cases[] = {
      {9, ".log", "vmxx1.log"}, {8, ".log", nullptr}, {3, ".log", nullptr},
      {5, "", "vmxx1"},         {4, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + c.suffix);
    // The directory is emptied for each case, so that vmxx1 is free again.
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    status = std::string(70, ' ');
    // Cleared for each case, because a refused case sets the flag and internalError() would
    // otherwise pass on a stale value.
    runState().vmbas1.vminternalerroroccurred = 0;
    std::string name(c.length, '?');
    VMTMN2(c.suffix, " ", name, status);
    if (c.name != nullptr) {
      EXPECT_TRUE(isBlank(status)) << status;
      EXPECT_EQ(name, c.name);
      EXPECT_TRUE(fs::exists(c.name));
    } else {
      EXPECT_EQ(trimRight(status), "E-NAME not long enough");
      EXPECT_TRUE(internalError());
      EXPECT_TRUE(printed("   (ERROR RETURN FROM ROUTINE: VMTMN2)"));
      EXPECT_EQ(name, std::string(c.length, '?'));
      EXPECT_TRUE(fs::is_empty(".")) << "no file is made under a cut name";
    }
  }
}

TEST_F(TemporaryNames, CopyNamesInTemp) {
  // Word 49 holds the day whose range CopyNameNeedsAStartDay checks. With 49, the 32-bit build's
  // names start "g049".
  runState().vmruni.word(49) = 49;
  runState().vmbas1.envvaluetempknown = 1;
  runState().vmbas1.envvaluetempasstring = fixed(tempDir(), 512);
  std::string name(512, ' ');
  VMLAHTMN(".tmg", name, status);
  ASSERT_TRUE(isBlank(status));
  const std::string first(trimRight(name));
  // The 32-bit build names files TEMP/g, then the three-digit day, then a try number. The other
  // build uses "vm" followed by 19 digits.
  const std::string prefix = tempDir() + (kBuild32 ? "/g049" : "/vm");
  ASSERT_EQ(first.substr(0, prefix.size()), prefix);
  ASSERT_EQ(first.substr(first.size() - 4), ".tmg");
  const std::string middle = first.substr(prefix.size(), first.size() - prefix.size() - 4);
  if constexpr (kBuild32) {
    EXPECT_EQ(middle, "1");  // the running number
  } else {
    EXPECT_EQ(middle.size(), 19u);
    EXPECT_EQ(middle.find_first_not_of("0123456789"), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(first));
  EXPECT_TRUE(ownerOnly(first));

  VMLAHTMN(".tmg", name, status);
  EXPECT_NE(trimRight(name), first);
  if constexpr (kBuild32) {
    // The try number goes up by one for each name, so the second 32-bit name ends in 2.
    EXPECT_EQ(trimRight(name), tempDir() + "/g0492.tmg");
  }
}

TEST_F(TemporaryNames, CopyNamesInCurrentDirectoryWhenTempIsBlank) {
  runState().vmruni.word(49) = 7;
  // With TEMP known but blank, names go in "." and use day 7 as "g007".
  runState().vmbas1.envvaluetempknown = 1;  // read, and found unset
  std::string name(512, ' ');
  VMLAHTMN(".tmg", name, status);
  const std::string expected = kBuild32 ? "./g0071.tmg" : "./vm";
  EXPECT_EQ(name.substr(0, expected.size()), expected);
  EXPECT_TRUE(fs::exists(trimRight(name)));

  // Under "windows" the directory and the name are joined with a backslash.
  runState().operatingSystemWord = "windows";
  VMLAHTMN(".tmg", name, status);
  const std::string windows = kBuild32 ? ".\\g0071.tmg" : ".\\vm";
  EXPECT_EQ(name.substr(0, windows.size()), windows);
}

TEST_F(TemporaryNames, TempIsReadOnce) {
  runState().vmruni.word(49) = 1;
  std::string value = tempDir();
  // The environment is replaced so that TEMP can be changed between the two calls.
  platform::setEnvForTests([&](std::string_view var) -> std::optional<std::string> {
    if (var == "TEMP") return value;
    return std::nullopt;
  });
  std::string name(512, ' ');
  VMLAHTMN(".tmg", name, status);
  // The first call has already stored TEMP and marked it known. The second call uses the stored
  // value and ignores this change.
  value = "/nonexistent";
  VMLAHTMN(".tmg", name, status);
  platform::setEnvForTests(nullptr);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(runState().vmbas1.envvaluetempknown, 1);
  EXPECT_EQ(trimRight(runState().vmbas1.envvaluetempasstring), tempDir());
  EXPECT_EQ(name.substr(0, tempDir().size() + 1), tempDir() + "/");
}

// A name in a long TEMP directory is created only when it fits whole in the
// name's 512 characters; otherwise the search fails at once, creating nothing.
TEST_F(TemporaryNames, CopyNameThatWouldNotFitIsNeverCreated) {
  runState().vmruni.word(49) = 49;
  runState().vmbas1.envvaluetempknown = 1;
  // The directory, '/', the stem ("vm" and 19 digits, or "g049" and the try) and ".tmg".
  const std::size_t longest = 512 - 1 - (kBuild32 ? 5 : 21) - 4;
  for (std::size_t length : {longest, longest + 1, std::size_t{503}, std::size_t{512}}) {
    SCOPED_TRACE(length);
    // A directory whose name has exactly `length` characters.
    std::string dir = tempDir() + "/t" + std::to_string(length);
    while (dir.size() < length) {
      // Builds the path in parts of at most 200 'd' characters. If exactly one character would
      // remain, no "/d" could fill it, so the part is shortened. Example: with 202 to go, part =
      // 200 would leave 1, so 199 is used and "/d" closes the gap.
      std::size_t part = std::min<std::size_t>(200, length - dir.size() - 1);
      if (length - dir.size() - 1 - part == 1) --part;  // leave room for one more "/x"
      dir += "/" + std::string(part, 'd');
    }
    ASSERT_EQ(dir.size(), length);
    fs::create_directories(dir);
    runState().vmbas1.envvaluetempasstring = fixed(dir, 512);
    status = std::string(70, ' ');
    std::string name(512, '?');
    VMLAHTMN(".tmg", name, status);
    if (length <= longest) {
      ASSERT_TRUE(isBlank(status)) << status;
      const std::string made(trimRight(name));
      EXPECT_EQ(made.substr(0, dir.size() + 1), dir + "/");
      EXPECT_EQ(made.substr(made.size() - 4), ".tmg");
      EXPECT_TRUE(fs::exists(made));
    } else {
      EXPECT_EQ(trimRight(status), "E-Cannot find new temporary file name");
      EXPECT_EQ(name, std::string(512, '?'));
      EXPECT_TRUE(fs::is_empty(dir)) << "nothing is created under a name cut short";
    }
  }
}

TEST_F(TemporaryNames, CopyNameNeedsAStartDay) {
  runState().vmbas1.envvaluetempknown = 1;
  // Values 0, 367 and -1 are refused, and each refusal sets the internal-error flag; days such as
  // 1, 7, 49 and 100 are accepted in other tests.
  for (int32_t day : {0, 367, -1}) {
    runState().vmruni.word(49) = day;
    status = std::string(70, ' ');
    std::string name(512, ' ');
    VMLAHTMN(".tmg", name, status);
    EXPECT_EQ(trimRight(status), "E-Unexpected DAYNO") << day;
  }
  EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 1);
}

TEST_F(TemporaryNames, CopyNameInAnUnusableDirectory) {
  runState().vmruni.word(49) = 100;
  runState().vmbas1.envvaluetempknown = 1;
  const std::string missing = "/nonexistent-vosk-temp";
  // No candidate can be created in a missing directory, so the search fails. The name keeps its
  // '?' characters, the lines asking for TEMP are printed with its present value, and no internal
  // error is flagged.
  runState().vmbas1.envvaluetempasstring = fixed(missing, 512);
  std::string name(512, '?');
  VMLAHTMN(".tmg", name, status);
  EXPECT_EQ(trimRight(status), "E-Cannot find new temporary file name");
  EXPECT_EQ(name, std::string(512, '?'));
  EXPECT_TRUE(printed("  %% Unable to find a suitable name to use when"));
  EXPECT_TRUE(printed("     converting binary file - see section 15.2.1 of VMD-4."));
  EXPECT_TRUE(printed("  Please set Environment variable TEMP to point to a"));
  EXPECT_TRUE(printed("    simple place such as C:\\TEMP and try again."));
  EXPECT_TRUE(printed("  [At present, it seems that TEMP points to"));
  EXPECT_TRUE(printed("    " + missing + "]"));
  EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 0);
}

}  // namespace
}  // namespace vm
