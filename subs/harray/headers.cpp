#include "subs/harray/headers.h"

namespace vm {

void GETNEXTHEADERON4BFILE(int32_t, int32_t, int32_t& found, Text, int32_t& recordsRead,
                           int32_t& atEnd, Text) {
  found = 0;
  recordsRead = 0;
  atEnd = 1;
}

void PS4BFS(int32_t, std::string_view, int32_t& found, Text) { found = 0; }

void LSTHD2(int32_t, int32_t, int32_t, std::string_view, std::span<std::string>, int32_t& count,
            Text) {
  count = 0;
}

void LSTHDS(int32_t, int32_t, std::string_view, std::span<std::string>, int32_t firstEntry,
            int32_t& count, std::span<std::string>, std::span<int32_t>, int32_t,
            std::span<std::string>, int32_t, int32_t, int32_t, std::span<std::string>,
            std::span<int32_t>, std::string_view, Text) {
  count = firstEntry - 1;
}

void DUPHD(int32_t, std::span<const std::string>, int32_t& distinct, Text) { distinct = 1; }

void STHSAN(int32_t, std::span<std::string>, int32_t, std::span<std::string>, std::span<int32_t>,
            int32_t, std::span<std::string>, std::span<std::string>, std::span<int32_t>, Text) {}

int64_t ANVAL(std::string_view, Text) { return 0; }

void GRVCNM(int32_t, std::string_view, std::span<const std::string>,
            std::span<const std::string>, std::span<const int32_t>, std::string_view,
            std::span<const int32_t>, std::string_view, Text, int32_t& usedLength, Text) {
  usedLength = 0;
}

void CLNWHF(int32_t, std::string_view, Text) {}

}  // namespace vm
