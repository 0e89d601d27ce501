// Full path names, file suffixes and temporary names.
//
// VMFLPN joins a directory and a relative name one step at a time: each
// application consumes one leading "./", "../" or name component and applies
// itself again to what is left, so a failure deep in a long name shows one
// "VMFLPN" trace line per step. The temporary names of VMTMN2 and VMLAHTMN are
// reserved by creating the file exclusively (owner-only): two runs working in
// one directory never hand out the same name, and a name that is taken is
// simply passed over.
#include "subs/run/filenames.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "modules/build.h"
#include "modules/runstate.h"
#include "modules/xr_random_number.h"
#include "platform/file.h"
#include "subs/run/constants.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/linewriters.h"
#include "subs/run/ossvc.h"
#include "subs/run/status.h"

namespace vm {

namespace {

// Work texts for path names.
constexpr std::size_t kWorkLength = 512;

// The directory separator of the operating-system word ("dirsep").
bool separator(char& sep, Text status, std::string_view trace) {
  int32_t code = 0;
  VMBNF1("dirsep", code, status);
  if (failed(status, trace)) return false;
  sep = static_cast<char>(code);
  return true;
}

// Creates `path` empty and exclusively, readable and writable by the owner
// only. 0 when the name is now ours, EEXIST when it was taken, another errno
// value when the directory cannot take it.
int reserveName(std::string_view path) {
  platform::File file;
  const int err = file.open(path, platform::OpenMode::CreateTemporary);
  if (err != 0) return err;
  return file.close();
}

// A text shown with %t: never of length 0.
std::string_view shown(std::string_view s) { return s.empty() ? std::string_view(" ") : usedPart(s); }

// "Again with X and Y": one more application of VMFLPN on 512-character copies.
bool again(std::string_view x, std::string_view y, Text fullName, Text status) {
  const std::string dir = fixed(x, kWorkLength);
  const std::string rel = fixed(y, kWorkLength);
  VMFLPN(dir, rel, fullName, status);
  return !failed(status, "VMFLPN");
}

// The result of VMFLPN, or its refusal when longer than the allowed maximum.
void setFullName(std::string_view result, std::size_t maxl, Text fullName, Text status) {
  if (result.size() <= maxl) {
    fill(fullName, result);
    return;
  }
  fill(fullName, "");
  VMTO2("Length %i of output name is %t %i.", "\\x", "larger than the allowed maximum of", " ",
        static_cast<int32_t>(result.size()), static_cast<int32_t>(maxl), status);
  if (failed(status, "VMFLPN")) return;
  fail(status, "E-Output name too long", "VMFLPN");
}

struct SuffixEntry {
  std::string_view codeWord;
  std::string_view suffix;
};

// In the order in which the code words are tested.
constexpr SuffixEntry kSuffixes[] = {
    {"sln", ".sl4"}, {"eq", ".eq4"},  {"env", ".en4"}, {"lu", ".lu4"},  {"rhs", ".rh4"},
    {"lhs", ".lh4"}, {"sbt", ".sbt"}, {"stp", ".st4"}, {"smd", ".d4t"}, {"tolvur_print", ".pi5"},
    {"for", ".for"}, {"cdc", ".tbc"}, {"cds", ".tb7"}, {"csw", ".tb8"}, {"cmw", ".tbm"},
    {"axs", ".axs"}, {"axt", ".axt"}, {"gss", ".gss"}, {"gst", ".gst"}, {"exs", ".exs"},
    {"log", ".log"}, {"tab", ".tab"}, {"inf", ".inf"}, {"rec", ".tbr"}, {"inr", ".tb0"},
    {"tbl", ".tbt"}, {"elt", ".tbe"}, {"cve", ".tb5"}, {"cnw", ".tb3"}, {"bcv", ".bcv"},
    {"cwk", ".cwk"}, {"swk", ".swk"}, {"pwk", ".pwk"}, {"ewk", ".ewk"}, {"uwk", ".uwk"},
    {"dwk", ".dwk"}, {"iwk", ".iwk"}, {"xac", ".xac"}, {"ud3", ".ud3"}, {"ud4", ".ud4"},
    {"ud5", ".ud5"}, {"ud6", ".ud6"}, {"ud7", ".ud7"}, {"ud8", ".ud8"}, {"ud9", ".ud9"},
    {"inx", ".inx"},
};
static_assert(std::size(kSuffixes) == 46);

// The 21-character part of a converted copy's name: "vm" and 19 random digits.
// The 32-bit build has no random numbers: "g", the start day of the year in
// three digits and the number of the try.
std::string temporaryStem(int32_t day, int32_t tryNumber) {
  if constexpr (kBuild32) {
    std::string stem = "g" + decimal(day);
    stem.insert(1, 4 - stem.size(), '0');
    return stem + decimal(tryNumber);
  } else {
    std::string digits(19, ' ');
    RANDOM_STR_CH19(digits);
    return "vm" + digits;
  }
}

// The lines that ask the user to point TEMP somewhere usable.
void reportNoTemporaryName(std::string_view temp, Text status) {
  VMTO1(" \\n \\%\\% Unable to find a suitable name to use when\\n%t",
        "    converting binary file - see section 15.2.1 of VMD-4.", 0, status);
  if (failed(status, "VMLAHTMN")) return;
  VMTO1(" Please set Environment variable TEMP to point to a\\n%t",
        "   simple place such as C:\\TEMP and try again.", 0, status);
  if (failed(status, "VMLAHTMN")) return;
  if (isBlank(temp)) {
    VMTO(" [At present, it seems that TEMP is not set.]\\n", status);
  } else {
    VMTO1(" [At present, it seems that TEMP points to\\n   %t]\\n", usedPart(temp), 0, status);
  }
  if (failed(status, "VMLAHTMN")) return;
  fail(status, "E-Cannot find new temporary file name", "VMLAHTMN");
}

}  // namespace

// Joins DirectoryName and RelativeName into the full path name, one step per
// application. An all-blank directory is the empty one (the root under "unix"),
// so that a directory of just the separator gives "/name", not " /name".
void VMFLPN(std::string_view directoryName, std::string_view relativeName, Text fullName,
            Text status) {
  std::string word(7, ' ');
  VMWOPSYS(word, status);
  if (failed(status, "VMFLPN")) return;
  const bool windows = blankEqual(word, "windows");
  if (!windows && !blankEqual(word, "unix")) {
    failInternal(status, "E-Unexpected operating system: " + word, "VMFLPN");
    return;
  }
  char sep = '/';
  if (!separator(sep, status, "VMFLPN")) return;

  const std::string_view d = trimRight(directoryName);
  const std::string_view r = usedPart(relativeName);
  const std::size_t a = d.size();
  const std::size_t b = r.size();
  const std::size_t maxl = std::max(kWorkLength, fullName.size());
  auto rAt = [&](std::size_t i) { return i < b ? r[i] : ' '; };

  // 1. A trailing separator of the directory is dropped first.
  if (a > 0 && d[a - 1] == sep) {
    again(d.substr(0, a - 1), r, fullName, status);
    return;
  }

  // 2. Absolute names.
  if (rAt(0) == sep) {
    // Under "windows" a name from the root of the drive keeps the directory's drive.
    setFullName(windows ? std::string(d.substr(0, 2)) + std::string(r) : std::string(r), maxl,
                fullName, status);
    return;
  }
  if (windows && rAt(1) == ':') {
    setFullName(r, maxl, fullName, status);
    return;
  }

  // 3. Leading "./" and "../". A name that merely begins with a dot (".hidden")
  // is an ordinary name and is joined as one (step 4).
  std::string failure;
  const bool dotForm = rAt(0) == '.' && (b == 1 || rAt(1) == '.' || rAt(1) == sep || rAt(1) == '/');
  if (dotForm) {
    if (rAt(1) == sep) {
      again(d, r.substr(2), fullName, status);
      return;
    }
    if (rAt(1) == '.' && rAt(2) == sep) {
      const std::size_t k = d.rfind(sep);
      if (k != std::string_view::npos) {
        again(d.substr(0, k), r.substr(3), fullName, status);
        return;
      }
      failure = std::string("E-Expect ") + sep + " in DirectoryName here";
    } else {
      failure = "E-Unexpected RelativeName starting with .";
    }
  }

  // 5. A failed leading-dot form. Under "windows" the names may have been
  // written with '/': convert and try the whole operation again.
  if (!failure.empty()) {
    if (windows && (d.find('/') != std::string_view::npos || r.find('/') != std::string_view::npos)) {
      std::string d2(d), r2(r);
      std::replace(d2.begin(), d2.end(), '/', '\\');
      std::replace(r2.begin(), r2.end(), '/', '\\');
      again(d2, r2, fullName, status);
      return;
    }
    VMTO2("\\n Making full path name. Illegal combination:",
          "\\n DirectoryName=\"%t\", \\n RelativeName=\"%t\"\\n", shown(directoryName),
          shown(relativeName), 0, 0, status);
    if (failed(status, "VMFLPN")) return;
    failInternal(status, failure, "VMFLPN");
    return;
  }

  // 4. The first component of the relative name moves into the directory.
  const std::size_t k = r.find(sep);
  if (k == std::string_view::npos) {
    setFullName(std::string(d) + sep + std::string(r), maxl, fullName, status);
    return;
  }
  const std::string newDirectory = std::string(d) + sep + std::string(r.substr(0, k));
  if (newDirectory.size() > maxl) {
    setFullName(newDirectory, maxl, fullName, status);
    return;
  }
  again(newDirectory, r.substr(k + 1), fullName, status);
}

// VMFLPN under the name the manual-reference reader uses.
void VMFLFN(std::string_view directory, std::string_view fileName, Text fullName, Text status) {
  VMFLPN(directory, fileName, fullName, status);
  if (failed(status, "VMFLFN")) return;
}

// The four-character file suffix of a code word. The length is 4 whatever the
// code word; an unknown code word leaves the suffix as it was.
void VMSUF(std::string_view codeWord, Text suffix, int32_t& suffixLength, Text status) {
  suffixLength = 4;
  const std::string_view word = trimRight(codeWord);
  for (const SuffixEntry& entry : kSuffixes) {
    if (entry.codeWord == word) {
      fill(suffix, entry.suffix);
      return;
    }
  }
  fail(status, "E-Unknown codeword", "VMSUF ");
}

// Replaces the suffix of a file name. The suffix is the part from the last '.'
// of the last path component ("../v1.2/job" has none); a name without one gets
// the new suffix after its used part.
void VMCFE(std::string_view fileName, std::string_view newSuffix, Text newFileName, Text status) {
  char sep = '/';
  if (!separator(sep, status, "VMCFE ")) return;
  // Under "windows" the system also takes '/' between directories.
  std::size_t start = 0;
  for (std::size_t i = 0; i < fileName.size(); ++i) {
    if (fileName[i] == sep || (sep == '\\' && fileName[i] == '/')) start = i + 1;
  }
  int32_t found = 0;
  int32_t position = 0;
  VMFPLC(fileName.substr(start), ".", found, position, status);
  if (failed(status, "VMCFE ")) return;
  const std::string_view base = found != 0
                                    ? fileName.substr(0, start + static_cast<std::size_t>(position) - 1)
                                    : usedPart(fileName);
  if (newFileName.size() < base.size() + newSuffix.size()) {
    failInternal(status, "E-NEWFN not long enough", "VMCFE ");
    return;
  }
  fill(newFileName, std::string(base) + std::string(newSuffix));
}

// A short name not yet in use in the current directory: vmxx1 to vmx99 with the
// suffix, skipping `avoid`. The name returned has been created, empty, so that
// it stays ours. When none is free the name is "vmxxx" with the suffix. A name
// text too short for the candidates is refused: a file made under a cut name
// would be nobody's.
void VMTMN2(std::string_view suffix, std::string_view avoid, Text name, Text status) {
  if (name.size() < 5 + trimRight(suffix).size()) {
    failInternal(status, "E-NAME not long enough", "VMTMN2");
    return;
  }
  fill(name, "vmxxx" + std::string(suffix));
  for (int32_t i = 1; i <= 99; ++i) {
    std::string digits(2, ' ');
    int32_t n = 0;
    VMPITC(i, digits, n, status);
    if (failed(status, "VMTMN2")) return;
    // The digits end at the fifth character.
    for (int32_t j = 0; j < n; ++j) {
      const std::size_t at = static_cast<std::size_t>(5 - n + j);
      if (at < name.size()) name[at] = digits[static_cast<std::size_t>(j)];
    }
    int32_t equal = 0;
    ICCHEQ(name, avoid, equal, status);
    if (failed(status, "VMTMN2")) return;
    if (equal != 0) continue;
    const int err = reserveName(trimRight(name));
    if (err == 0) return;
    if (err != EEXIST) break;  // the directory cannot be asked: stop trying
  }
  for (std::size_t at = 2; at < 5 && at < name.size(); ++at) name[at] = 'x';
}

void VMTMPN(std::string_view suffix, Text name, Text status) {
  VMTMN2(suffix, " ", name, status);
  if (failed(status, "VMTMPN")) return;
}

// A new name in the TEMP directory for a converted copy of a file: the
// directory, the separator, "vm" and 19 random digits, and the suffix. The name
// is created, empty and owner-only, before it is returned; the copy is then
// written into it. A directory that refuses a new file for any reason other
// than the name being taken refuses every other name as well, so the search
// ends there with the advice to point TEMP elsewhere.
void VMLAHTMN(std::string_view suffix, Text name, Text status) {
  Vmbas1& b = runState().vmbas1;
  if (b.envvaluetempknown != 1) {
    std::string value(kWorkLength, ' ');
    int32_t length = 0;
    VMGETENV("TEMP", value, length, status);
    if (failed(status, "VMLAHTMN")) return;
    b.envvaluetempasstring = value;
    b.envvaluetempknown = 1;
  }
  const std::string temp = b.envvaluetempasstring;
  const std::string directory = isBlank(temp) ? std::string(".") : std::string(usedPart(temp));

  const int32_t day = runState().vmruni.word(49);
  if (day < 1 || day > 366) {
    failInternal(status, "E-Unexpected DAYNO", "VMLAHTMN");
    return;
  }
  char sep = '/';
  if (!separator(sep, status, "VMLAHTMN")) return;
  // A generator never seeded stays at zero and would give one name only.
  if constexpr (!kBuild32) {
    if (runState().xrRandom.s[0] == 0 && runState().xrRandom.s[1] == 0) SEED_RANDOM();
  }

  // A candidate cut to the name's length would name another file, or the TEMP
  // directory itself: it is never created, and no later one is shorter, so the
  // search ends at once.
  const std::size_t room = std::min(kWorkLength, name.size());
  for (int32_t attempt = 1; attempt <= 999999; ++attempt) {
    const std::string candidate = directory + sep + temporaryStem(day, attempt) + std::string(suffix);
    if (trimRight(candidate).size() > room) break;
    const int err = reserveName(trimRight(candidate));
    if (err == 0) {
      fill(name, candidate);
      return;
    }
    if (err != EEXIST) break;
  }
  reportNoTemporaryName(temp, status);
}

}  // namespace vm
