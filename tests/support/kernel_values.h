// Test support for the array kernels: reproducible values, an exact
// comparison that tells NaN payloads and the sign of zero apart, and the
// arithmetic problems a kernel leaves raised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "subs/run/fpproblems.h"
#include "subs/run/text.h"

namespace vm::test {

// The arithmetic problems that the finish of a run would name after `work`,
// read from the processor's flags (cleared before and after): for example
// " arithmetic overflow, invalid operation", or "" for none.
template <class Work>
std::string problemsOf(Work work) {
  std::string text(128, ' ');
  std::string unused(70, ' ');
  int32_t found = 0;
  vm::VMAPRB(1, found, text, unused);
  work();
  vm::VMAPRB(1, found, text, unused);
  return std::string(vm::trimRight(text));
}

// Values from -2 to 1000 in a fixed pseudo-random order.
inline std::vector<float> someValues(std::size_t n, uint32_t seed) {
  std::vector<float> v(n);
  uint32_t x = seed * 2654435761u + 7u;
  for (float& f : v) {
    x = x * 1664525u + 1013904223u;
    f = static_cast<float>(x >> 22) * 0.977f - 2.0f;
  }
  return v;
}

// someValues with a NaN that carries a payload and a -0.0 among them.
inline std::vector<float> someValuesWithSpecials(std::size_t n, uint32_t seed) {
  std::vector<float> v = someValues(n, seed);
  const uint32_t payload = 0x7fc01234u;
  if (n > 3) std::memcpy(&v[n / 2], &payload, sizeof payload);
  if (n > 1) v[1] = -0.0f;
  return v;
}

// Whether the two hold the same bits.
inline bool sameBits(const std::vector<float>& x, const std::vector<float>& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

}  // namespace vm::test
