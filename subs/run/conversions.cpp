// Text measures, case rules and conversions between texts and numbers: the
// common vocabulary of the library for its fixed-length, blank-padded texts.
#include "subs/run/conversions.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/fpflags.h"
#include "subs/run/constants.h"
#include "subs/run/status.h"

namespace vm {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isExponentLetter(char c) { return c == 'D' || c == 'E' || c == 'd' || c == 'e'; }
// Codes 0 to 31 and 127; bytes of 128 and above are ordinary characters.
bool isControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 32 || u == 127;
}

// The longest decimal real VMCHTR reads.
constexpr std::size_t kLocalChLength = 64;

// Reads a decimal real that has passed the syntax checks of VMCHTR (sign, digits,
// one point, one exponent letter with an optional sign). False when it cannot be
// read (an exponent without digits). The text is rebuilt in the form strtof
// reads whatever the exponent letter was ('D' and 'd' included), and read
// straight into single precision, so there is no double rounding. A value
// beyond the single-precision range reads as an infinity of its sign, one too
// small as zero (or a subnormal), as IEEE rounding gives; the conversion's own
// overflow, underflow and inexact flags are dropped so that a mere test of a
// text can never turn a run into an arithmetic failure at its finish.
bool readDecimalReal(std::string_view text, float& value) {
  std::string mantissa;
  std::string exponent;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) mantissa.push_back(text[i++]);
  bool anyDigit = false;
  for (; i < text.size() && !isExponentLetter(text[i]); ++i) {
    anyDigit = anyDigit || isDigit(text[i]);
    mantissa.push_back(text[i]);
  }
  // Digits absent on both sides of the point count as zero, as a real edit does.
  if (!anyDigit) mantissa.push_back('0');
  if (i < text.size()) {
    ++i;  // the exponent letter
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent.push_back(text[i++]);
    if (i == text.size()) return false;
    exponent.append(text.substr(i));
  }
  std::string local = mantissa;
  if (!exponent.empty()) local += "e" + exponent;

  char* end = nullptr;
  float read = 0.0f;
  {
    platform::QuietFloatingPoint quiet;  // out-of-range texts raise no flag
    read = std::strtof(local.c_str(), &end);
  }
  if (end != local.c_str() + local.size()) return false;
  value = read;
  return true;
}

}  // namespace

// The used length: position of the last non-blank character, 1 for an all-blank
// text, 0 only for a text of length 0. Long, mostly blank lines are common
// (answers of 512, log lines of 5120), so the scan runs back from the end.
void TBSLL(std::string_view text, int32_t& length, Text /*status*/) {
  length = static_cast<int32_t>(usedLength(text));
}

// Same declared length and, position by position, the same character or the
// same letter in the other case. Trailing blanks count.
void ICCHEQ(std::string_view a, std::string_view b, int32_t& equal, Text /*status*/) {
  equal = caseBlindEqual(a, b) ? 1 : 0;
}

// As ICCHEQ on the used parts: trailing blanks do not count.
void ICCEQ2(std::string_view a, std::string_view b, int32_t& equal, Text status) {
  int32_t la = 0;
  int32_t lb = 0;
  TBSLL(a, la, status);
  TBSLL(b, lb, status);
  if (la != lb) {
    equal = 0;
    return;
  }
  ICCHEQ(a.substr(0, static_cast<std::size_t>(la)), b.substr(0, static_cast<std::size_t>(lb)),
         equal, status);
  if (failed(status, "ICCEQ2")) return;
}

// Translates the letters of TEXT in place: TYPE "UPPER"/"upper" to capitals,
// "LOWER"/"lower" to small letters. TYPE may carry trailing blanks; mixed case
// is refused.
void TBTRCS(Text text, std::string_view type, Text status) {
  if (text.empty()) return;
  if (type.empty()) {
    fail(status, "E - Empty TYPE", "TBTRCS");
    return;
  }
  bool upper = false;
  if (blankEqual(type, "UPPER") || blankEqual(type, "upper")) {
    upper = true;
  } else if (!(blankEqual(type, "LOWER") || blankEqual(type, "lower"))) {
    fail(status, "E - Invalid TYPE of case translation", "TBTRCS");
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = upper ? toUpperAscii(text[i]) : toLowerAscii(text[i]);
  }
}

// D := C with the case of an ASCII letter swapped; any other character as it is.
void CHCS1(char c, char& d, Text /*status*/) {
  if (c >= 'a' && c <= 'z') {
    d = toUpperAscii(c);
  } else if (c >= 'A' && c <= 'Z') {
    d = toLowerAscii(c);
  } else {
    d = c;
  }
}

// RESULT(i) := TEXT(i) with its case swapped. The caller gives a RESULT at least
// as long as TEXT; positions of RESULT beyond TEXT are left alone, and a shorter
// RESULT takes only the positions it has.
void CHCS(std::string_view text, Text result, Text status) {
  const std::size_t n = std::min(text.size(), result.size());
  for (std::size_t i = 0; i < n; ++i) {
    CHCS1(text[i], result[i], status);
    if (failed(status, "CHCS")) return;
  }
}

