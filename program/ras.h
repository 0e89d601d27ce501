// RAS and RASPART: balancing a matrix of OLD to row and column targets of SUP
// by biproportional scaling. Every element is multiplied by a multiplier of its
// row and one of its column; the multipliers are found by alternate row and
// column scaling against the unchanged matrix and applied once at the end.
// RAS balances every row and column and first scales both target vectors to a
// common total; RASPART balances only the leading rows and columns that have
// targets and takes the targets unchanged. All lines go to standard output.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "program/state.h"
#include "subs/run/text.h"

namespace vosk {

// Largest number of rows or columns that RASSIT balances.
inline constexpr int32_t kMxrsdm = 400;
// Most iterations of RASSIT.
inline constexpr int32_t kRasIterations = 2000;

// Balances the nrow x ncol matrix (column-major) to the row targets 1..nrt and
// the column targets 1..nct, with the RAS report. Under a non-zero scale flag the
// targets are first scaled to the mean of their two sums. On success the matrix
// is balanced, the targets are replaced by the row and column multipliers and
// the status is blank; a failure (matrix too big, zero denominator) leaves the
// matrix unchanged and sets the status.
void RASSIT(std::span<float> matrix, int32_t nrow, int32_t ncol, std::span<float> rowTargets,
            int32_t nrt, std::span<float> colTargets, int32_t nct, int32_t scale, vm::Text status);

// The handlers of RAS (every row and column, scaled targets) and RASPART.
// Reads the OLD matrix that a balancing command names (header word 1 with the
// dimension expression of word 2) into `matrix`; it must have exactly two sizes
// other than 1, which come back in nrow and ncol. `command` names the command
// in the message of a matrix of another shape.
bool readOldMatrix(ProgramState& run, std::string& header, std::string_view command,
                   std::span<float> matrix, std::string& longName, int32_t& nrow, int32_t& ncol,
                   vm::Text status);

void rasCommand(ProgramState& run, vm::Text status);
void raspartCommand(ProgramState& run, vm::Text status);

}  // namespace vosk
