/*
 * Parses dimension expressions, compacts and compares seven-size dimension lists, and derives the
 * three- and five-part views that the array operations index through. PARSDM turns a word, once it
 * is cut by expressionOfWord, into sizes. REGDM7 moves sizes other than 1 to the front, and LOOSEM
 * compares compacted copies. DM7TO3 and DM7TO5 multiply runs of sizes with product after a
 * consistency check that otherwise stops the process. WRDIMS and PRINT3 write lines, and ARRCPY
 * copies at most what both arrays hold.
 */
#include "program/dims.h"

#include <algorithm>
#include <string>
#include <vector>

#include "program/language.h"
#include "program/lines.h"
#include "program/stops.h"
#include "subs/harray/sizes.h"

namespace vosk {

namespace {

// The elements of sizes from..to - 1, as a 32-bit integer: the callers' sizes
// come from arrays that fit the work arrays.
int32_t product(std::span<const int32_t, 7> dims, int32_t from, int32_t to) {
  // Sizes from..to-1 as a subspan. For dims {2,3,4,5,6,1,1}, from 3 and to 7 give 5*6*1*1 = 30,
  // and from == to gives an empty span, used as a part of 1.
  const auto first = static_cast<std::size_t>(from);
  return static_cast<int32_t>(vm::sizeProduct(dims.subspan(first, static_cast<std::size_t>(to) - first)));
}

// The views need every size of at least 1, including the unused trailing ones, or the products
// would be zero or negative.
bool allPositive(std::span<const int32_t, 7> dims) {
  return std::all_of(dims.begin(), dims.end(), [](int32_t d) { return d >= 1; });
}

}  // namespace

std::string expressionOfWord(std::string_view word) { return vm::fixed(word, kExpressionLength); }

std::string headerOfWord(std::string_view word) { return vm::fixed(word, kHeaderLength); }

void PARSDM(vm::Text expression, std::span<int32_t, 7> dims, int32_t& ndim, vm::Text status) {
  // Reset first, so a failure leaves dims and ndim holding only the sizes read before the bad
  // piece.
  std::fill(dims.begin(), dims.end(), 1);
  ndim = 0;
  // Copied before separators are rewritten and pieces used up, so the error line shows the
  // expression as given, padded to 70.
  const std::string typed = vm::fixed(expression.view(), 70);
  for (std::size_t i = 0; i < expression.size(); ++i) {
    // Turning every separator into 'x' lets one find('x') split pieces for all three spellings.
    if (expression[i] == 'X' || expression[i] == '*') expression[i] = 'x';
  }
  bool valid = true;
  // Each pass takes the piece before the first 'x' and leaves the rest in the expression. For
  // "10x5x3", the pieces 10, 5 and 3 are read, and the now-blank expression ends the loop with
  // ndim 3.
  for (;;) {
    const std::string rest(expression.view());
    if (vm::isBlank(rest)) return;
    const std::size_t x = rest.find('x');
    std::string piece;
    if (x == std::string::npos) {
      piece = rest;
      vm::fill(expression, "");
    } else if (x == 0) {
      valid = false;
      break;
    } else {
      piece = rest.substr(0, x);
      const std::string after = rest.substr(x + 1);
      vm::fill(expression, after);
      // A trailing separator ("10x") leaves a blank rest, which would otherwise end the loop as a
      // success.
      if (vm::isBlank(after)) {
        valid = false;
        break;
      }
    }
    int32_t value = 0;
    // A size below 1, or an eighth size once ndim reached kMaxDimensions, rejects the whole
    // expression.
    if (!readIntegerField(piece, value) || value < 1 || ndim >= kMaxDimensions) {
      valid = false;
      break;
    }
    dims[static_cast<std::size_t>(ndim)] = value;
    ++ndim;
  }
  // Status is written only on failure, so a success keeps whatever warning the caller had.
  if (!valid) {
    writeFree({"Not a valid dimension expression: ", typed});
    vm::fill(status, "E-INVALID DIMENSION EXPRESSION");
  }
}

void REGDM7(std::span<int32_t, 7> dims, int32_t& count) {
  count = 0;
  // Iterates over a copy, so writing to the front of dims cannot change sizes not yet read.
  // {1,10,1,5,1,1,1} gives {10,5,1,1,1,1,1} with count 2, and 0 or negative sizes also count as
  // other than 1.
  for (const int32_t d : DimensionList{dims[0], dims[1], dims[2], dims[3], dims[4], dims[5], dims[6]}) {
    if (d != 1) dims[static_cast<std::size_t>(count++)] = d;
  }
  std::fill(dims.begin() + count, dims.end(), 1);
}

void LOOSEM(std::span<const int32_t, 7> a, std::span<const int32_t, 7> b, vm::Text status) {
  // Set to the error first and cleared only on a match, so any earlier status is replaced either
  // way.
  vm::fill(status, "E-ARRAY DIMENSIONS DO NOT MATCH");
  DimensionList ca;
  DimensionList cb;
  std::copy(a.begin(), a.end(), ca.begin());
  std::copy(b.begin(), b.end(), cb.begin());
  int32_t na = 0;
  int32_t nb = 0;
  // Compacts copies, leaving the callers' lists unchanged. {10,5,1,...} and {10,1,5,...} both
  // become {10,5,1,...}, but {5,10} and {10,5} stay different because order is kept.
  REGDM7(ca, na);
  REGDM7(cb, nb);
  if (na != nb || ca != cb) return;
  vm::fill(status, "");
}

void WRDIMS(std::string_view caption, std::string_view header, std::string_view longName,
            std::span<const int32_t, 7> dims, int32_t ndim) {
  writeFree({caption});
  // usedPart drops the long name's trailing blanks, so a blank name leaves nothing between ": "
  // and the text after it.
  std::vector<LineItem> values{header, ": ", vm::usedPart(longName), "   with dimensions "};
  // At most seven sizes are written, each in a 4-wide field, so a size such as 12000 shows as
  // ****.
  const auto n = static_cast<std::size_t>(std::clamp<int32_t>(ndim, 0, kMaxDimensions));
  for (std::size_t i = 0; i < n; ++i) values.emplace_back(dims[i]);
  writeFormatted("(1x,4A,7I4)", values);
}

void DM7TO3(std::span<const int32_t, 7> dims, int32_t& n1, int32_t& n2, int32_t& n3, int32_t k) {
  // k must name one of the seven dimensions, and every size must be positive before any product is
  // formed.
  if (k < 1 || k > kMaxDimensions || !allPositive(dims)) {
    writeFree({"Program Error REDIM"});
    writeFree({k, dims[0], dims[1], dims[2], dims[3], dims[4], dims[5], dims[6]});
    consistencyStop();
  }
  // For {2,3,4,5,6,1,1} and k 3, n1 = 2*3 = 6, n2 = 4 and n3 = 5*6*1*1 = 30. With k 1, n1 is the
  // empty range's product.
  n1 = product(dims, 0, k - 1);
  n2 = dims[static_cast<std::size_t>(k - 1)];
  n3 = product(dims, k, kMaxDimensions);
}

void DM7TO5(std::span<const int32_t, 7> dims, int32_t& m1, int32_t& m2, int32_t& m3, int32_t& m4,
            int32_t& m5, int32_t d1, int32_t d2) {
  // Requires 1 <= d1 < d2 <= 7, so the middle run d1..d2-2 may be empty: d1 1 and d2 2 give m3 as
  // the empty product.
  if (d1 < 1 || d1 >= d2 || d2 > kMaxDimensions || !allPositive(dims)) {
    writeFree({"Program Error dm7to5"});
    writeFree({d1, d2, dims[0], dims[1], dims[2], dims[3], dims[4], dims[5], dims[6]});
    consistencyStop();
  }
  // For {2,3,4,5,6,1,1} with d1 2 and d2 4: m1 = 2, m2 = 3, m3 = 4, m4 = 5 and m5 = 6*1*1 = 6.
  m1 = product(dims, 0, d1 - 1);
  m2 = dims[static_cast<std::size_t>(d1 - 1)];
  m3 = product(dims, d1, d2 - 1);
  m4 = dims[static_cast<std::size_t>(d2 - 1)];
  m5 = product(dims, d2, kMaxDimensions);
}

void ARRCPY(std::span<const float> source, std::span<float> target, int64_t n) {
  if (n < 1) return;
  // Never past the end of either array.
  const auto count = std::min({static_cast<std::size_t>(n), source.size(), target.size()});
  std::copy_n(source.begin(), count, target.begin());
}

void PRINT3(std::span<const float> array, int32_t n1, int32_t n2, int32_t n3) {
  std::vector<LineItem> values;
  for (int32_t i1 = 0; i1 < n1; ++i1) {
    for (int32_t i2 = 0; i2 < n2; ++i2) {
      values.clear();
      for (int32_t i3 = 0; i3 < n3; ++i3) {
        // Zero-based element (i1, i2, i3) of the column-major array. With n1 2 and n2 1, i1 0
        // reads 0, 2, 4 and so on. Indexes beyond the array are skipped rather than read.
        const int64_t at = i1 + static_cast<int64_t>(n1) * (i2 + static_cast<int64_t>(n2) * i3);
        if (at >= 0 && static_cast<std::size_t>(at) < array.size()) {
          values.emplace_back(array[static_cast<std::size_t>(at)]);
        }
      }
      // One formatted write per (i1, i2), which the format wraps after eight values.
      writeFormatted("(1x,8F10.1)", values);
    }
    // An empty line after each i1 block.
    writeProgramLine("");
  }
}

}  // namespace vosk
