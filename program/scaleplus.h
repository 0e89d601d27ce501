// Four commands that work on whole arrays: DELETE discards an OLD array (COPY
// then leaves it out), SCALE multiplies an OLD array by a ratio of integers,
// ADD copies a SUP array to NEW, and PLUS writes the sum of an OLD and a SUP
// array of the same dimensions under the OLD array's header. Each handler is
// run by the command loop after its words passed the argument check.
#pragma once

#include <cstdint>
#include <span>

#include "program/state.h"
#include "subs/run/text.h"

namespace vosk {

// Scales elements 1 to the product of the seven sizes (nothing when that is
// below 1, and never beyond the array): each x becomes (x * numerator) /
// denominator, both converted to single precision once and the product taken
// in single precision before the division. A denominator of 0 is not refused:
// it gives infinities, or not-a-number where x * numerator is 0.
void SCALE7(std::span<float> array, std::span<const int32_t, 7> dims, int32_t numerator,
            int32_t denominator);

// C = A + B over three equal n1 x n2 x n3 shapes in single precision; nothing
// when a size is 0 or below. Sizes that disagree (or exceed an array) are a
// consistency stop: "Program Error - Array mismatch" and the three shapes.
void ADD3(std::span<const float> a, int32_t na1, int32_t na2, int32_t na3, std::span<const float> b,
          int32_t nb1, int32_t nb2, int32_t nb3, std::span<float> c, int32_t nc1, int32_t nc2,
          int32_t nc3);

// DELETE header: "Deleting array " and the header as typed, then the claim.
void deleteCommand(ProgramState& run, vm::Text status);
// SCALE header numerator denominator: written back to NEW under its header.
void scaleCommand(ProgramState& run, vm::Text status);
// ADD header: the SUP array to NEW; an OLD array of that header is claimed.
void addCommand(ProgramState& run, vm::Text status);
// PLUS old-header old-expression sup-header sup-expression.
void plusCommand(ProgramState& run, vm::Text status);

}  // namespace vosk
