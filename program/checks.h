// Argument checks of the command handlers. Each returns true when the check
// failed, after writing its lines to standard output and setting the status
// text; otherwise it returns false and leaves the status alone.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "subs/run/text.h"

namespace vosk {

// Fails when the condition is non-zero: the lines " Error:" and the message at
// its full length; status "E-" + message.
bool BADCND(int32_t condition, std::string_view message, vm::Text status);
// Fails when value lies outside lowest..highest: one range line; status
// "E- integer out of permitted range".
bool BADRNG(int32_t value, int32_t lowest, int32_t highest, std::string_view name, vm::Text status);
// Fails when the limit is smaller than the needed size: one line asking for a
// larger limit; status "E- parameter too small".
bool BADPRM(int32_t needed, int32_t limit, std::string_view name, vm::Text status);
// Fails when the two numbers of dimensions differ: the sizes of both arrays and
// an error line; status "E-OLD and SUP Matrices do not match".
bool DIFNDM(std::span<const int32_t> oldDims, int32_t nold, std::span<const int32_t> supDims,
            int32_t nsup, vm::Text status);

}  // namespace vosk
