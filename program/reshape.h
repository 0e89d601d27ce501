// COLLAPSE, TRANSPOSE, DUPLICATE and SPLIT: commands that change the shape of
// one OLD array and write it to NEW under the same header and long name, with
// the array operations behind them.
//
// Arrays are column-major from the start of a work array. A three-part view
// (N1, N2, N3) addresses element (i, j, l) at i + N1*(j-1) + N1*N2*(l-1),
// counting from 1. The callers pass consistent sizes; an operation that finds
// them inconsistent writes its "Program Error" lines and makes a consistency
// stop (stops.h).
#pragma once

#include <cstdint>
#include <span>

#include "program/state.h"
#include "subs/run/text.h"

namespace vosk {

// B(i, l) = sum over j of A(i, j, l), summed in double precision in increasing
// j and stored as the nearest single-precision value. B is N1 x N3.
void CLAPS3(std::span<const float> a, std::span<float> b, int32_t n1, int32_t n2, int32_t n3);

// B(i, j4, j3, j2, j5) = A(i, j2, j3, j4, j5): dimensions 2 and 4 exchanged.
// A size below 1 writes "Program Error swpdm5 - bad dims" and stops.
void SWPDM5(std::span<const float> a, int32_t m1, int32_t m2, int32_t m3, int32_t m4, int32_t m5,
            std::span<float> b);

// Element e of the middle dimension replaced by n copies of it. B is
// n1b x n2b x n3b, which must equal N1 x (N2 + n - 1) x N3; otherwise
// "Program Error DUP3 - Array mismatch" and a stop.
void DUPL3(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3, int32_t e, int32_t n,
           std::span<float> b, int32_t n1b, int32_t n2b, int32_t n3b);

// As DUPL3, but copy t (1 to n) of element e is W(i, t, l) * A(i, e, l), a
// single-precision product. The weights W are w1 x w2 x w3 with w1 = N1,
// w2 = n, w3 = N3; otherwise four "Program Error" lines and a stop.
void SPLIT3(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3, int32_t e, int32_t n,
            std::span<const float> w, int32_t w1, int32_t w2, int32_t w3, std::span<float> b,
            int32_t n1b, int32_t n2b, int32_t n3b);

// Scales every line W(i, 1..N2, l) to sum 1 (double sum, increasing j). A line
// whose sum is exactly 0 becomes N2 equal parts 1/N2.
void NORM3(std::span<float> w, int32_t n1, int32_t n2, int32_t n3);

// Repeats the weights W (dimension list wd) along every dimension k other than
// `split` where wd(k) is 1 and od(k) is not, using s as scratch; wd is updated
// to od except at `split` (0: no dimension exempt). Prints one line per
// expansion and the new weight dimensions. Sizes the callers' checks rule out
// write a "Program Error" line and wait for one line of standard input (the end
// of input ends the process with exit code 2); expansions that would not fit in
// W or s make a consistency stop. Dimensions after `lastStored` are expanded in
// wd and in the lines printed only: their values are not repeated in W, whose
// stored layout keeps their old sizes there, for a caller that reads the
// repeats in place.
void ARRDUP(std::span<float> w, std::span<float> s, std::span<const int32_t, 7> od,
            std::span<int32_t, 7> wd, int32_t split, int32_t nd,
            int32_t lastStored = kMaxDimensions);

// The command handlers (see commands.h).
void collapseCommand(ProgramState& run, vm::Text status);
void transposeCommand(ProgramState& run, vm::Text status);
void duplicateCommand(ProgramState& run, vm::Text status);
void splitCommand(ProgramState& run, vm::Text status);

}  // namespace vosk
