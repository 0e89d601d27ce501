// Sequential files: opening, closing, positioning and naming.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Opens with up to four tries, pausing 20 ms between them; opened is 1 on success, otherwise the
// reason stays in runState().oseq (OMESS, IOSTAT). A failed inquiry ends the open at once, without
// retries.
void OPSEQ2(int32_t unit, std::string_view name, std::string_view openStatus,
            std::string_view form, int32_t requestedLength, int32_t& recordLength,
            int32_t& opened, int32_t spare, Text status);
// Calls OPSEQ2 with spare 0.
void OPSEQ(int32_t unit, std::string_view name, std::string_view openStatus,
           std::string_view form, int32_t requestedLength, int32_t& recordLength,
           int32_t& opened, Text status);
// Rewinds the unit, then closes it through CLFILE.
void CLSEQ(int32_t unit, std::string_view action, Text status);
void CLFILE(int32_t unit, std::string_view action, Text status);
void VMFLATUN(int32_t unit, int32_t report, std::string_view kind, int32_t& connected,
              Text status);
void VMREW(int32_t unit, Text status);
// A count of zero or less does nothing; buffered records are written out first.
void VMBSP(int32_t unit, int32_t count, Text status);
void VMIEFN(int32_t destination, int32_t unit, std::string_view text, Text status);
// The length argument is ignored.
int32_t NLFNAM(std::string_view name, int32_t length, Text status);
void OPNOFH(std::string_view name, int32_t nameLength, int32_t iostat, Text status);

}  // namespace vm
