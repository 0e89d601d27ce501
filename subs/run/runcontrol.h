// Setters and getters of the run-control string VMRCON and the run integers VMRUNI.
// Flags in are true when non-zero; flags out are 1 or 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

void VMSREC(int32_t flag, Text status);
void VMSAPN(std::string_view kind);
void VMSSCC(int32_t flag, Text status);
void VMSFPR(int32_t flag, Text status);
void VMSCMF(int32_t flag, Text status);
void VMSSIL(int32_t flag, Text status);
void VMSSTI(std::string_view letter, int32_t unit, Text status);
void VMSTLF(int32_t flag, Text status);
void VMSSIF(int32_t flag, int32_t unit);
void VMSCLF(int32_t flag, int32_t report);
void VMSEHA(std::string_view word, Text status);
void VMSEFO(int32_t flag);
void VMSECI(int32_t flag, Text status);
void VMSLOG(int32_t on, int32_t unit, std::string_view letter, Text status);
void VMSSTP(int32_t flag);
void VMSRPT(int32_t flag, int32_t unit);
void VMSWER(int32_t flag, Text status);
void VMSPRN(std::string_view name, Text status);
void VMSPVI(int32_t n);

void VMREC(int32_t& flag, Text status);
void VMAPN(Text kind);
void VMSIL(int32_t& flag, Text status);
void VMSTI(Text letter, int32_t& unit, Text status);
void VMTLF(int32_t& flag, Text status);
void VMSIF(int32_t& flag, int32_t& unit, Text status);
void VMCLF(int32_t& convert, int32_t& report, Text status);
void VMEHA(Text word, Text status);
void VMEFO(int32_t& flag, Text status);
void VMECI(int32_t& flag, Text status);
void VMLOG(Text letter, int32_t& unit, Text status);
void VMISTP(int32_t& flag);
void VMRPT(int32_t& flag, int32_t& unit, Text status);
void VMPRN(Text name);
void VMPVI(int32_t& n, Text status);

// Warnings count: "st" sets, "in" adds, "hm" returns it in n.
void VMWRN(std::string_view action, int32_t& n);
// Registration of a file that the finish of a run deletes ("so", "se", "?o", "?e").
void VMDFRO(std::string_view action, int32_t& flag, int32_t& unit, Text name, Text status);

}  // namespace vm
