// The version-1 checks of the 32-bit build's Header Array writers: a header of
// exactly four characters that is not blank, and a long name cut to the 70
// characters of a version-1 information record.
//
// These routines exist only in the 32-bit build's library. The shared writers
// call them only inside `if constexpr (kBuild32)`, a discarded statement in the
// 64-bit build, which therefore never refers to them.
#pragma once

#include <string>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Length of a version-1 long name.
inline constexpr std::size_t kLongName70 = 70;

// Checks HEADER (exactly 4 characters, not all blank) and that NDNAME has 70
// characters, then copies LNIN into NDNAME, cut or blank-padded. A longer LNIN
// (by its declared length) is cut with a warning block, one warning counted
// and "W-Long name truncated". Errors: "E-UNEXPECTED HEADER LENGTH",
// "E-INVALID HEADER", "E-UNEXPECTED LONG NAME LENGTH". STATUS is left as it
// was when all is well.
void CKHLN(std::string_view HEADER, std::string_view LNIN, Text NDNAME, Text STATUS);

// CKHLN for a writer about to write an array: `cut` becomes the 70-character
// long name to write and `longName` is pointed at it. On an error the
// writer's trace line (PERET `writer`) and false.
bool checkVersion1Names(std::string_view header, std::string_view& longName, std::string& cut,
                        Text status, std::string_view writer);

}  // namespace vm
