// Layouts of the program's own lines: free-format, formatted and information lines.
#include "program/lines.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/fpflags.h"
#include "program/stops.h"
#include "subs/run/units.h"

namespace vosk {

namespace {

// Free-format field widths: the whole field, and for a fixed-notation real the
// columns before its trailing blanks.
constexpr int kIntegerColumns = 11;
// A single's fixed-form value is right-aligned in 16-4 = 12 columns and then followed by 4 blanks.
// A double's takes 25-5 = 20 columns plus 5 blanks.
constexpr int kSingleColumns = 16;
constexpr int kSingleDigits = 9;
constexpr int kSingleTrailing = 4;
constexpr int kDoubleColumns = 25;
constexpr int kDoubleDigits = 17;
constexpr int kDoubleTrailing = 5;

// Text as wide as the field or wider comes back whole, never cut.
std::string padLeft(std::string_view s, int width) {
  if (static_cast<int>(s.size()) >= width) return std::string(s);
  return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + std::string(s);
}

// printf-style conversion of one double into a string.
std::string printed(const char* format, int precision, double value) {
  // A %f of a large double can exceed 300 digits before the point, so 400 columns are added to the
  // precision. A negative snprintf result gives an empty string.
  std::vector<char> buffer(static_cast<std::size_t>(precision) + 400);
  const int n = std::snprintf(buffer.data(), buffer.size(), format, precision, value);
  if (n < 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// "NaN", "Infinity", "-Infinity" (or "Inf", "-Inf" when the long form does not fit)
// right-aligned in width columns; asterisks when nothing fits.
std::string nonFinite(double value, int width) {
  // With width 3, "-Infinity" and "-Inf" are both too long, so the field becomes "***", while
  // "Inf" fits exactly.
  std::string shown;
  if (std::isnan(value)) {
    shown = "NaN";
  } else {
    const bool negative = std::signbit(value);
    shown = negative ? "-Infinity" : "Infinity";
    if (static_cast<int>(shown.size()) > width) shown = negative ? "-Inf" : "Inf";
  }
  if (static_cast<int>(shown.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
  return padLeft(shown, width);
}

// A finite real in the free-format layout with `digits` significant digits.
std::string freeReal(double value, int columns, int digits, int trailing, int exponentDigits,
                     double fixedLimit) {
  platform::QuietFloatingPoint quiet;
  if (!std::isfinite(value)) return nonFinite(value, columns);
  const double magnitude = std::fabs(value);
  // The decimal exponent after rounding to the significant digits decides how
  // many decimals a fixed-notation value shows.
  const std::string scientific = printed("%.*e", digits - 1, value);
  const std::size_t e = scientific.find('e');
  const int exponent = std::stoi(scientific.substr(e + 1));
  const bool fixedForm = magnitude == 0.0 || (magnitude >= 0.1 && magnitude < fixedLimit);
  // The exponent comes from the rounded %e text. Requiring exponent < digits sends a value that
  // rounds up to fixedLimit into exponent form, where decimals would otherwise go negative. For
  // single 123.456 the exponent is 2, giving 9-1-2 = 6 decimals: "123.456000".
  if (fixedForm && exponent < digits) {
    const int decimals = magnitude == 0.0 ? digits - 1 : digits - 1 - exponent;
    // The # flag keeps the point when no decimals remain, as for a single with exponent 8.
    const std::string fixed = printed("%#.*f", decimals, value);
    return padLeft(fixed, columns - trailing) + std::string(static_cast<std::size_t>(trailing), ' ');
  }
  // A double of 1e-5 ends in "E-005". A single of 0.05 gives "5.00000000E-02", right-aligned in 16
  // columns.
  std::string mantissa = scientific.substr(0, e);
  std::string exp = std::to_string(exponent < 0 ? -exponent : exponent);
  exp = std::string(exp.size() < static_cast<std::size_t>(exponentDigits)
                        ? static_cast<std::size_t>(exponentDigits) - exp.size()
                        : 0,
                    '0') +
        exp;
  return padLeft(mantissa + "E" + (exponent < 0 ? "-" : "+") + exp, columns);
}

// ---- Formats ----

struct FormatNode {
  // A parsed format is a tree: Group nodes hold their own child lists, and repeat applies to the
  // whole node.
  enum class Kind { Literal, Blanks, Integer, Real, Text, Group };
  Kind kind = Kind::Literal;
  std::string literal;             // Literal
  int repeat = 1;                  // Blanks: count; data descriptors and groups: repeat count
  int width = 0;                   // Integer, Real, Text (0: a text whole)
  int decimals = 0;                // Real
  std::vector<FormatNode> children;  // Group
};

// One cursor runs left to right. list() recurses for each parenthesised group and returns at its
// ')', so nesting follows the parentheses.
class FormatParser {
 public:
  explicit FormatParser(std::string_view format) : s_(format) {}

  // The nodes inside the outer parentheses.
  std::vector<FormatNode> parse() {
    skipBlanks();
    if (peek() == '(') ++i_;
    return list();
  }

 private:
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void skipBlanks() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
  }
  // Returns missing when no digit is present. Digits stop accumulating once the value reaches
  // 100000 but are still consumed, so a long number cannot overflow.
  int number(int missing) {
    skipBlanks();
    if (!std::isdigit(static_cast<unsigned char>(peek()))) return missing;
    int n = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      if (n < 100000) n = n * 10 + (peek() - '0');
      ++i_;
    }
    return n;
  }

  std::vector<FormatNode> list() {
    std::vector<FormatNode> nodes;
    while (i_ < s_.size()) {
      skipBlanks();
      const char c = peek();
      if (c == ')') {
        ++i_;
        break;
      }
      // A '\0' comes from peek past the end, for example when blanks run to the end of the text.
      if (c == ',' || c == '\0') {
        ++i_;
        continue;
      }
      if (c == '\'') {
        FormatNode node;
        node.kind = FormatNode::Kind::Literal;
        ++i_;
        while (i_ < s_.size()) {
          if (s_[i_] == '\'') {
            // A doubled quote stands for one quote.
            if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
              node.literal += '\'';
              i_ += 2;
              continue;
            }
            ++i_;
            break;
          }
          node.literal += s_[i_++];
        }
        nodes.push_back(std::move(node));
        continue;
      }
      const int count = number(1);
      skipBlanks();
      const char d = static_cast<char>(std::toupper(static_cast<unsigned char>(peek())));
      FormatNode node;
      node.repeat = count;
      if (d == '(') {
        ++i_;
        node.kind = FormatNode::Kind::Group;
        node.children = list();
      } else if (d == 'X') {
        ++i_;
        node.kind = FormatNode::Kind::Blanks;
      } else if (d == 'I') {
        ++i_;
        node.kind = FormatNode::Kind::Integer;
        node.width = number(11);
      } else if (d == 'F') {
        ++i_;
        node.kind = FormatNode::Kind::Real;
        node.width = number(15);
        skipBlanks();
        if (peek() == '.') {
          ++i_;
          node.decimals = number(0);
        }
      } else if (d == 'A') {
        ++i_;
        node.kind = FormatNode::Kind::Text;
        node.width = number(0);
      } else {
        // Not a descriptor of the program's formats: passed over.
        ++i_;
        continue;
      }
      nodes.push_back(std::move(node));
    }
    return nodes;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// Carries out a parsed format over the values.
class FormatWriter {
 public:
  explicit FormatWriter(std::span<const LineItem> values) : values_(values) {}

  // Take "(1x,8(A,I3))" with 18 values. The first pass writes eight pairs and leaves next_ at 16.
  // The next line restarts at the group (index 1, skipping the 1x) and writes the ninth pair, then
  // A finds no value.
  std::vector<std::string> run(const std::vector<FormatNode>& nodes) {
    // The reuse point: the last group at the top level, or the whole format.
    std::size_t reuse = 0;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      if (nodes[k].kind == FormatNode::Kind::Group) reuse = k;
    }
    std::size_t start = 0;
    for (;;) {
      const std::size_t before = next_;
      const bool completed = walk(nodes, start);
      // Fewer values than fields: the line ends after the last value.
      if (!completed && lastValueEnd_ != std::string::npos) line_.resize(lastValueEnd_);
      endLine();
      // Stop when the values ran out, or when a whole pass took no value (a
      // format without data descriptors would otherwise never end).
      if (!completed || next_ >= values_.size() || next_ == before) break;
      start = reuse;
    }
    return lines_;
  }

 private:
  // False when a data descriptor found no value left.
  bool walk(const std::vector<FormatNode>& nodes, std::size_t from) {
    for (std::size_t k = from; k < nodes.size(); ++k) {
      const FormatNode& node = nodes[k];
      switch (node.kind) {
        case FormatNode::Kind::Literal:
          put(node.literal);
          break;
        case FormatNode::Kind::Blanks:
          pendingBlanks_ += static_cast<std::size_t>(node.repeat);
          break;
        case FormatNode::Kind::Group:
          // Each repeat runs the children from the start, and a field with no value stops the
          // whole walk.
          for (int r = 0; r < node.repeat; ++r) {
            if (!walk(node.children, 0)) return false;
          }
          break;
        default:
          for (int r = 0; r < node.repeat; ++r) {
            if (next_ >= values_.size()) return false;
            put(field(node, values_[next_++]));
            lastValueEnd_ = line_.size();
          }
          break;
      }
    }
    return true;
  }

  // A value of the wrong kind is not converted: an integer under F, or a real under I, fills the
  // field with asterisks.
  static std::string field(const FormatNode& node, const LineItem& value) {
    const auto stars = [&](int n) { return std::string(static_cast<std::size_t>(n), '*'); };
    switch (node.kind) {
      case FormatNode::Kind::Integer:
        if (value.kind() != LineItem::Kind::Integer) return stars(node.width);
        return vm::rightAligned(value.integer(), static_cast<std::size_t>(node.width));
      case FormatNode::Kind::Real:
        if (value.kind() != LineItem::Kind::Single && value.kind() != LineItem::Kind::Double) {
          return stars(node.width);
        }
        return fixedField(value.real(), node.width, node.decimals);
      case FormatNode::Kind::Text: {
        // A bare A facing a non-text value still writes one asterisk.
        if (value.kind() != LineItem::Kind::Text) return stars(node.width == 0 ? 1 : node.width);
        const std::string_view t = value.text();
        if (node.width == 0) return std::string(t);
        const auto w = static_cast<std::size_t>(node.width);
        // A text wider than Aw is cut to its first w characters. A narrower one is right-aligned,
        // so A5 of "ab" gives three blanks then "ab".
        if (t.size() >= w) return std::string(t.substr(0, w));
        return std::string(w - t.size(), ' ') + std::string(t);
      }
      default:
        return {};
    }
  }

  // Skipped positions become blanks only when something follows them.
  void put(std::string_view s) {
    line_.append(pendingBlanks_, ' ');
    pendingBlanks_ = 0;
    line_ += s;
  }
  // next_ is not reset, so the following line continues with the next unused value.
  void endLine() {
    lines_.push_back(line_);
    line_.clear();
    pendingBlanks_ = 0;
    lastValueEnd_ = std::string::npos;
  }

  std::span<const LineItem> values_;
  std::size_t next_ = 0;
  std::string line_;
  std::size_t pendingBlanks_ = 0;
  std::size_t lastValueEnd_ = std::string::npos;  // end of the line's last value so far
  std::vector<std::string> lines_;
};

}  // namespace

std::string freeInteger(int32_t value) {
  return vm::rightAligned(value, kIntegerColumns);
}

std::string freeSingle(float value) {
  return freeReal(value, kSingleColumns, kSingleDigits, kSingleTrailing, 2, 1e9);
}

std::string freeDouble(double value) {
  return freeReal(value, kDoubleColumns, kDoubleDigits, kDoubleTrailing, 3, 1e17);
}

std::string fixedField(double value, int width, int decimals) {
  platform::QuietFloatingPoint quiet;
  if (width <= 0) return {};
  if (!std::isfinite(value)) return nonFinite(value, width);
  // The magnitude is printed and the sign added separately, so the leading zero can be dropped
  // between them. signbit also gives negative zero a minus.
  std::string digits = printed("%#.*f", decimals, std::fabs(value));
  const std::string sign = std::signbit(value) ? "-" : "";
  // With width 4 and 2 decimals, -0.5 prints as "-0.50" (five columns), drops its zero to "-.50"
  // and fits. -1.50 has no leading zero to drop and becomes "****".
  if (static_cast<int>(sign.size() + digits.size()) > width && digits.size() > 1 &&
      digits[0] == '0' && digits[1] == '.') {
    digits.erase(0, 1);  // the optional zero before the point gives way first
  }
  if (static_cast<int>(sign.size() + digits.size()) > width) {
    return std::string(static_cast<std::size_t>(width), '*');
  }
  return padLeft(sign + digits, width);
}

std::string freeFormatLine(std::span<const LineItem> items) {
  if (items.empty()) return {};
  // The opening blank also separates the first item, which is why the first item adds none.
  std::string line = " ";
  bool first = true;
  bool afterText = false;
  for (const LineItem& item : items) {
    const bool isText = item.kind() == LineItem::Kind::Text;
    // Adjacent text items join with no blank, so "ab" then "cd" reads "abcd". Any other neighbour
    // gets one blank.
    if (!first && !(isText && afterText)) line += ' ';
    switch (item.kind()) {
      case LineItem::Kind::Text:
        line += item.text();
        break;
      case LineItem::Kind::Integer:
        line += freeInteger(item.integer());
        break;
      case LineItem::Kind::Single:
        // The narrowing is exact because a Single item's real holds a float widened to double.
        line += freeSingle(static_cast<float>(item.real()));
        break;
      case LineItem::Kind::Double:
        line += freeDouble(item.real());
        break;
    }
    first = false;
    afterText = isText;
  }
  return line;
}

std::vector<std::string> formattedLines(std::string_view format, std::span<const LineItem> values) {
  const std::vector<FormatNode> nodes = FormatParser(format).parse();
  return FormatWriter(values).run(nodes);
}

void writeProgramLine(std::string_view line) {
  // A nonzero iostat from the standard-output writer is passed to standardStreamFailure with a
  // description of the write.
  if (const int iostat = vm::units().writeLine(vm::kStdoutUnit, line); iostat != 0) {
    standardStreamFailure("write to standard output", iostat);
  }
}

void writeFree(std::span<const LineItem> items) { writeProgramLine(freeFormatLine(items)); }

void writeFree(std::initializer_list<LineItem> items) {
  writeFree(std::span<const LineItem>(items.begin(), items.size()));
}

void writeFormatted(std::string_view format, std::span<const LineItem> values) {
  for (const std::string& line : formattedLines(format, values)) writeProgramLine(line);
}

void writeFormatted(std::string_view format, std::initializer_list<LineItem> values) {
  writeFormatted(format, std::span<const LineItem>(values.begin(), values.size()));
}

// More than eight pairs continue on a new line that restarts at the group, so that line has no
// leading blank.
void writeInformation(std::initializer_list<LineItem> pairs) {
  writeFormatted(kInformationFormat, pairs);
}

}  // namespace vosk
