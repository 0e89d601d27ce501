// The map-matrix commands: MATMAP and MATAGG change the size of one dimension
// of an OLD array through a real map matrix read from SUP, whose element
// (l, j) is the share of old element l that goes to new element j. MATMAP
// distributes each old element over the new ones by the row-normalised shares;
// MATAGG gives each new element the average of the old elements weighted by
// share times a weight per old element, read from SUP as a weight vector.
// Both write the result to NEW under the OLD array's header.
#pragma once

#include <cstdint>
#include <span>

#include "program/state.h"
#include "subs/run/text.h"

namespace vosk {

// Checks the nrows x ncols map matrix (column-major) and divides each row by
// its sum in place. A column whose sum is 0 or below gets a warning line, and
// so does a matrix with a negative entry; a row whose sum is 0 or below gets an
// error line and stays as it is, and after all rows were examined the status
// becomes "E - row sum of map matrix <= 0". The matrix must hold
// nrows x ncols values.
void MAPSHR(std::span<float> m, int32_t nrows, int32_t ncols, vm::Text status);

// B(i, j, k) = sum over l of M(l, j) x A(i, l, k) after MAPSHR, for A of
// n1 x n2 x n3 and B of n1 x newSiz x n3: single-precision products, a double
// sum, stored in single precision. Returns at once when MAPSHR fails. Arrays
// smaller than the shapes are an internal error.
void MATMAP3(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3, std::span<float> m,
             int32_t newSiz, std::span<float> b, vm::Text status);

// As MATMAP3, the new element the weighted mean: sum of (M(l, j) x W(l)) x
// A(i, l, k) over SW = sum of M(l, j) x W(l); when SW is not above 0 the share
// mean over ST = sum of M(l, j); when that is not above 0 either, 0.
void MATAGG3(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3, std::span<float> m,
             int32_t newSiz, std::span<float> b, std::span<const float> w, vm::Text status);

// MATMAP old-header old-expression MapDim map-header NewSiz
void matmapCommand(ProgramState& run, vm::Text status);
// MATAGG old-header old-expression MapDim map-header NewSiz weight-header
void mataggCommand(ProgramState& run, vm::Text status);

}  // namespace vosk
