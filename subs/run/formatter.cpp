// The message formatter VMTOG.
//
// A message is up to three format pieces read one after the other. Literal
// runs, escapes (\x \n \f \b \t \\ \%) and codes (%s %t %i %r) become tokens,
// which are placed whole on the current line and wrapped to the width of the
// destination; a token longer than a line is cut near a blank. Comment lines
// (beginning "!" or " !") stay comments across wraps. Finished lines go to
// VMTOW one by one.
#include "subs/run/formatter.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>

#include "modules/runstate.h"
#include "subs/run/constants.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/finish.h"
#include "subs/run/linewriters.h"
#include "subs/run/status.h"

namespace vm {

namespace {

// Usable width on the terminal: 80 less the leading blank of mode 'x'.
constexpr int32_t kTerminalWidth = 79;

bool isCommentLine(std::string_view line) {
  return (!line.empty() && line[0] == '!') ||
         (line.size() >= 2 && line[0] == ' ' && line[1] == '!');
}

// Fixed notation of the significant digits d, whose first digit stands for
// 10^exponent, for -1 <= exponent < d.size(): "1.5000000", "0.10000000",
// "12345678.".
std::string fixedNotation(const std::string& d, int exponent) {
  if (exponent < 0) return "0." + d;
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  return d.substr(0, whole) + "." + d.substr(whole);
}

// The significant digits and the decimal exponent of the first digit of a
// scientific text such as "1.4375812e-05". False when the text is not of that
// shape.
bool scientificParts(std::string_view text, std::string& digits, int& exponent) {
  const std::size_t e = text.find('e');
  if (e == std::string_view::npos || e + 1 >= text.size()) return false;
  digits.clear();
  for (const char c : text.substr(0, e)) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  const char* from = text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0);
  return !digits.empty() && std::from_chars(from, text.data() + text.size(), exponent).ec == std::errc();
}

// The text of a real for %r, as a G15.8 edit gives it, stripped of blanks:
// 8 significant digits in fixed notation for magnitudes from 0.1 to below
// 10^8 (after rounding to 8 digits), zero as 0.0000000, anything else as
// d.ddddddddE+xx, whose 9th digit is always 0.
//
// The 8 digits: for a normal value whose shortest decimal text that reads back
// as the same single-precision value has at most 8 significant digits, those
// digits padded with zeros, so 1.0E-5 shows as 1.00000000E-05 and not with the
// binary value's stray digits. Any other value (a shortest text of 9 digits, a
// denormal value, whose shortest text says too little of it) is its stored
// value rounded once to 8 significant digits.
//
// The conversion works on the bits and on integers only: it raises none of the
// floating-point flags (overflow, division by zero, invalid) that the finish
// of a run reports. NaN prints as "NaN", infinities as "Infinity" and
// "-Infinity", as a Fortran run time writes them. Returns false when the
// conversion fails.
bool formatReal(float value, std::string& out) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const uint32_t exponentBits = (bits >> 23) & 0xffu;
  const uint32_t fraction = bits & 0x7fffffu;
  if (exponentBits == 0xffu) {
    if (fraction != 0) {
      out = "NaN";
    } else {
      out = negative ? "-Infinity" : "Infinity";
    }
    return true;
  }
  if (exponentBits == 0 && fraction == 0) {  // either zero
    out = "0.0000000";
    return true;
  }
  // The magnitude, finite and non-zero.
  const float magnitude = std::bit_cast<float>(bits & 0x7fffffffu);
  char buffer[48];
  std::string digits;
  int exponent = 0;
  // Shortest first; 7 digits after the point give the stored value rounded to 8.
  const auto convert = [&](bool rounded) {
    const std::to_chars_result r =
        rounded ? std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 7)
                : std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    return r.ec == std::errc() &&
           scientificParts(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)), digits, exponent);
  };
  if (!convert(false)) return false;
  if (exponentBits == 0 || digits.size() > 8) {
    if (!convert(true) || digits.size() != 8) return false;
  }
  std::string eight = digits;
  eight.resize(8, '0');
  const std::string sign = negative ? "-" : "";
  if (exponent >= -1 && exponent <= 7) {
    out = sign + fixedNotation(eight, exponent);
    return true;
  }
  // Exponent notation: one digit before the point and 8 after it.
  const int absExponent = exponent < 0 ? -exponent : exponent;
  out = sign + eight.substr(0, 1) + "." + eight.substr(1) + "0E" + (exponent < 0 ? "-" : "+") +
        static_cast<char>('0' + absExponent / 10) + static_cast<char>('0' + absExponent % 10);
  return true;
}

