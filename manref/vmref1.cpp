/*
 * Supplies the built-in catalogue from a compiled-in array of rows. GETNHELPID and GETHELPDATE
 * return its fixed count and date, and each SETMANREF_* copies one field of every row into the
 * caller's one-based table.
 */
#include "manref/vmref1.h"

#include <iterator>

namespace vm {

namespace {

struct BuiltInRow {
  std::string_view id;
  std::string_view sectionNo;
  std::string_view title;
};

constexpr BuiltInRow kRows[] = {
#include "manref/vmref1_rows.inc"
};

constexpr int32_t kRowCount = 1374;
constexpr int32_t kCatalogueDate = 20160131;
static_assert(std::size(kRows) == kRowCount);

template <typename Field>
void fillTable(TextRows table, Field field) {
  // The count is the table's rows or 1374, whichever is smaller. Table row i takes kRows[i-1]. A
  // table of 2000 rows gets rows 1 to 1374, and rows 1375 to 2000 are left as they were.
  const int32_t n = table.rows() < kRowCount ? table.rows() : kRowCount;
  for (int32_t i = 1; i <= n; ++i) fill(table.row(i), field(kRows[i - 1]));
}

}  // namespace

void GETNHELPID(int32_t& n, Text /*status*/) { n = kRowCount; }

void GETHELPDATE(int32_t& d, Text /*status*/) { d = kCatalogueDate; }

void SETMANREF_ID(TextRows table, int32_t /*n*/, Text /*status*/) {
  fillTable(table, [](const BuiltInRow& r) { return r.id; });
}

void SETMANREF_SECTIONNO(TextRows table, int32_t /*n*/, Text /*status*/) {
  fillTable(table, [](const BuiltInRow& r) { return r.sectionNo; });
}

void SETMANREF_TEXT(TextRows table, int32_t /*n*/, Text /*status*/) {
  fillTable(table, [](const BuiltInRow& r) { return r.title; });
}

}  // namespace vm
