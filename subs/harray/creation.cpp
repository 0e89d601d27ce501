#include "subs/harray/creation.h"

namespace vm {

void RCREPW(int32_t, std::string_view, int32_t, int32_t, Text) {}

}  // namespace vm
