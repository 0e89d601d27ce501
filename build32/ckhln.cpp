// Version-1 header and long-name checks of the 32-bit build's writers.
#include "build32/ckhln.h"

#include <algorithm>
#include <cstdint>

#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/status.h"

namespace vm {

namespace {

constexpr std::string_view kName = "CKHLN";

// Clamps the size to INT32_MAX so the %i field always gets a 32-bit count; an 80-character name
// reports 80.
int32_t lengthOf(std::string_view s) {
  return static_cast<int32_t>(std::min<std::size_t>(s.size(), INT32_MAX));
}

// The first lines of every length report: "exactly N characters,".
bool exactly(std::string_view what, int32_t n, Text status) {
  // The leading "\n" prints a blank line before the message, so every length report starts with an
  // empty line. Returns false, with the CKHLN trace, if the write fails.
  VMTO1("\\n " + std::string(what) + " on Header Array files must have exactly %i%s",
        " characters,", n, status);
  return !failed(status, kName);
}

}  // namespace

void CKHLN(std::string_view HEADER, std::string_view LNIN, Text NDNAME, Text STATUS) {
  // Length is checked before blankness, and trailing blanks count, so "AB " is refused as 3
  // characters.
  if (HEADER.size() != 4) {
    if (!exactly("Headers", 4, STATUS)) return;
    VMTO2("  but, in one call to subroutine '%t', the", "\\n   header '%t' has %i characters.",
          kName, HEADER, lengthOf(HEADER), 0, STATUS);
    if (failed(STATUS, kName)) return;
    fail(STATUS, "E-UNEXPECTED HEADER LENGTH", kName);
    return;
  }
  if (isBlank(HEADER)) {
    VMTO1("  ** ERROR in subroutine '%t'.", kName, 0, STATUS);
    if (failed(STATUS, kName)) return;
    VMTO1("   When called in that subroutine, the variable HEADER%s\\n",
          "    contained only blank characters.", 0, STATUS);
    if (failed(STATUS, kName)) return;
    VMTO("   This is not a valid header.", STATUS);
    if (failed(STATUS, kName)) return;
    fail(STATUS, "E-INVALID HEADER", kName);
    return;
  }
  // Checked only after the header passes, so a blank header with a 69-character buffer reports the
  // header. On every error NDNAME is left unwritten.
  if (NDNAME.size() != kLongName70) {
    if (!exactly("Long names", 70, STATUS)) return;
    VMTO2("  but, in one call to subroutine '%t', the", "\\n   long name NDNAME has %i characters.",
          kName, " ", lengthOf(NDNAME), 0, STATUS);
    if (failed(STATUS, kName)) return;
    fail(STATUS, "E-UNEXPECTED LONG NAME LENGTH", kName);
    return;
  }
  fill(NDNAME, LNIN);
  // The declared length decides, not the content: trailing blanks count.
  if (LNIN.size() <= kLongName70) return;
  VMTO("\\n  \\%\\%WARNING **", STATUS);
  if (failed(STATUS, kName)) return;
  if (!exactly("Long names", 70, STATUS)) return;
  VMTO2("  but, in one call to subroutine '%t', the", "\\n   long name has %i characters.", kName,
        " ", lengthOf(LNIN), 0, STATUS);
  if (failed(STATUS, kName)) return;
  VMTO1(" It has been truncated to:\\n   '%t'.", NDNAME, 0, STATUS);
  if (failed(STATUS, kName)) return;
  VMTO("  ** END OF WARNING **", STATUS);
  if (failed(STATUS, kName)) return;
  // Adds one to the run's warnings count.
  int32_t one = 1;
  VMWRN("in", one);
  // Replaces any earlier warning in STATUS.
  fill(STATUS, "W-Long name truncated");
}

bool checkVersion1Names(std::string_view header, std::string_view& longName, std::string& cut,
                        Text status, std::string_view writer) {
  // Starting from 70 blanks makes CKHLN's NDNAME length check pass. longName ends up viewing
  // `cut`, so `cut` must outlive it.
  cut = blanks(kLongName70);
  CKHLN(header, longName, cut, status);
  if (failed(status, writer)) return false;
  longName = cut;
  return true;
}

}  // namespace vm
