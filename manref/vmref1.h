// The built-in manual reference catalogue (source vmref1): 1374 rows of topic
// identifier, section number and section title, dated 20160131. The rows are
// made by tools/gen_manref.py and kept in vmref1_rows.inc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// A caller's table of fixed-length texts held in one block of characters:
// `rows` texts of `width` characters each, row 1 first.
class TextRows {
 public:
  TextRows(char* data, int32_t rows, std::size_t width) : data_(data), rows_(rows), width_(width) {}
  int32_t rows() const { return rows_; }
  std::size_t width() const { return width_; }
  // Row i, one-based; 1 <= i <= rows().
  Text row(int32_t i) const {
    return Text(data_ + static_cast<std::size_t>(i - 1) * width_, width_);
  }

 private:
  char* data_;
  int32_t rows_;
  std::size_t width_;
};

// n := the number of rows of the built-in catalogue.
void GETNHELPID(int32_t& n, Text status);
// d := the date of the built-in catalogue, YYYYMMDD.
void GETHELPDATE(int32_t& d, Text status);
// Fill rows 1 to 1374 of the table with the identifiers, section numbers or
// titles, each blank-padded (or cut) to the table's width. n is not used; a
// table with fewer rows gets only the rows it has room for.
void SETMANREF_ID(TextRows table, int32_t n, Text status);
void SETMANREF_SECTIONNO(TextRows table, int32_t n, Text status);
void SETMANREF_TEXT(TextRows table, int32_t n, Text status);

}  // namespace vm
