// REMAP, REMAP2 and AGGREG: commands that map one dimension of an OLD array
// onto a new, usually smaller, set of elements through a mapping vector read
// from SUP (an integer matrix with one size 1), summing (REMAP, REMAP2) or
// taking weighted averages (AGGREG) of the old elements that meet in a new one.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "program/state.h"
#include "subs/run/text.h"

namespace vosk {

// B(i, j, k) = sum of A(i, l, k) over the l with map(l) = j, added in single
// precision in increasing l. A is n1 x n2 x n3, B n1 x newsiz x n3; every
// map(l) lies in 1..newsiz.
void REMAP3(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3,
            std::span<const int32_t> map, std::span<float> b, int32_t newsiz);

// Where AGGREG3 finds the weights of each k, for weights stored with size 1
// in some of the dimensions that make up k and meant to repeat along them:
// sizes lists those dimensions in storage order (their product is n3), and a
// repeated one takes no room in W. The default (no dimensions) stores the
// weights of every k, as large as A.
struct WeightSlabs {
  std::array<int32_t, 7> sizes{};
  std::array<bool, 7> repeated{};
  int32_t count = 0;
};

// B(i, j, k) = sum of W*A / sum of W over the l with map(l) = j (products in
// single precision, sums and quotient in double, stored single); the plain mean
// of the A where the weights add up to exactly 0. A new element that no old
// element reaches (or n2 below 1) gives "E - mapping vector does not cover
// space" and B is left incomplete. W holds n1 x n2 weights for each k as
// `slabs` says.
void AGGREG3(std::span<const float> a, std::span<const float> w, int32_t n1, int32_t n2, int32_t n3,
             std::span<const int32_t> map, std::span<float> b, int32_t newsiz, vm::Text status,
             const WeightSlabs& slabs = {});

// The command handlers (see commands.h).
void remapCommand(ProgramState& run, vm::Text status);
void remap2Command(ProgramState& run, vm::Text status);
void aggregCommand(ProgramState& run, vm::Text status);

}  // namespace vosk
