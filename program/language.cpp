/*
 * Prepares and checks command lines. SPREP cleans a raw line in place. PARSLN splits the cleaned
 * line into words, integer values and 'N' or 'S' letters, using readIntegerField for each word. It
 * also blanks the line, so callers read WORDS, IVALS and TYPES afterwards. BADARG then compares
 * those letters with a command's pattern and leaves its reason in a status text.
 */
#include "program/language.h"

#include <algorithm>

#include "subs/run/status.h"

namespace vosk {

namespace {

// Only the first eight characters of a word decide whether it is an integer.
constexpr std::size_t kIntegerFieldWidth = 8;

}  // namespace

// The steps run in this order: comment, then non-printing bytes, then the shift. Blanking the
// comment first keeps text after "!" from being shifted in. For "   copy    ! x" the first
// non-blank is at 3, so the text moves left by three and the last three columns are blanked.
void SPREP(vm::Text line) {
  const std::size_t n = line.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (line[i] == '!') {
      std::fill(line.data() + i, line.data() + n, ' ');
      break;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto code = static_cast<unsigned char>(line[i]);
    if (code < 32 || code > 126) line[i] = ' ';
  }
  std::size_t first = 0;
  while (first < n && line[first] == ' ') ++first;
  if (first == 0 || first == n) return;
  std::copy(line.data() + first, line.data() + n, line.data());
  std::fill(line.data() + (n - first), line.data() + n, ' ');
}

// Blanks are skipped anywhere, and a sign is accepted once and only before any digit. So "1-2"
// fails while "-" alone succeeds with 0. Characters past the eighth are never examined, so
// "12345678x" reads as 12345678.
bool readIntegerField(std::string_view field, int32_t& value) {
  const std::string_view eight = field.substr(0, std::min(field.size(), kIntegerFieldWidth));
  bool negative = false;
  bool signSeen = false;
  bool digitSeen = false;
  int32_t v = 0;  // at most eight digits: no overflow
  for (const char c : eight) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !signSeen && !digitSeen) {
      signSeen = true;
      negative = c == '-';
    } else if (c >= '0' && c <= '9') {
      digitSeen = true;
      v = v * 10 + (c - '0');
    } else {
      return false;
    }
  }
  value = negative ? -v : v;
  return true;
}

void PARSLN(vm::Text line, std::span<std::string> WORDS, std::span<int32_t> IVALS, vm::Text TYPES,
            int32_t mxword, int32_t& nint, int32_t& nstr, int32_t& nwords) {
  nint = 0;
  nstr = 0;
  nwords = 0;
  vm::fill(TYPES, "");
  // Words are stored only up to the smallest of mxword, WORDS and IVALS, and a negative mxword
  // stores none. Counting and typing carry on past that limit.
  const auto kept = static_cast<std::size_t>(
      std::clamp<int64_t>(mxword, 0, static_cast<int64_t>(std::min(WORDS.size(), IVALS.size()))));
  if (kept > 0) {
    WORDS[0] = std::string(WORDS[0].size(), ' ');
    IVALS[0] = 0;
  }
  // The words are read from this copy, because the line itself is blanked next.
  const std::string text(line.view());
  vm::fill(line, "");
  std::size_t pos = 0;
  for (;;) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) break;
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view word = std::string_view(text).substr(pos, end - pos);
    pos = end;
    const auto index = static_cast<std::size_t>(nwords);
    ++nwords;
    int32_t value = 0;
    const bool integer = readIntegerField(word, value);
    if (integer) {
      ++nint;
    } else {
      ++nstr;
      value = 0;
    }
    if (index < kept) {
      vm::fill(WORDS[index], word);
      IVALS[index] = value;
    }
    if (index < TYPES.size()) TYPES[index] = integer ? 'N' : 'S';
  }
}

bool BADARG(vm::Text status, std::string_view TYPES, std::string_view pattern) {
  // The status is set before each check, so an early return leaves the message of the failing
  // check. For "SSSN" against "SSNN" the counts match and all letters are valid, but position 2
  // wants 'N' and holds 'S'.
  const std::size_t n = vm::trimRight(TYPES).size();
  vm::fill(status, "E-Command has wrong number of arguments");
  if (n != pattern.size()) return true;
  vm::fill(status, "E-Programming Error found by BADARG");
  for (std::size_t i = 0; i < n; ++i) {
    if (TYPES[i] != 'N' && TYPES[i] != 'S') return true;
  }
  vm::fill(status, "E- Non-integer argument where integer required");
  for (std::size_t i = 0; i < n; ++i) {
    if (pattern[i] == 'N' && TYPES[i] == 'S') return true;
  }
  vm::fill(status, "");
  return false;
}

int32_t ACTLEN(std::string_view text) {
  const std::size_t n = vm::trimRight(text).size();
  return n == 0 ? 1 : static_cast<int32_t>(n);
}

void UPCASE(vm::Text text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
}

void SWPINT(int32_t& a, int32_t& b) { std::swap(a, b); }

float MYDIV(float dividend, float divisor, float fallback) {
  // An equality test: a not-a-number divisor raises no flag here and divides.
  if (divisor == 0.0f) return fallback;
  return dividend / divisor;
}

void SETDIM(std::span<int32_t, 7> list, int32_t d1, int32_t d2, int32_t d3, int32_t d4,
            int32_t d5, int32_t d6, int32_t d7) {
  list[0] = d1;
  list[1] = d2;
  list[2] = d3;
  list[3] = d4;
  list[4] = d5;
  list[5] = d6;
  list[6] = d7;
}

}  // namespace vosk