// A non-negative integer as decimal digits, left-adjusted and blank-padded in
// CHAR; N := the number of digits. A CHAR too short receives the leading digits
// and the call fails, N still counting every digit.
void VMPITC(int32_t value, Text chr, int32_t& n, Text status) {
  if (value < 0) {
    failInternal(status, "E-Negative integer not allowed here", "VMPITC");
    return;
  }
  const std::string digits = decimal(value);  // at most 10 digits, never blank
  n = static_cast<int32_t>(digits.size());
  fill(chr, digits);
  if (chr.size() < digits.size()) {
    failInternal(status, "E-CHAR not long enough", "VMPITC");
    return;
  }
}

// Any integer as text: a negative value is '-' followed by its magnitude, N
// counting the '-'. The most negative 32-bit value has no magnitude of the same
// type; negating it wraps back to itself, which VMPITC refuses.
void VMAITC(int32_t value, Text chr, int32_t& n, Text status) {
  if (value >= 0) {
    VMPITC(value, chr, n, status);
    if (failed(status, "VMAITC")) return;
    return;
  }
  const auto magnitude = static_cast<int32_t>(0u - static_cast<uint32_t>(value));
  if (!chr.empty()) chr[0] = '-';
  VMPITC(magnitude, chr.sub(1), n, status);
  if (failed(status, "VMAITC")) return;
  n += 1;
}

// The whole text read as decimal digits, from the last character back. Blanks
// are not digits. There is no overflow check: the value wraps as 32-bit
// two's-complement arithmetic does, and callers test the range first.
void VMCHTI(std::string_view text, int32_t& value, Text status) {
  uint32_t sum = 0;
  uint32_t place = 1;
  value = 0;
  for (std::size_t i = text.size(); i-- > 0;) {
    if (!isDigit(text[i])) {
      value = static_cast<int32_t>(sum);
      failInternal(status, "E-Character is not a digit", "VMCHTI");
      return;
    }
    sum += place * static_cast<uint32_t>(text[i] - '0');
    place *= 10u;
  }
  value = static_cast<int32_t>(sum);
}

void VMISDG(char c, int32_t& isdigit) { isdigit = isDigit(c) ? 1 : 0; }

// Is the used part of TEXT a decimal real? An optional sign in position 1, then
// digits, at most one point, at most one exponent letter (D, E, d or e; not
// last, no point after it) with an optional sign directly after it. When it is,
// ISREAL := 1 and VALUE := the number; else both 0.
void VMCHTR(std::string_view text, int32_t& isreal, float& value, Text status) {
  isreal = 0;
  value = 0.0f;
  int32_t length = 0;
  TBSLL(text, length, status);
  const std::string_view used = text.substr(0, static_cast<std::size_t>(length));
  if (used.empty()) return;

  std::size_t start = 0;
  if (used[0] == '+' || used[0] == '-') {
    if (used.size() == 1) return;
    start = 1;
  }
  int points = 0;
  std::size_t exponentAt = std::string_view::npos;
  for (std::size_t i = start; i < used.size(); ++i) {
    const char c = used[i];
    if (isDigit(c)) continue;
    if (c == '.') {
      if (++points > 1 || exponentAt != std::string_view::npos) return;
    } else if (isExponentLetter(c)) {
      if (exponentAt != std::string_view::npos) return;
      exponentAt = i;
    } else if (c == '+' || c == '-') {
      if (exponentAt == std::string_view::npos || i != exponentAt + 1) return;
    } else {
      return;
    }
  }
  if (exponentAt == used.size() - 1) return;

  if (used.size() > kLocalChLength) {
    failInternal(status, "E-LocalCh not long enough", "VMCHTR");
    return;
  }
  float read = 0.0f;
  if (!readDecimalReal(used, read)) {
    failInternal(status, "E-Conversion error", "VMCHTR");
    return;
  }
  isreal = 1;
  value = read;
}

