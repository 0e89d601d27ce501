// RASBLK and RASBLK2: balancing a matrix of OLD to a target for every row and a
// target for every pair of a block of rows and a column, all read from SUP with
// the integer block map that gives the block of each row. The block-and-column
// targets are first made consistent with the row targets (one block scaling for
// RASBLK, 20 alternating block and column passes for RASBLK2); then 20 sweeps
// scale each block column to its target and each row to its row target. Only
// the balanced matrix is written to NEW. All lines go to standard output.
#pragma once

#include <cstdint>
#include <span>

#include "program/state.h"
#include "subs/run/text.h"

namespace vosk {

// Most blocks and most columns that RASBLK balances.
inline constexpr int32_t kMxrblk = 20;
inline constexpr int32_t kMxcsdm = 10;

// Balances the nrow x ncol matrix (column-major) in place to rowtgt (nrow) and
// coltgt (nrblk x ncol, column-major, fitted in place), with rowblk (nrow) the
// block of each row. twoWay 0 fits coltgt by one block pass, any other value by
// 20 block-and-column passes. Success blanks the status; a failure writes its
// lines and sets it (the matrix may then be partly balanced).
void RASBLK(std::span<float> matrix, int32_t nrow, int32_t ncol, std::span<const float> rowtgt,
            std::span<float> coltgt, int32_t nrblk, std::span<const int32_t> rowblk, int32_t twoWay,
            vm::Text status);

// The handlers of RASBLK (one fitting pass) and RASBLK2 (two-way fitting).
void rasblkCommand(ProgramState& run, vm::Text status);
void rasblk2Command(ProgramState& run, vm::Text status);

}  // namespace vosk
