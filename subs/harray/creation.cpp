// Creation information. On a Header Array file it is three "1C" arrays found
// by header: XXCR (program and library release texts), XXCD (time and date)
// and XXCP (compiler code). On another unformatted file it opens the file: a
// record "CREI", then one of four blanks and the three texts (or, in an older
// layout, only the first two). On a formatted file: a line "CREI" and two
// lines with the first two texts.
#include "subs/harray/creation.h"

#include <array>
#include <string>
#include <vector>

#include "subs/harray/strings.h"
#include "subs/run/errors.h"
#include "subs/run/formatter.h"
#include "subs/run/linewriters.h"
#include "subs/run/seqfiles.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

namespace {

constexpr std::string_view kName = "RCREPW";
constexpr std::size_t kTextWidth = 70;

enum class Found { None, Texts, ReadError, Failed };

struct Creation {
  std::array<std::string, 3> texts = {blanks(kTextWidth), blanks(kTextWidth), blanks(kTextWidth)};
  int iostat = 0;  // of the failed read
};

void message(int32_t outputUnit, std::string_view piece1, std::string_view piece2,
             std::string_view piece3, std::string_view s1, std::string_view s2,
             std::string_view s3, Text status) {
  VMTOG('u', outputUnit, piece1, piece2, piece3, s1, s2, s3, 0, 0, 0.0f, 0.0f, status);
}

// Reads one "1C" array of exactly nstr strings of strlen characters into texts.
bool readStrings(int32_t unit, std::string_view header, std::vector<std::string>& texts,
                 int64_t start, int32_t nstr, int32_t strlen, Text status) {
  std::string longName = blanks(kTextWidth);
  GETCVC(unit, header, texts, static_cast<int64_t>(texts.size()), start, nstr, strlen, longName,
         status);
  return !failed(status, kName);
}

// Finds the array under header; false with found 0 when it is not there.
bool find(int32_t unit, std::string_view header, int32_t& found, Text status) {
  std::string dataType(2, ' ');
  std::string longName = blanks(kTextWidth);
  int32_t d1 = 0;
  int32_t d2 = 0;
  FNDARR(unit, header, dataType, d1, d2, longName, found, status);
  return !failed(status, kName);
}

// The first four characters of the next record; false when they cannot be read.
bool firstFour(int32_t unit, std::string& four) {
  four.assign(4, ' ');
  const std::array<RecordSlot, 1> slot = {RecordSlot{four.data(), 4}};
  std::size_t length = 0;
  return units().readRecordParts(unit, slot, length) == 0;
}

// The second record of an unformatted file: four blanks and `count` texts.
int readTexts(int32_t unit, int count, std::string& four, Creation& c) {
  std::vector<RecordSlot> slots = {RecordSlot{four.data(), 4}};
  for (int k = 0; k < count; ++k) {
    slots.push_back(RecordSlot{c.texts[static_cast<std::size_t>(k)].data(), kTextWidth});
  }
  std::size_t length = 0;
  return units().readRecordParts(unit, slots, length);
}

Found unformatted(int32_t unit, Creation& c, bool& isHeaderArray, Text status) {
  std::string four;
  if (!firstFour(unit, four)) return Found::None;
  if (four == "XXCR") {
    isHeaderArray = true;
    return Found::None;
  }
  if (four != "CREI") return Found::None;
  int iostat = readTexts(unit, 3, four, c);
  if (iostat == kIostatEndOfFile) {
    c.iostat = iostat;
    return Found::ReadError;
  }
  if (iostat != 0) {
    // Perhaps the older layout without the date: read it again as two texts.
    VMREW(unit, status);
    if (failed(status, kName)) return Found::Failed;
    if (!firstFour(unit, four)) return Found::None;
    if (four != "CREI") {
      failInternal(status, "E-Expected CREI", kName);
      return Found::Failed;
    }
    c.texts[2] = blanks(kTextWidth);
    iostat = readTexts(unit, 2, four, c);
    if (iostat != 0) {
      c.iostat = iostat;
      return Found::ReadError;
    }
  }
  TSTEQC(four, "    ", "E 3 210", status);
  if (failed(status, kName)) return Found::Failed;
  return Found::Texts;
}

Found formatted(int32_t unit, Creation& c) {
  std::string line;
  if (units().readLine(unit, line) != 0 || line.substr(0, 4) != "CREI") return Found::None;
  for (int k = 0; k < 2; ++k) {
    const int iostat = units().readLine(unit, line);
    if (iostat != 0) {
      c.iostat = iostat;
      return Found::ReadError;
    }
    c.texts[static_cast<std::size_t>(k)] = fixed(line, kTextWidth);
  }
  return Found::Texts;
}

}  // namespace

