// Record layouts of unformatted files: the test for the other layout and the
// conversion into a temporary copy of this build's layout.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

void VMTCLF(std::string_view readCode, std::string_view inputName, std::string_view writeCode,
            std::string_view outputName, int32_t quiet, int32_t& done, int32_t& yes,
            Text status);
void WR_LSE(int32_t unit, std::string_view form, int32_t value, int32_t& extraBytes, Text status);
void GET_RL(int32_t unit, int32_t spare, int32_t& length, int32_t& extraBytes, int32_t& endOfFile,
            Text status);
void VMLAHTBF(std::string_view name, int32_t& reason, Text status);
void VMCVBF(std::string_view name, int32_t& converted, Text nameToOpen, Text status);
void VMLAHCVB(std::string_view name, int32_t report, int32_t& converted, Text nameToOpen,
              Text status);

}  // namespace vm
