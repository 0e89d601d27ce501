// Module xr_random_number: a small xorshift-style generator whose only use is
// the random digits in the names of converted temporary copies (VMLAHTMN). The
// start of a run seeds it once; nothing re-seeds.
//
// All arithmetic is 64-bit two's complement with wrap-around. It is done on
// unsigned values so that shifts and sums are defined for every state; the
// absolute value of the most negative number is that number itself.
#include "modules/xr_random_number.h"

#include <cstdint>
#include <memory>
#include <string>

#include "modules/runstate.h"
#include "platform/os.h"

namespace vm {

namespace {

// |v| with wrap-around: the most negative value stays as it is.
uint64_t wrappedAbs(uint64_t v) { return static_cast<int64_t>(v) < 0 ? 0 - v : v; }

}  // namespace

// Seeds from the address of a freshly obtained block and the system clock, so
// that two runs draw different sequences without any setting.
void SEED_RANDOM() {
  // Failing to obtain the block ends the program (std::bad_alloc is not caught).
  auto block = std::make_unique<int64_t>(0);
  const uint64_t address = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(block.get()));
  const uint64_t c = static_cast<uint64_t>(platform::clockCount());
  auto& s = runState().xrRandom.s;
  s[0] = static_cast<int64_t>(address << 32);
  s[1] = static_cast<int64_t>(c);
  const uint64_t r = static_cast<uint64_t>(NEXT_RANDOM_I8());
  s[0] = static_cast<int64_t>(r ^ c);
}

int64_t NEXT_RANDOM_I8() {
  auto& s = runState().xrRandom.s;
  uint64_t x = static_cast<uint64_t>(s[0]);
  const uint64_t y = static_cast<uint64_t>(s[1]);
  s[0] = static_cast<int64_t>(y);
  x ^= x << 23;
  const uint64_t t = x ^ y ^ (x >> 17) ^ (y >> 26);
  const uint64_t s2 = wrappedAbs(t);
  s[1] = static_cast<int64_t>(s2);
  return static_cast<int64_t>(wrappedAbs(y + s2));
}

// The next number as exactly 19 decimal digits with leading zeros. The one
// value without a positive counterpart (the most negative) is written by its
// magnitude, which also has 19 digits.
void RANDOM_STR_CH19(Text text) {
  uint64_t v = static_cast<uint64_t>(NEXT_RANDOM_I8());
  v = wrappedAbs(v);
  std::string digits(19, '0');
  for (std::size_t i = digits.size(); i-- > 0 && v != 0;) {
    digits[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  fill(text, digits);
}

}  // namespace vm