void RCREPW(int32_t unit, std::string_view fileType, int32_t echo, int32_t outputUnit,
            Text status) {
  bool header = caseBlindEqual(fileType, "header");
  const bool isFormatted = caseBlindEqual(fileType, "formatted");
  const bool isUnformatted = caseBlindEqual(fileType, "unformatted");
  if (caseBlindEqual(fileType, "print")) {
    failInternal(status, "E-Print file creation read error", kName);
    return;
  }
  if (!header && !isFormatted && !isUnformatted) {
    fail(status, "E-UNEXPECTED FILE TYPE", kName);
    return;
  }
  VMREW(unit, status);
  if (failed(status, kName)) return;

  Creation c;
  Found found = Found::None;
  if (isUnformatted) {
    found = unformatted(unit, c, header, status);
    if (found == Found::Failed) return;
    if (header) {
      VMREW(unit, status);
      if (failed(status, kName)) return;
    }
  } else if (isFormatted) {
    found = formatted(unit, c);
  }
  if (header && echo != 0) {
    int32_t there = 0;
    if (!find(unit, "XXCR", there, status)) return;
    if (there != 0) {
      std::vector<std::string> work(3, blanks(kTextWidth));
      if (!readStrings(unit, "XXCR", work, 1, 2, static_cast<int32_t>(kTextWidth), status)) return;
      if (!find(unit, "XXCD", there, status)) return;
      if (there != 0 &&
          !readStrings(unit, "XXCD", work, 3, 1, static_cast<int32_t>(kTextWidth), status)) {
        return;
      }
      for (std::size_t k = 0; k < 3; ++k) c.texts[k] = work[k];
      found = Found::Texts;
    }
  }

  if (found == Found::ReadError) {
    VMTO("\\n **ERROR reading Creation Information from this file.", status);
    if (failed(status, kName)) return;
    VMTO1("    (FILE TYPE IS '%t'.)", fileType, 0, status);
    if (failed(status, kName)) return;
    VMTO1(" (IOSTAT value is %i.)", " ", c.iostat, status);
    if (failed(status, kName)) return;
    fail(status, "E--ERROR READING CREATION INFORMATION", kName);
    return;
  }
  if (found == Found::None) {
    VMREW(unit, status);
    if (failed(status, kName)) return;
    if (echo == 0) return;
    message(outputUnit, "\\n !  (There is no CREATION information on this file.)\\n", "\\x", "\\x", " ",
            " ", " ", status);
    if (failed(status, kName)) return;
    return;
  }
  if (echo == 0) return;

  message(outputUnit, "\\n !  This file was created %t by the program\\n !    %t",
          "\\n !  which accesses some of the routines in the ",
          "VELMORA software release\\n !    %t", c.texts[2], c.texts[0], c.texts[1], status);
  if (failed(status, kName)) return;
  int32_t compiler = 0;
  if (header && !find(unit, "XXCP", compiler, status)) return;
  if (compiler != 0) {
    std::vector<std::string> code(1, blanks(6));
    if (!readStrings(unit, "XXCP", code, 1, 1, 6, status)) return;
    message(outputUnit, " !  [The program which created this file was %t %t.]\\n", "\\x", "\\x",
            "compiled with", code[0], " ", status);
  } else {
    message(outputUnit, " ", "\\x", "\\x", " ", " ", " ", status);
  }
  if (failed(status, kName)) return;
}

}  // namespace vm
