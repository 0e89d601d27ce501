// Dimension lists and dimension expressions.
//
// A dimension list holds the seven sizes of a real array in storage order (1
// beyond its last dimension); the array lies column-major from the first
// element of a work array, so inserting or removing sizes of 1 leaves every
// element where it is. A dimension expression such as 10x5x3 names the shape
// under which a command uses an array: up to seven sizes of at least 1,
// separated by "x", "X" or "*"; a blank expression gives 0 dimensions.
//
// The views let the array operations address an array as three parts around
// dimension K (N1 = product of the sizes before K, N2 = size K, N3 = product of
// the sizes after K) or as five parts around dimensions D1 < D2. Inconsistent
// arguments to a view are a consistency stop: its "Program Error" lines, then
// the process ends at once (stops.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "program/state.h"
#include "subs/run/text.h"

namespace vosk {

// The dimension expression a command takes from its word: its first 60
// characters, blank-padded.
std::string expressionOfWord(std::string_view word);
// The header a command takes from its word: its first 4 characters, blank-padded.
std::string headerOfWord(std::string_view word);

// Parses the expression (which it uses up: blank after a success) into the list
// and the number of dimensions. An invalid expression writes "Not a valid
// dimension expression: " and the expression as typed, and sets the status to
// "E-INVALID DIMENSION EXPRESSION"; success leaves the status alone.
void PARSDM(vm::Text expression, std::span<int32_t, 7> dims, int32_t& ndim, vm::Text status);
// Blank status when the two lists hold the same sizes other than 1 in the same
// order, else "E-ARRAY DIMENSIONS DO NOT MATCH". Writes no line.
void LOOSEM(std::span<const int32_t, 7> a, std::span<const int32_t, 7> b, vm::Text status);
// Compacts the list: sizes other than 1 to the front in their order, 1 after them;
// count := the number of sizes other than 1.
void REGDM7(std::span<int32_t, 7> dims, int32_t& count);
// The caption line, then the header, the long name and the first ndim sizes.
void WRDIMS(std::string_view caption, std::string_view header, std::string_view longName,
            std::span<const int32_t, 7> dims, int32_t ndim);
// The three-part view around dimension k.
void DM7TO3(std::span<const int32_t, 7> dims, int32_t& n1, int32_t& n2, int32_t& n3, int32_t k);
// The five-part view around dimensions d1 < d2.
void DM7TO5(std::span<const int32_t, 7> dims, int32_t& m1, int32_t& m2, int32_t& m3, int32_t& m4,
            int32_t& m5, int32_t d1, int32_t d2);
// Copies elements 1 to n of source into target; nothing when n is below 1.
// Both arrays must hold at least n elements.
void ARRCPY(std::span<const float> source, std::span<float> target, int64_t n);
// Lines of the n1 x n2 x n3 array (column-major): for each i1, for each i2 the
// elements (i1, i2, 1..n3) in "(1x,8F10.1)" lines; then an empty line.
void PRINT3(std::span<const float> array, int32_t n1, int32_t n2, int32_t n3);

}  // namespace vosk
