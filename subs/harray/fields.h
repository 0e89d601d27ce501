// Items of one Header Array record: 4-byte little-endian integers and
// logicals, IEEE single reals, blank-padded texts, one after the other with no
// padding. FieldWriter builds a record's bytes; FieldReader takes items from
// the start of a record read, and remembers when it was asked for more bytes
// than the record holds (a read error for the caller).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

static_assert(std::endian::native == std::endian::little,
              "Header Array records are little-endian and are moved in bulk");

class FieldWriter {
 public:
  void int32(int32_t v) { bytes_.append(reinterpret_cast<const char*>(&v), 4); }
  // value cut or blank-padded to n characters.
  void text(std::string_view value, std::size_t n) {
    const std::size_t k = value.size() < n ? value.size() : n;
    bytes_.append(value.data(), k);
    bytes_.append(n - k, ' ');
  }
  // value at its own length.
  void text(std::string_view value) { bytes_.append(value); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class FieldReader {
 public:
  explicit FieldReader(std::string_view record) : rest_(record) {}

  bool int32(int32_t& v) {
    if (!take(4)) return false;
    std::memcpy(&v, rest_.data() - 4, 4);
    return true;
  }
  // n characters into out, cut or blank-padded to out's length.
  bool text(Text out, std::size_t n) {
    if (!take(n)) return false;
    fill(out, std::string_view(rest_.data() - n, n));
    return true;
  }
  // n characters as they stand.
  bool text(std::string& out, std::size_t n) {
    if (!take(n)) return false;
    out.assign(rest_.data() - n, n);
    return true;
  }
  // False once an item was asked for beyond the record's end.
  bool ok() const { return ok_; }

 private:
  bool take(std::size_t n) {
    if (!ok_ || n > rest_.size()) {
      ok_ = false;
      return false;
    }
    rest_.remove_prefix(n);
    return true;
  }

  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace vm