// The arguments of one formatter call and the state of one pass over them.
class MessagePass {
 public:
  struct Args {
    std::string_view pieces[3];
    std::string_view strings[3];
    int32_t integers[2];
    float reals[2];
  };

  // Lines of this pass go to VMTOW with act and unit, mode `space`, width `width`.
  MessagePass(const Args& args, char act, int32_t unit, char space, int32_t width, Text status)
      : args_(args),
        act_(act),
        unit_(unit),
        space_(space),
        width_(static_cast<std::size_t>(width)),
        status_(status) {}

  // Builds and writes the whole message. False when the status holds an error
  // (already reported).
  bool run() {
    for (const std::string_view piece : args_.pieces) {
      if (!scan(piece)) return false;
    }
    if (!line_.empty()) {
      // The last line of a comment takes the comment prefix, even past the width.
      if (comment_ && !isCommentLine(line_)) line_.insert(0, " !");
      return write(line_);
    }
    if (newLine_ || emptyMessage_) return write(" ");
    return true;
  }

  // A format error found before anything was built (the destination's width).
  void formatError(std::string_view message) {
    fill(status_, message);
    writePartialLine();
    VMPGER(0, status_);
    PERETM("VMTOG", status_);
  }

 private:
  bool scan(std::string_view piece) {
    const std::size_t p = piece.size();
    if (p == 0) return error("E - Error in format message");
    std::size_t o = 0;
    while (o < p) {
      const char c = piece[o];
      if (c == '\\') {
        if (o + 1 >= p) return error("E Missing escape character");
        if (!escape(piece[o + 1])) return false;
        o += 2;
      } else if (c == '%') {
        if (o + 1 >= p) return error("E Missing percent character");
        if (!code(piece[o + 1])) return false;
        o += 2;
      } else {
        std::size_t next = piece.find_first_of("\\%", o);
        if (next == std::string_view::npos) next = p;
        if (!place(piece.substr(o, next - o))) return false;
        o = next;
      }
    }
    return true;
  }

  bool escape(char e) {
    switch (e) {
      case 'x':
        return true;
      case 'n':
        emptyMessage_ = false;
        if (!line_.empty()) {
          if (!write(line_)) return false;
          comment_ = isCommentLine(line_);
        } else {
          if (!write(" ")) return false;
          comment_ = false;
        }
        line_.clear();
        mark_ = 0;
        newLine_ = true;
        return true;
      case 'f': {
        emptyMessage_ = false;
        int32_t ff = 0;
        VMBNF1("ff", ff, status_);
        if (isError(status_)) return calleeFailed();
        if (!line_.empty()) {
          if (!write(line_)) return false;
          line_.clear();
          mark_ = 0;
        }
        if (!write(std::string(1, static_cast<char>(ff)), 'a')) return false;
        newLine_ = false;
        return true;
      }
      case 'b':
        mark_ = line_.size();
        return true;
      case 't': {
        emptyMessage_ = false;
        int32_t tab = 0;
        VMBNF1("tab", tab, status_);
        if (isError(status_)) return calleeFailed();
        return place(std::string(1, static_cast<char>(tab)));
      }
      case '\\':
        emptyMessage_ = false;
        return place("\\");
      case '%':
        emptyMessage_ = false;
        return place("%");
      default:
        return error("E Error in escape character");
    }
  }

