#include "subs/harray/duplicates.h"

namespace vm {

void VMDPHS(std::string_view, Text, Text, int32_t, Text) {}

}  // namespace vm
