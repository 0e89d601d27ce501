/*
 * Implements the blank-padded text helpers: writing into caller-owned characters, padding and
 * cutting, trimming and comparing with trailing blanks ignored, ASCII case folding and fixed-width
 * numbers.
 */
#include "subs/run/text.h"

#include <algorithm>

namespace vm {

Text Text::sub(std::size_t pos, std::size_t len) const {
  // A start past the end is clamped, so sub(12, 3) of a 10-character text is an empty text at its
  // end.
  if (pos > size_) pos = size_;
  return Text(data_ + pos, std::min(len, size_ - pos));
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

std::string fixed(std::string_view value, std::size_t length) {
  std::string out(length, ' ');
  // At most length characters are copied; the rest of out stays blank.
  value.copy(out.data(), std::min(length, value.size()));
  return out;
}

void fill(Text out, std::string_view value) {
  const std::size_t n = std::min(out.size(), value.size());
  std::copy_n(value.data(), n, out.data());
  std::fill(out.data() + n, out.data() + out.size(), ' ');
}

std::size_t usedLength(std::string_view s) {
  if (s.empty()) return 0;
  const std::size_t last = s.find_last_not_of(' ');
  // An all-blank text counts 1, so usedPart keeps one blank where trimRight keeps none.
  return last == std::string_view::npos ? 1 : last + 1;
}

std::string_view usedPart(std::string_view s) { return s.substr(0, usedLength(s)); }

std::string_view trimRight(std::string_view s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

bool isBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

bool blankEqual(std::string_view a, std::string_view b) {
  // The longer text goes in a: for "ab" and "ab  " the prefix "ab" matches and the rest "  " is
  // blank.
  if (a.size() < b.size()) std::swap(a, b);
  return a.substr(0, b.size()) == b && isBlank(a.substr(b.size()));
}

char toUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool caseBlindEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (toUpperAscii(a[i]) != toUpperAscii(b[i])) return false;
  }
  return true;
}

std::string decimal(long long v) { return std::to_string(v); }

std::string rightAligned(long long v, std::size_t width) {
  std::string digits = decimal(v);
  // -1234567 needs 8 characters, so in width 6 it gives "******".
  if (digits.size() > width) return std::string(width, '*');
  return std::string(width - digits.size(), ' ') + digits;
}

}  // namespace vm
