#include "subs/harray/records.h"

namespace vm {

void INITHAEXTRAINFO(HAExtraInfo& extra, Text) { extra = HAExtraInfo(); }

void WRITER2HA7(int32_t, std::string_view, std::string_view, std::string_view, std::string_view,
                int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                int32_t, int32_t, int32_t, int32_t, int32_t& version, Text) {
  version = 1;
}

void WRITER2HAM(int32_t, std::string_view, std::string_view, std::string_view, std::string_view,
                int32_t, int32_t, int32_t& version, Text) {
  version = 1;
}

void RDR2HAV2(int32_t, Text, Text, int32_t, int32_t& ndim, std::span<int32_t>, Text,
              std::string_view, int32_t, int32_t, int32_t& isV2, HAExtraInfo& extra, Text) {
  ndim = 0;
  isV2 = 0;
  extra = HAExtraInfo();
}

void RDR2HA(int32_t, Text, Text, int32_t, int32_t& ndim, std::span<int32_t>, Text, Text) {
  ndim = 0;
}

void ISHAV1DTYPE(std::string_view, int32_t& result, Text) { result = 0; }

void ISDUMMYHAV2DTYPE(std::string_view, int32_t& isDummy, int32_t& version, Text) {
  isDummy = 0;
  version = -1099;
}

}  // namespace vm
