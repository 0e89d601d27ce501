/*
 * Implements the argument checks. Each one compares its inputs and, only when the check fails,
 * writes its error lines through the line writers and fills the status. The caller can then test
 * the result and return at once.
 */
#include "program/checks.h"

#include <algorithm>
#include <string>

#include "program/lines.h"

namespace vosk {

namespace {

// One blank, the caption, then each of the first n sizes in 3 columns and a blank.
std::string sizesLine(std::string_view caption, std::span<const int32_t> dims, int32_t n) {
  std::string line = " ";
  line += caption;
  // n is clamped to 0..dims.size(), so a negative count prints no sizes and an oversized one
  // prints only what the span holds; each size takes three columns.
  const auto count = static_cast<std::size_t>(std::clamp<int64_t>(n, 0, static_cast<int64_t>(dims.size())));
  for (std::size_t i = 0; i < count; ++i) line += vm::rightAligned(dims[i], 3) + " ";
  return line;
}

}  // namespace

bool BADCND(int32_t condition, std::string_view message, vm::Text status) {
  if (condition == 0) return false;
  writeFree({" Error:"});
  writeFree({message});
  // The tests show the status cut to its own length when the message is longer.
  vm::fill(status, "E-" + std::string(message));
  return true;
}

bool BADRNG(int32_t value, int32_t lowest, int32_t highest, std::string_view name, vm::Text status) {
  if (lowest <= value && value <= highest) return false;
  // usedPart drops the name's trailing blanks, and I4 prints values wider than four columns as
  // ****.
  writeFormatted("(1x,'Error: ',A,' has value ',I4,'; value should be from ',I4,' to ',I4)",
                 {vm::usedPart(name), value, lowest, highest});
  vm::fill(status, "E- integer out of permitted range");
  return true;
}

bool BADPRM(int32_t needed, int32_t limit, std::string_view name, vm::Text status) {
  // A limit equal to the needed size passes.
  if (limit >= needed) return false;
  writeFree({"Error: parameter ", vm::usedPart(name), " in VOSK", " must be increased from ", limit,
             " to at least ", needed});
  vm::fill(status, "E- parameter too small");
  return true;
}

bool DIFNDM(std::span<const int32_t> oldDims, int32_t nold, std::span<const int32_t> supDims,
            int32_t nsup, vm::Text status) {
  // Only the counts are compared; the sizes themselves are printed but never checked.
  if (nold == nsup) return false;
  writeProgramLine(sizesLine(" OldDims: ", oldDims, nold));
  writeProgramLine(sizesLine(" SupDims: ", supDims, nsup));
  writeFree({" Error: OLD and SUP Matrices must", " have same number of dimensions"});
  vm::fill(status, "E-OLD and SUP Matrices do not match");
  return true;
}

}  // namespace vosk
