// Not built yet.
#include "subs/run/linewriters.h"

#include <cstdlib>
#include <string>
#include "modules/runstate.h"
#include "subs/run/units.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void VMTOWE(char act, int32_t unit, char space, std::string_view text) {
  bool toTerminal = false;
  if (act == 't' || (act == 'u' && unit == 0)) {
    toTerminal = true;
  } else if (!(act == 'f' || act == 'u')) {
    return;
  }
  std::string record;
  if (space == 'x') {
    record = " ";
  } else if (space != 'a') {
    return;
  }
  record.append(text.substr(0, usedLength(text)));
  if (text.empty()) record.push_back(' ');
  if (!toTerminal) {
    units().writeLine(unit, record);
    return;
  }
  RunState& rs = runState();
  const char route = rs.vmrun.pos(19);
  if (route == 'n' || route == 'b') units().writeLine(kStdoutUnit, record);
  if (route == 'l' || route == 'b') units().writeLine(rs.vmruni.word(3), record);
}
void VMTOW(char act, int32_t unit, char space, std::string_view text, Text status) { std::abort(); }
void VMWIDE(int32_t unit, int32_t& width, Text status) { std::abort(); }
void VMTO(std::string_view piece, Text status) { std::abort(); }
void VMTO1(std::string_view piece, std::string_view s1, int32_t i1, Text status) { std::abort(); }
void VMTO2(std::string_view piece1, std::string_view piece2, std::string_view s1,
           std::string_view s2, int32_t i1, int32_t i2, Text status) { std::abort(); }
void VMTO2I(std::string_view piece1, std::string_view piece2, int32_t i1, int32_t i2, Text status) { std::abort(); }
void VMTO2C(std::string_view piece1, std::string_view piece2, std::string_view s1,
            std::string_view s2, Text status) { std::abort(); }
void VMTO2R(std::string_view piece1, std::string_view piece2, std::string_view s1,
            std::string_view s2, float r1, float r2, Text status) { std::abort(); }
void VMTO2RB(std::string_view piece1, std::string_view piece2, float r1, float r2, Text status) { std::abort(); }
void VMTOL(std::string_view name, int32_t flag, Text status) { std::abort(); }
void VMTOAC(char act, int32_t unit, int32_t size, std::span<const std::string> array,
            int32_t first, int32_t n, Text status) { std::abort(); }

}  // namespace vm
