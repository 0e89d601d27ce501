#include "subs/harray/setelements.h"

namespace vm {

void WRITESETELTINFO(int32_t, std::string_view, int32_t, std::span<const int32_t, 7>, bool, int32_t,
                     std::string_view, bool, std::span<const std::string>,
                     std::span<const std::string>, std::span<const int32_t>,
                     std::span<const int32_t>, int32_t, std::span<const std::string>, int32_t,
                     int32_t&, int32_t&, int32_t&, int32_t&, Text) {}
void RDHSE(int32_t, std::span<const int32_t, 7>, const HAExtraInfo&, char, bool&, int32_t&, Text,
           int32_t&, int32_t&, std::span<std::string>, bool&, int32_t, std::span<std::string>,
           std::span<int32_t>, std::span<std::string>, std::span<int32_t>, std::span<int32_t>,
           int32_t&, std::span<int32_t>, int32_t, std::string_view, std::span<std::string>,
           int32_t&, Text) {}
void RDHSET(int32_t, std::span<const int32_t, 7>, int32_t, const HAExtraInfo&, bool&, int32_t&,
            Text, int32_t&, int32_t&, std::span<std::string>, bool&, int32_t,
            std::span<std::string>, std::span<int32_t>, std::span<std::string>,
            std::span<int32_t>, int32_t&, Text) {}
void RDHSEB(int32_t, std::span<const int32_t, 7>, int32_t, const HAExtraInfo&, int32_t, int32_t,
            int32_t, std::span<std::string>, bool, int32_t, std::span<std::string>,
            std::span<int32_t>, std::span<std::string>, std::span<int32_t>, std::span<int32_t>,
            int32_t&, std::span<int32_t>, int32_t, std::string_view, std::span<std::string>,
            int32_t, Text) {}
void SKARB(int32_t, int32_t, std::string_view, Text, Text) {}
void VMCLOG(int32_t&) {}

}  // namespace vm
