// Not built yet.
#include "subs/run/runcontrol.h"

#include <cstdlib>
#include "modules/runstate.h"
#include "subs/run/status.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void VMSREC(int32_t flag, Text status) { std::abort(); }
void VMSAPN(std::string_view kind) { std::abort(); }
void VMSSCC(int32_t flag, Text status) { std::abort(); }
void VMSFPR(int32_t flag, Text status) { std::abort(); }
void VMSCMF(int32_t flag, Text status) { std::abort(); }
void VMSSIL(int32_t flag, Text status) { std::abort(); }
void VMSSTI(std::string_view letter, int32_t unit, Text status) { std::abort(); }
void VMSTLF(int32_t flag, Text status) { std::abort(); }
void VMSSIF(int32_t flag, int32_t unit) { std::abort(); }
void VMSCLF(int32_t flag, int32_t report) { std::abort(); }
void VMSEHA(std::string_view word, Text status) { std::abort(); }
void VMSEFO(int32_t flag) { std::abort(); }
void VMSECI(int32_t flag, Text status) { std::abort(); }
void VMSLOG(int32_t on, int32_t unit, std::string_view letter, Text status) { std::abort(); }
void VMSSTP(int32_t flag) { std::abort(); }
void VMSRPT(int32_t flag, int32_t unit) { std::abort(); }
void VMSWER(int32_t flag, Text status) { std::abort(); }
void VMSPRN(std::string_view name, Text status) { std::abort(); }
void VMSPVI(int32_t n) { std::abort(); }
void VMREC(int32_t& flag, Text status) { std::abort(); }
void VMAPN(Text kind) { std::abort(); }
void VMSIL(int32_t& flag, Text status) { std::abort(); }
void VMSTI(Text letter, int32_t& unit, Text status) { std::abort(); }
void VMTLF(int32_t& flag, Text status) { std::abort(); }
void VMSIF(int32_t& flag, int32_t& unit, Text status) { std::abort(); }
void VMCLF(int32_t& convert, int32_t& report, Text status) { std::abort(); }
void VMEHA(Text word, Text status) { std::abort(); }
void VMEFO(int32_t& flag, Text status) { std::abort(); }
void VMECI(int32_t& flag, Text status) { std::abort(); }
void VMLOG(Text letter, int32_t& unit, Text status) {
  RunState& rs = runState();
  const char letter19 = rs.vmrun.pos(19);
  if (letter19 == 'n' || letter19 == 'l' || letter19 == 'b') {
    fill(letter, std::string_view(&letter19, 1));
    if (letter19 != 'n') unit = rs.vmruni.word(3);
    return;
  }
  rs.vmrun.pos(19) = 'n';
  fill(letter, "n");
  if (isError(status)) return;
  failInternal(status, "E-Unexpected LOG info in VMRCON(19:19) ", "VMLOG ");
}
void VMISTP(int32_t& flag) { std::abort(); }
void VMRPT(int32_t& flag, int32_t& unit, Text status) { std::abort(); }
void VMPRN(Text name) { std::abort(); }
void VMPVI(int32_t& n, Text status) { std::abort(); }
void VMWRN(std::string_view action, int32_t& n) { std::abort(); }
void VMDFRO(std::string_view action, int32_t& flag, int32_t& unit, Text name, Text status) { std::abort(); }

}  // namespace vm
