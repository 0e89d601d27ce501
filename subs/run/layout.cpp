// Not built yet.
#include "subs/run/layout.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void VMTCLF(std::string_view readCode, std::string_view inputName, std::string_view writeCode,
            std::string_view outputName, int32_t quiet, int32_t& done, int32_t& yes,
            Text status) { std::abort(); }
void WR_LSE(int32_t unit, std::string_view form, int32_t value, int32_t& extraBytes, Text status) { std::abort(); }
void GET_RL(int32_t unit, int32_t spare, int32_t& length, int32_t& extraBytes, int32_t& endOfFile,
            Text status) { std::abort(); }
void VMLAHTBF(std::string_view name, int32_t& reason, Text status) { std::abort(); }
void VMCVBF(std::string_view name, int32_t& converted, Text nameToOpen, Text status) { std::abort(); }
void VMLAHCVB(std::string_view name, int32_t report, int32_t& converted, Text nameToOpen,
              Text status) { std::abort(); }

}  // namespace vm
