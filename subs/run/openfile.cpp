#include "subs/run/openfile.h"

namespace vm {

void OPSFPN(int32_t, std::string_view, std::string_view, std::string_view, int32_t,
            int32_t& recordLength, int32_t& opened, Text) {
  recordLength = 0;
  opened = 0;
}
void OPFLPN(int32_t, std::string_view, std::string_view, std::string_view, int32_t& opened, Text) {
  opened = 0;
}
void OPSFL(int32_t, int32_t, std::string_view, std::string_view, std::string_view, int32_t,
           std::string_view, int32_t, std::string_view, int32_t, int32_t& recordLength, Text,
           int32_t& nameLength, int32_t, int32_t& opened, Text) {
  recordLength = 0;
  nameLength = 1;
  opened = 0;
}
void OPFILE(int32_t, std::string_view, std::string_view, Text, int32_t& opened, Text) { opened = 0; }
void VMDFNM(int32_t& again, Text) { again = 0; }

}  // namespace vm
