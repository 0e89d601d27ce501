// Module xr_random_number: the generator behind the random digits of temporary names.
#pragma once

#include <cstdint>

#include "subs/run/text.h"

namespace vm {

void SEED_RANDOM();
int64_t NEXT_RANDOM_I8();
void RANDOM_STR_CH19(Text text);

}  // namespace vm
