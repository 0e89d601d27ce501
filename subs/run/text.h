// Fixed-length, blank-padded texts.
//
// Every text of the library has a declared length that callers can observe (a
// message cut to the status length, %s versus %t, checks on an argument's
// length). An owned text is a std::string whose size is its declared length;
// an input text is a std::string_view (its size is the declared length); an
// output text is a Text: a mutable view over the caller's characters, so that a
// substring of a larger text can be written in place. Texts are bytes: nothing
// relies on NUL termination, and bytes above 127 are ordinary characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vm {

class Text {
 public:
  Text(char* data, std::size_t size) : data_(data), size_(size) {}
  Text(std::string& s) : data_(s.data()), size_(s.size()) {}  // NOLINT: implicit on purpose

  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Zero-based access.
  char& operator[](std::size_t i) const { return data_[i]; }
  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT: implicit on purpose
  std::string str() const { return std::string(data_, size_); }
  // The characters from zero-based position pos, at most len of them.
  Text sub(std::size_t pos, std::size_t len = std::string::npos) const;

 private:
  char* data_;
  std::size_t size_;
};

// A text of n blanks.
std::string blanks(std::size_t n);
// value left-justified in a text of the given length: blank-padded or cut.
std::string fixed(std::string_view value, std::size_t length);
// Writes value into out left-justified, blank-padded or cut to out's length.
void fill(Text out, std::string_view value);
// Position of the last non-blank character; 1 for an all-blank text, 0 only for
// a text of length 0.
std::size_t usedLength(std::string_view s);
// The first usedLength(s) characters.
std::string_view usedPart(std::string_view s);
// The text without its trailing blanks (empty for an all-blank text).
std::string_view trimRight(std::string_view s);
bool isBlank(std::string_view s);
// Equal after the shorter one is extended with blanks.
bool blankEqual(std::string_view a, std::string_view b);
// Same length and, position by position, equal apart from the case of ASCII letters.
bool caseBlindEqual(std::string_view a, std::string_view b);
char toUpperAscii(char c);
char toLowerAscii(char c);
// Decimal digits of v (with '-' when negative), no blanks.
std::string decimal(long long v);
// v right-aligned in width columns; asterisks when it does not fit, as a
// fixed-width integer edit descriptor gives.
std::string rightAligned(long long v, std::size_t width);

}  // namespace vm
