// Not built yet.
#include "modules/xr_random_number.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void SEED_RANDOM() { std::abort(); }
int64_t NEXT_RANDOM_I8() { std::abort(); }
void RANDOM_STR_CH19(Text text) { std::abort(); }

}  // namespace vm
