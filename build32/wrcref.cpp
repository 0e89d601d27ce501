// Creation information written in the four forms of file.
#include "build32/wrcref.h"

#include <array>
#include <string>

#include "subs/harray/strings.h"
#include "subs/run/constants.h"
#include "subs/run/dates.h"
#include "subs/run/errors.h"
#include "subs/run/formatter.h"
#include "subs/run/iofail.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// The origin name that every trace and internal-error report of this file carries.
constexpr std::string_view kName = "WRCREF";
constexpr std::size_t kTextLength = 70;
constexpr std::string_view kCreationName = "CREATION INFORMATION";
// The long name of XXCP: 57 characters, blank-padded to 70.
constexpr std::string_view kCompilerArrayName =
    "Compiler used to make the program which created this file";
static_assert(kCompilerArrayName.size() == 57);

// Reports a non-zero iostat as a write failure on UNIT, adds this routine's trace, and returns
// true so the caller writes nothing more.
bool writeFailed(int iostat, int32_t unit, Text status) {
  if (iostat == 0) return false;
  VMWERR(unit, iostat, status);
  PERETM(kName, status);
  return true;
}

// XXCR takes two texts starting at the first (program and release), and XXCD one starting at the
// third (time and date), each padded to 70 characters. XXCP holds a 6-character compiler text
// filled in by VMCCMP. Any failure stops before the next array.
void headerArrays(int32_t unit, const std::array<std::string, 3>& texts, Text status) {
  const std::string creationName = fixed(kCreationName, kTextLength);
  PUTCV(unit, "XXCR", texts, 3, 1, 2, static_cast<int32_t>(kTextLength), creationName, status);
  if (failed(status, kName)) return;
  PUTCV(unit, "XXCD", texts, 3, 3, 1, static_cast<int32_t>(kTextLength), creationName, status);
  if (failed(status, kName)) return;
  std::array<std::string, 1> compiler = {blanks(6)};
  VMCCMP(compiler[0], status);
  if (failed(status, kName)) return;
  PUTCV(unit, "XXCP", compiler, 1, 1, 1, 6, fixed(kCompilerArrayName, kTextLength), status);
  if (failed(status, kName)) return;
}

// Writes only "CREI", the program text and the release text; the time and date are left out. It
// stops at the first failed line.
void formattedLines(int32_t unit, const std::array<std::string, 3>& texts, Text status) {
  for (const std::string_view line : {std::string_view("CREI"), std::string_view(texts[0]),
                                      std::string_view(texts[1])}) {
    if (writeFailed(units().writeLine(unit, line), unit, status)) return;
  }
}

void unformattedRecords(int32_t unit, const std::array<std::string, 3>& texts, Text status) {
  if (writeFailed(units().writeRecord(unit, "CREI", 4), unit, status)) return;
  // Four blanks followed by three 70-character texts make a record of 214 bytes.
  const std::string second = "    " + texts[0] + texts[1] + texts[2];
  writeFailed(units().writeRecord(unit, second.data(), second.size()), unit, status);
}

}  // namespace

// FILETYPE is checked before anything is written, so an unknown type leaves the file untouched and
// raises an internal error.
void WRCREF(int32_t UNIT, std::string_view PROGRAM, std::string_view FILETYPE, Text STATUS) {
  enum class Form { Header, Formatted, Unformatted, Print };
  Form form;
  if (caseBlindEqual(FILETYPE, "header")) {
    form = Form::Header;
  } else if (caseBlindEqual(FILETYPE, "formatted")) {
    form = Form::Formatted;
  } else if (caseBlindEqual(FILETYPE, "unformatted")) {
    form = Form::Unformatted;
  } else if (caseBlindEqual(FILETYPE, "print")) {
    form = Form::Print;
  } else {
    failInternal(STATUS, "E-UNEXPECTED FILE TYPE", kName);
    return;
  }
  // Program text, library release text, time and date.
  std::array<std::string, 3> texts = {fixed(PROGRAM, kTextLength), blanks(kTextLength),
                                      blanks(kTextLength)};
  // Both texts are filled in before the switch, so each form, including formatted, which leaves
  // the time out, fails the same way here.
  RELINF(texts[1], STATUS);
  if (failed(STATUS, kName)) return;
  VMTDC(texts[2], STATUS);
  if (failed(STATUS, kName)) return;

  switch (form) {
    case Form::Header:
      headerArrays(UNIT, texts, STATUS);
      return;
    case Form::Formatted:
      formattedLines(UNIT, texts, STATUS);
      return;
    case Form::Unformatted:
      unformattedRecords(UNIT, texts, STATUS);
      return;
    case Form::Print:
      // The three %t fields take the time-and-date, program and release texts in that order.
      VMTOG('f', UNIT, "\\n ! This file was created %t by the program",
            "\\n !  %t\\n ! which accesses some of the routines in",
            " the VELMORA software release\\n !  %t\\n", texts[2], texts[0], texts[1], 0, 0, 0.0f,
            0.0f, STATUS);
      if (failed(STATUS, kName)) return;
      return;
  }
}

}  // namespace vm
