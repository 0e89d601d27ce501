// The check of a mapping vector: element l (1 to oldsiz) names the new element
// (1 to newsiz) to which old element l goes; every new element must receive at
// least one old element.
#pragma once

#include <cstdint>
#include <span>

#include "subs/run/text.h"

namespace vosk {

// Returns 1 when the map fails the check (status then begins with 'E'), else 0
// with the status untouched. In order: newsiz must lie in 1..oldsiz (BADRNG,
// name "NewSiz"); every element out of 1..newsiz writes two information lines
// and gives "E-Mapping Vector element out of range"; only when all are in range,
// every new element that no old element reaches writes two information lines
// and gives "E-Mapping Vector does not cover full range". map holds at least
// oldsiz elements.
int32_t BADMAP(std::span<const int32_t> map, int32_t oldsiz, int32_t newsiz, vm::Text status);

}  // namespace vosk
