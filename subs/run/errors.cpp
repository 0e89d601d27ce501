// Not built yet.
#include "subs/run/errors.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void PERET(std::string_view name) { std::abort(); }
void PERETM(std::string_view name, std::string_view status) { std::abort(); }
void VMPGER(int32_t unit, std::string_view text) { std::abort(); }
void DCDEV(std::string_view errval, Text status) { std::abort(); }
void TSTEQI(int32_t a, int32_t b, std::string_view errval, Text status) { std::abort(); }
void TSTLEI(int32_t a, int32_t b, std::string_view errval, Text status) { std::abort(); }
void TSTEQC(std::string_view c1, std::string_view c2, std::string_view errval, Text status) { std::abort(); }
void INCPAR(int32_t need, int32_t have, std::string_view name, Text status) { std::abort(); }
void VMIWER(int32_t iostat, Text status) { std::abort(); }

}  // namespace vm
