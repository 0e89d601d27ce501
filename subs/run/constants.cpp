// The fixed facts of the library: named numbers and texts looked up by key,
// the release text, the compiler that built the program and the
// operating-system word.
#include "subs/run/constants.h"

#include <array>
#include <string>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/run/linewriters.h"
#include "subs/run/status.h"

namespace vm {

namespace {

struct NumberConstant {
  std::string_view key;
  int32_t value;
};

// Keys whose value depends on the operating system carry a placeholder and are
// answered from the operating-system word.
constexpr std::string_view kCaseSensitiveKey = "case-sensitive file names";
constexpr std::string_view kDirsepKey = "dirsep";

constexpr std::array<NumberConstant, 16> kNumbers = {{
    {"ff", 12},
    {"mmrli", 8000},  // most integers in one data record
    {"mmrlr", 8000},  // most reals in one data record
    {"mmrlch", 30000},
    {"mmrdr", 200},
    {"tab", 9},
    {"page width", 132},
    {"page length", 58},
    {"chprl", 4},
    {"chpi", 4},
    {"machf", 6},
    {"mxrecl", 32000},
    {"max read length", 512},
    {kCaseSensitiveKey, 0},
    {"ctrlz", 26},
    {kDirsepKey, 0},
}};

struct TextConstant {
  std::string_view key;
  std::string_view value;
};

constexpr std::array<TextConstant, 5> kTexts = {{
    {"npch", "\x01"},
    {"max real", "3.39E38"},
    {"min real", "-3.39E38"},
    {"max int", "2147483647"},
    {"min int", "-2147483647"},
}};

struct Compiler {
  std::string_view code;  // run-control positions 27-28
  std::string_view name;  // CMPILE, compared and returned blank-filled to 6
};

constexpr std::array<Compiler, 10> kCompilers = {{
    {"L9", "LF90"},
    {"L5", "LF95"},
    {"I3", "IF32"},
    {"I6", "IF64"},
    {"4I", "IF64IT"},
    {"UN", "Unix"},
    {"??", "??"},
    {"GU", "GFUnix"},
    {"G3", "GF32"},
    {"G6", "GF64"},
}};

constexpr std::size_t kCompilerNameLength = 6;

}  // namespace

// VALUE := the number named KEY. KEY is compared with trailing blanks ignored
// and case kept ("MMRLR" is not a key). The directory separator and the
// case-sensitivity of file names follow the operating-system word.
void VMBNF1(std::string_view key, int32_t& value, Text status) {
  for (const NumberConstant& c : kNumbers) {
    if (!blankEqual(key, c.key)) continue;
    if (c.key != kCaseSensitiveKey && c.key != kDirsepKey) {
      value = c.value;
      return;
    }
    std::string word(7, ' ');
    VMWOPSYS(word, status);
    if (failed(status, "VMBNF1")) return;
    const bool dirsep = c.key == kDirsepKey;
    if (blankEqual(word, "windows")) {
      value = dirsep ? '\\' : 0;
    } else if (blankEqual(word, "unix")) {
      value = dirsep ? '/' : 1;
    } else {
      failInternal(status, "E-Unexpected OpSystem:" + word, "VMBNF1");
    }
    return;
  }
  failInternal(status, "E-Unexpected key", "VMBNF1");
}

// VALUE := the text named KEY, cut or blank-filled to VALUE's length; LENGTH :=
// the text's own length. An unknown key is the caller's mistake but is told on
// the terminal rather than as an internal error.
void VMBNFC(std::string_view key, Text value, int32_t& length, Text status) {
  for (const TextConstant& c : kTexts) {
    if (!blankEqual(key, c.key)) continue;
    fill(value, c.value);
    length = static_cast<int32_t>(c.value.size());
    return;
  }
  VMTO1("\\n Unexpected KEY '%t'.", key, 0, status);
  if (failed(status, "VMBNFC")) return;
  fail(status, "E-Unexpected key", "VMBNFC");
}

// TEXT := the release text of the library; run integer 14 := the release number.
void RELINF(Text text, Text /*status*/) {
  runState().vmruni.word(14) = kReleaseNumber;
  if constexpr (kBuild32) {
    fill(text, kReleaseText32);
  } else {
    // The number's digits 1-2, 3 and 4-6 make the release: 114004 is 11.4.004.
    const std::string digits = decimal(kReleaseNumber);
    const std::string release = digits.substr(0, 2) + "." + digits.substr(2, 1) + "." + digits.substr(3, 3);
    fill(text, "<VELMORA Release " + release + "   " + std::string(kReleaseDate) + ">");
  }
}

// Run-control positions 27 and 28 := the code of the compiler that built this program.
void VMSCMP(Text status) {
  const std::string name = fixed(kCompilerName, kCompilerNameLength);
  for (const Compiler& c : kCompilers) {
    if (fixed(c.name, kCompilerNameLength) != name) continue;
    runState().vmrun.pos(27) = c.code[0];
    runState().vmrun.pos(28) = c.code[1];
    return;
  }
  failInternal(status, "E-Unknown compiler:" + name, "VMSCMP");
}

// CMPILE := the compiler name of the code in run-control positions 27 and 28,
// blank-filled to six characters.
void VMCCMP(Text cmpile, Text status) {
  if (cmpile.size() < kCompilerNameLength && !isError(status)) {
    failInternal(status, "E-CMPILE not long enough", "VMCCMP");
    return;
  }
  const std::string code{runState().vmrun.pos(27), runState().vmrun.pos(28)};
  for (const Compiler& c : kCompilers) {
    if (c.code != code) continue;
    fill(cmpile, c.name);
    return;
  }
  failInternal(status, "E-Unknown compiler:" + code, "VMCCMP");
}

// TEXT := the version of the compiler that built this program.
void VMCCVER(Text text, Text /*status*/) {
  if constexpr (kBuild32) {
    fill(text, " version " + std::string(kCompilerVersion32) + ", build date " +
                   std::string(kCompilerBuildDate32));
  } else {
    fill(text, kCompilerVersion);
  }
}

// WORD := the operating-system word ("unix" here, "windows" on Windows), cut or
// blank-filled to WORD's length. It never fails.
void VMWOPSYS(Text word, Text /*status*/) { fill(word, runState().operatingSystemWord); }

}  // namespace vm
