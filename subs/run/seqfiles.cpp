// Not built yet.
#include "subs/run/seqfiles.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void OPSEQ2(int32_t unit, std::string_view name, std::string_view openStatus,
            std::string_view form, int32_t requestedLength, int32_t& recordLength,
            int32_t& opened, int32_t spare, Text status) { std::abort(); }
void OPSEQ(int32_t unit, std::string_view name, std::string_view openStatus,
           std::string_view form, int32_t requestedLength, int32_t& recordLength,
           int32_t& opened, Text status) { std::abort(); }
void CLSEQ(int32_t unit, std::string_view action, Text status) { std::abort(); }
void CLFILE(int32_t unit, std::string_view action, Text status) { std::abort(); }
void VMFLATUN(int32_t unit, int32_t report, std::string_view kind, int32_t& connected,
              Text status) { std::abort(); }
void VMREW(int32_t unit, Text status) { std::abort(); }
void VMBSP(int32_t unit, int32_t count, Text status) { std::abort(); }
void VMIEFN(int32_t destination, int32_t unit, std::string_view text, Text status) { std::abort(); }
int32_t NLFNAM(std::string_view name, int32_t length, Text status) { std::abort(); }
void OPNOFH(std::string_view name, int32_t nameLength, int32_t iostat, Text status) { std::abort(); }

}  // namespace vm
