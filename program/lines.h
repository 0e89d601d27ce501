// The program's own lines on standard output.
//
// These lines go to standard output only, never to the log, through the one
// standard-output writer of the unit table (unit 6), so they keep their order
// with the library's lines. Three layouts:
//
// Free-format lines (writeFree), built from a list of items:
//   - the line begins with one blank;
//   - a text item is written whole, trailing blanks included, directly after the
//     first blank or after a preceding text item;
//   - every other item, and a text item that follows a non-text item, is preceded
//     by one blank (the line's first blank serves when the item comes first);
//   - a 4-byte integer is right-aligned in 11 columns;
//   - a single real takes 16 columns with 9 significant digits, a double real 25
//     columns with 17: fixed notation followed by 4 (single) or 5 (double) blanks
//     when the value is 0 or 0.1 <= |value| < 1e9 (single) or 1e17 (double),
//     otherwise exponent notation d.dddE+dd (single) or d.dddE+ddd (double);
//   - a list with no items writes an empty line.
//
// Formatted lines (writeFormatted), laid out by a format such as
// "(1x,'Row',I5,'  Col',I5,' Value',F14.4)": nX is n blanks, a quoted piece is
// written unchanged, In an integer right-aligned in n columns, Fw.d a real with
// d decimals right-aligned in w columns, A a text whole and Aw a text in w
// columns; a count repeats a descriptor or a parenthesised group. A value too
// wide for its field fills the field with asterisks. With fewer values than the
// format has fields, the line ends after the last value (with no values at all,
// after the pieces before the first field); with more values than the format has
// fields, a new line starts at the last top-level group (or the whole format
// when there is none), as a format is reused.
//
// Information lines (writeInformation): the format "(1x,8(A,I3))", up to eight
// pairs of a text and an integer.
//
// Not-a-number and the infinities print as "NaN", "Infinity" and "-Infinity",
// right-aligned in their fields ("Inf" and "-Inf" in fields too narrow for the
// long forms; asterisks in fields too narrow for those). Formatting never leaves
// a floating-point exception flag raised.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "subs/run/text.h"

namespace vosk {

// One item of a line: a text, a 4-byte integer, a single or a double real.
// Wider integers are not accepted on purpose: a value must be narrowed where it
// is known to fit.
class LineItem {
 public:
  enum class Kind { Text, Integer, Single, Double };

  LineItem(const char* text) : kind_(Kind::Text), text_(text) {}          // NOLINT
  LineItem(std::string_view text) : kind_(Kind::Text), text_(text) {}     // NOLINT
  LineItem(const std::string& text) : kind_(Kind::Text), text_(text) {}   // NOLINT
  LineItem(vm::Text text) : kind_(Kind::Text), text_(text.view()) {}      // NOLINT
  LineItem(int32_t value) : kind_(Kind::Integer), integer_(value) {}     // NOLINT
  LineItem(float value) : kind_(Kind::Single), real_(value) {}           // NOLINT
  LineItem(double value) : kind_(Kind::Double), real_(value) {}          // NOLINT

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  int32_t integer() const { return integer_; }
  // The real value (a single real converted exactly).
  double real() const { return real_; }

 private:
  Kind kind_;
  std::string_view text_;
  int32_t integer_ = 0;
  double real_ = 0.0;
};

// The information-line format.
inline constexpr std::string_view kInformationFormat = "(1x,8(A,I3))";

// The text of a free-format line.
std::string freeFormatLine(std::span<const LineItem> items);
// The lines a format gives for the values (one line unless the format is reused).
std::vector<std::string> formattedLines(std::string_view format, std::span<const LineItem> values);

// A 4-byte integer, a single and a double real as a free-format line lays them
// out (11, 16 and 25 columns).
std::string freeInteger(int32_t value);
std::string freeSingle(float value);
std::string freeDouble(double value);
// A real in an Fw.d field; asterisks when it does not fit.
std::string fixedField(double value, int width, int decimals);

void writeFree(std::initializer_list<LineItem> items);
void writeFree(std::span<const LineItem> items);
void writeFormatted(std::string_view format, std::initializer_list<LineItem> values);
void writeFormatted(std::string_view format, std::span<const LineItem> values);
// An information line of text and integer pairs.
void writeInformation(std::initializer_list<LineItem> pairs);
// One line as it stands. A failed write of standard output ends the process.
void writeProgramLine(std::string_view line);

}  // namespace vosk
