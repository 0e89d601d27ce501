// The 32-bit build's own entry for sparse data records, and the writing path
// of its PUT7RE that reaches it (taken only under debug switch 213, which
// nothing in this system sets).
//
// Only the 32-bit build's library has these routines; the shared writer calls
// them only inside `if constexpr (kBuild32)`.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "subs/harray/realwrite.h"
#include "subs/run/text.h"

namespace vm {

// Writes the sparse data records (the sparse header record with NUMNZ, then
// the pair records) of the block of ARRAY (declared sizes DIM, column-major)
// that starts at FIRST and has SIZE elements per dimension, at the file's
// position just after the array's header records. NUMNZ is the caller's count
// of the block's values that do not compare equal to 0. The block is checked
// to lie within the array, and to number its elements in 32 bits, before
// anything is read or written. Debug switch 212 selects the routine's own
// record writing over WR7RBSS; both write the same bytes.
void WR7RSP(int32_t UNIT, const Dims7& DIM, std::span<const float> ARRAY, const Dims7& FIRST,
            const Dims7& SIZE, int32_t NUMNZ, Text STATUS);

// PUT7RE's second path: CKHLN, the version-1 header records, the set records
// of an "RE" array, then sparse data through WR7RSP when writing sparse
// arrays is on and the block is sparse enough, else full data records; then
// the echo line. On an error it returns with the status; PUT7RE adds its
// trace line.
void writeRealArrayOwnPath(int32_t UNIT, std::string_view HEADER, std::span<const float> ARRAY,
                           const Dims7& DIM, const Dims7& ST, const Dims7& SIZE, int32_t setFlag,
                           const SetEltArgs& sets, std::string_view LONGNAME, int32_t ECHO,
                           Text STATUS);

}  // namespace vm