  bool code(char c) {
    switch (c) {
      case 'i': {
        if (nextInteger_ >= 2) return error("E - Too many integer strings");
        std::string text(12, ' ');
        int32_t n = 0;
        VMAITC(args_.integers[nextInteger_++], text, n, status_);
        if (isError(status_)) return calleeFailed();
        return place(std::string_view(text).substr(0, static_cast<std::size_t>(n)));
      }
      case 'r': {
        if (nextReal_ >= 2) return error("E - Too many real strings");
        std::string text;
        if (!formatReal(args_.reals[nextReal_++], text)) {
          fill(status_, "E-Error during Internal Write in VMTOG");
          PERETM("VMTOG", status_);
          return false;
        }
        if (text.empty()) return error("E - Real string all blank");
        return place(text);
      }
      case 's':
      case 't': {
        if (nextString_ >= 3) return error("E -Too many character strings");
        std::string_view s = args_.strings[nextString_++];
        if (c == 't') {
          int32_t n = 0;
          TBSLL(s, n, status_);
          if (isError(status_)) return calleeFailed();
          s = s.substr(0, static_cast<std::size_t>(n));
        }
        return place(s);
      }
      default:
        return error("E - Error in percent character");
    }
  }

  // The wrap rule: a token goes whole onto the current line when it fits;
  // otherwise the line is broken at the mark or written, and a token longer
  // than a line is cut.
  bool place(std::string_view token) {
    newLine_ = false;
    const std::size_t r = token.size();
    if (line_.size() + r <= width_) {
      line_.append(token);
      return true;
    }
    bool wroteComment = false;  // the line just written is a comment line
    if (mark_ > 0) {
      if (!write(std::string_view(line_).substr(0, mark_))) return false;
      wroteComment = isCommentLine(std::string_view(line_).substr(0, mark_));
      comment_ = wroteComment;
      std::string rest = line_.substr(mark_);
      if (wroteComment && !rest.empty()) rest.insert(0, " !");
      line_ = std::move(rest);
      if (line_.size() + r <= width_) {
        line_.append(token);
        mark_ = 0;
        return true;
      }
    }
    if (!line_.empty()) {
      if (!write(line_)) return false;
      wroteComment = isCommentLine(line_);
      line_.clear();
    }
    mark_ = 0;
    if (wroteComment && r < width_) {
      line_ = "!";
      line_.append(token);
      comment_ = true;
      return true;
    }
    if (!wroteComment && r <= width_) {
      line_ = std::string(token);
      comment_ = false;
      return true;
    }
    return cut(std::string(token), wroteComment);
  }

  // Cuts a token longer than a line into chunks, each ending at the last blank
  // among its columns W/2 to W (or at column W), continuing a comment with '!'.
  // Positions below are one-based, as the chunk columns are counted.
  //
  // The '!' of a continued comment takes the chunk's first column, so such a
  // chunk must end at its second column or later: a chunk of the '!' alone
  // would take none of the text and the cut would never end (a blank in the
  // first column, or a width of 1, where the chunk takes two columns).
  bool cut(std::string token, bool comment) {
    const std::size_t w = width_;
    const std::size_t h = w / 2;
    std::size_t s = 1;
    for (;;) {
      std::size_t e = std::min(s + w - 1, token.size());
      const std::size_t low = std::max(s + (comment ? 1 : 0), s + h - 1);
      for (std::size_t p = e; p >= low; --p) {
        if (token[p - 1] == ' ') {
          e = p;
          break;
        }
        if (p == low) break;
      }
      if (comment) e = std::max(e, s + 1);
      // The '!' takes the chunk's first column; the chunk end stays put.
      if (comment) token.insert(s - 1, 1, '!');
      line_ = token.substr(s - 1, e - s + 1);
      if (!write(line_)) return false;
      const bool chunkIsComment = isCommentLine(line_);
      std::string rest = token.substr(e);
      if (chunkIsComment) {
        if (rest.size() < w) {
          line_ = "!" + rest;
          comment_ = true;
          return true;
        }
        comment = true;
      } else {
        if (rest.size() <= w) {
          line_ = std::move(rest);
          comment_ = false;
          return true;
        }
        comment = false;
      }
      s = e + 1;
    }
  }