// Tests and reads a non-negative integer no larger than the largest 32-bit
// value. A refusal is a result, not an error: ALLDIGITS or TOOLARGE tells which,
// and REASON says why in words; VALUE is -1 unless the digits were read.
void VMCTIP2(std::string_view text, int32_t& alldigits, int32_t& toolarge, Text reason,
             int32_t& value, Text status) {
  toolarge = 0;
  value = -1;
  fill(reason, "");
  int32_t length = 0;
  TBSLL(text, length, status);
  const std::string_view used = text.substr(0, static_cast<std::size_t>(length));
  for (const char c : used) {
    if (!isDigit(c)) {
      alldigits = 0;
      fill(reason, std::string("found ") + c + " which is not a digit");
      return;
    }
  }
  alldigits = 1;

  std::string maxInt(20, ' ');
  int32_t maxLength = 0;
  VMBNFC("max int", maxInt, maxLength, status);
  if (failed(status, "VMCTIP2")) return;
  const std::string_view maxText = std::string_view(maxInt).substr(0, static_cast<std::size_t>(maxLength));

  if (used.size() >= maxText.size()) {
    int32_t isreal = 0;
    float maxReal = 0.0f;
    VMCHTR(maxText, isreal, maxReal, status);
    if (failed(status, "VMCTIP2")) return;
    if (isreal == 0) {
      failInternal(status, "E-Error converting MaxInt to real", "VMCTIP2");
      return;
    }
    // Leading zeros change nothing in the value; dropping them keeps any number
    // of them within what the real reader takes. Significant digits beyond that
    // are far past the largest integer.
    const std::size_t firstSignificant = std::min(used.find_first_not_of('0'), used.size() - 1);
    const std::string_view significant = used.substr(firstSignificant);
    if (significant.size() > kLocalChLength) {
      toolarge = 1;
    } else {
      float real = 0.0f;
      VMCHTR(significant, isreal, real, status);
      if (failed(status, "VMCTIP2")) return;
      if (isreal == 0 || real > maxReal) toolarge = 1;
    }
  }
  if (toolarge == 0) {
    // Values a little past the largest integer read as the same real; their
    // digits wrap to a negative integer, which tells them apart.
    VMCHTI(used, value, status);
    if (failed(status, "VMCTIP2")) return;
    if (value < 0) toolarge = 1;
  }
  if (toolarge != 0) fill(reason, "largest integer allowed is " + std::string(maxText));
}

// OK := 1 with VALUE when TEXT is a non-negative integer within range; else
// OK := 0 and VALUE := -1.
void VMCTIP(std::string_view text, int32_t& ok, int32_t& value, Text status) {
  int32_t alldigits = 0;
  int32_t toolarge = 0;
  std::string reason(80, ' ');
  VMCTIP2(text, alldigits, toolarge, reason, value, status);
  if (failed(status, "VMCTIP")) return;
  ok = (alldigits == 1 && toolarge == 0) ? 1 : 0;
  if (ok == 0) value = -1;
}

// Scans TEXT for control characters. A character of BLANKSET becomes a blank;
// otherwise a control character not in KEEPSET becomes the first character of
// REPLACEMENT and is counted, FOUND and FIRSTPOSITION marking the first one.
// The sets are taken at their whole declared lengths. With COPYWANTED the
// result goes to OUTSTR, which must be at least as long as TEXT.
void VMRMCC2(std::string_view text, std::string_view blankSet, std::string_view keepSet,
             std::string_view replacement, int32_t copyWanted, Text outstr, int32_t& found,
             int32_t& firstPosition, int32_t& count, Text status) {
  found = 0;
  firstPosition = 0;
  count = 0;
  if (copyWanted != 0) {
    fill(outstr, "");
    if (outstr.size() < text.size()) {
      failInternal(status, "E-OUTSTR not long enough", "VMRMCC2");
      return;
    }
  }
  const char substitute = replacement.empty() ? ' ' : replacement[0];
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (blankSet.find(c) != std::string_view::npos) {
      c = ' ';
    } else if (isControl(c) && keepSet.find(c) == std::string_view::npos) {
      c = substitute;
      ++count;
      if (found == 0) {
        found = 1;
        firstPosition = static_cast<int32_t>(i + 1);
      }
    }
    if (copyWanted != 0) outstr[i] = c;
  }
}

// VMRMCC2 replacing with a blank, always into OUTSTR, without the count.
void VMRMCC(std::string_view text, std::string_view blankSet, std::string_view keepSet,
            Text outstr, int32_t& found, int32_t& firstPosition, Text status) {
  int32_t count = 0;
  VMRMCC2(text, blankSet, keepSet, " ", 1, outstr, found, firstPosition, count, status);
  if (failed(status, "VMRMCC")) return;
}

// Within the used part of TEXT, every INCHAR becomes OUTCHAR.
void VMRCST(Text text, std::string_view inChar, std::string_view outChar, Text status) {
  if (inChar.size() != 1 || outChar.size() != 1) {
    fail(status, "E-Expect InChar and OutChar to be single characters", "VMRCST");
    return;
  }
  int32_t length = 0;
  TBSLL(text, length, status);
  for (int32_t i = 0; i < length; ++i) {
    if (text[static_cast<std::size_t>(i)] == inChar[0]) text[static_cast<std::size_t>(i)] = outChar[0];
  }
}

// POSITION := where the last occurrence of SUB (all its declared characters,
// blanks included) starts in TEXT, FOUND := 1; both 0 when there is none. An
// empty SUB is not searched for.
void VMFPLC(std::string_view text, std::string_view sub, int32_t& found, int32_t& position,
            Text /*status*/) {
  found = 0;
  position = 0;
  if (sub.empty()) return;
  const std::size_t at = text.rfind(sub);
  if (at == std::string_view::npos) return;
  found = 1;
  position = static_cast<int32_t>(at + 1);
}

}  // namespace vm