  // One finished line to the destination of this pass.
  bool write(std::string_view text, char space = 0) {
    VMTOW(act_, unit_, space != 0 ? space : space_, text, status_);
    if (isError(status_)) return calleeFailed();
    return true;
  }

  // What has been built so far is not lost: it goes out raw.
  void writePartialLine() {
    if (!line_.empty()) {
      VMTOWE(act_, unit_, space_, line_);
    } else if (newLine_) {
      VMTOWE(act_, unit_, space_, " ");
    }
  }

  // An error in the format: the internal-error report follows.
  bool error(std::string_view message) {
    formatError(message);
    return false;
  }

  // A routine called failed and has filled the status.
  bool calleeFailed() {
    writePartialLine();
    PERET("VMTOG");
    return false;
  }

  const Args& args_;
  const char act_;
  const int32_t unit_;
  const char space_;
  const std::size_t width_;
  Text status_;

  std::string line_;
  std::size_t mark_ = 0;  // break mark: a line length, 0 for none
  bool comment_ = false;  // the line being built continues a comment line
  int nextString_ = 0;
  int nextInteger_ = 0;
  int nextReal_ = 0;
  bool newLine_ = false;      // the last thing done was \n
  bool emptyMessage_ = true;  // nothing yet that counts as output
};

}  // namespace

// Formats a message and writes it to the terminal and/or log ('t', or 'u' with
// unit 0), to a unit ('f', 'u') or to both ('b': terminal first, then the unit
// at its own width). Must not be called with an error status: that ends the run.
void VMTOG(char act, int32_t unit, std::string_view piece1, std::string_view piece2,
           std::string_view piece3, std::string_view s1, std::string_view s2, std::string_view s3,
           int32_t i1, int32_t i2, float r1, float r2, Text status) {
  RunState& rs = runState();
  rs.vmtoxx.word(1) = 0;
  if (isError(status)) {
    // A caller went on after an error. Say so and end the run.
    VMTOWE('t', 0, 'x', " ");
    VMTOWE('t', 0, 'x', "(Stopping because VMTOG called in a fatal error situation.)");
    VMTOWE('t', 0, 'x', status);
    std::string stop = fixed("E-Fatal error at start of VMTOG", kStatusLength);
    VMSTOP(stop);
  }
  const MessagePass::Args args{{piece1, piece2, piece3}, {s1, s2, s3}, {i1, i2}, {r1, r2}};

  if (act == 't' || (act == 'u' && unit == 0)) {
    MessagePass(args, act, unit, 'x', kTerminalWidth, status).run();
  } else {
    int32_t width = 0;
    VMWIDE(unit, width, status);
    if (failed(status, "VMTOG")) return;
    const char unitAct = act == 'b' ? 'f' : act;
    if (width <= 0) {
      MessagePass(args, act == 'b' ? 't' : unitAct, act == 'b' ? 0 : unit, act == 'b' ? 'x' : 'a',
                  width, status)
          .formatError("E Output width not positive integer");
      return;
    }
    if (act == 'b' && !MessagePass(args, 't', 0, 'x', kTerminalWidth, status).run()) return;
    MessagePass(args, unitAct, unit, 'a', width, status).run();
  }
  if (isError(status)) return;

  if (act == 't' && rs.vmtoxx.word(1) >= 1) {
    std::string digits(12, ' ');
    int32_t n = 0;
    VMPITC(rs.vmtoxx.word(1), digits, n, status);
    if (failed(status, "VMTOG")) return;
    const std::string note = "[[" + digits.substr(0, static_cast<std::size_t>(n)) +
                             " control characters replaced in above by ?]]";
    VMTOW('t', 0, 'x', note, status);
    if (failed(status, "VMTOG")) return;
  }
}

}  // namespace vm
