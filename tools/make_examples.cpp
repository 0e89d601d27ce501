// Writes the example OLD and SUP files of the examples folder with our own
// writers: make_examples DIR writes DIR/old.har and DIR/sup.har.
//
// OLD holds one array of every type the program copies: a real matrix ("2R"),
// an integer matrix ("2I"), strings ("1C"), a real array with set information
// and a dimension of size 1 ("RE") and real arrays of two and three dimensions
// ("RL"). SUP holds what the commands take beside an OLD array: a second
// operand of SALE's shape, weights, mapping vectors and a map matrix from the
// three commodities to two groups, and row, column and block targets for
// MATR with a block map of its rows. Every command of docs/commands.md has
// its example on these two files.
#include <cstdio>
#include <string>
#include <vector>

#include "modules/runstate.h"
#include "subs/harray/matrices.h"
#include "subs/harray/realwrite.h"
#include "subs/harray/strings.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tools/harfile.h"

namespace {

using tools::kOnes;
using tools::makeFile;
using vm::Dims7;

// Values 1.5, 2.5, ... for an array of n elements.
std::vector<float> rising(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i) + 1.5f;
  return v;
}

// Writes VALUES as a real array of type "RL" with the sizes of DIMS.
void putReal(int32_t unit, const char* header, const std::vector<float>& values, const Dims7& dims,
             const char* longName, std::string& st) {
  vm::PUT7R(unit, header, values, dims, kOnes, dims, longName, 8000, 0, st);
}

constexpr int kRows = 10;  // rows (industries) of MATR
constexpr int kCols = 5;   // columns (uses) of MATR

// MATR: small positive whole numbers, element (i, j) at i + kRows * j.
std::vector<float> flowMatrix() {
  std::vector<float> m(kRows * kCols);
  for (int j = 0; j < kCols; ++j) {
    for (int i = 0; i < kRows; ++i) m[i + kRows * j] = static_cast<float>(1 + (3 * i + 5 * j) % 7);
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string status(70, ' ');
  tools::beginQuietRun(status);

  bool ok = makeFile(dir + "/old.har", [](int32_t unit, std::string& st) {
    // Written out of order: the program works in the sorted order of the headers.
    const std::vector<float> flows = rising(6);
    vm::PUTRV(unit, "FLOW", flows.data(), 6, 1, 2, 3, "Flows between two regions", st);
    const std::vector<int32_t> map{1, 1, 2, 2};
    vm::PUTIV(unit, "MAPS", map.data(), 4, 1, 4, 1, "Industry to sector", st);
    const std::vector<std::string> regions{"north", "south"};
    vm::PUTCV(unit, "REGS", regions, 2, 1, 2, 5, "Regions", st);

    // Sales by commodity and region, with a dimension of size 1 in the middle.
    const Dims7 sales{3, 1, 2, 1, 1, 1, 1};
    const std::vector<std::string> stname{"COM", "ONE", "REG"};
    const std::vector<std::string> stelst{"k", "k", "k"};
    const std::vector<int32_t> elnum{0, 0, 0};
    const std::vector<int32_t> elad{1, 4, 5};
    const std::vector<std::string> ellist{"food", "mfg", "serv", "all", "north", "south"};
    vm::SetEltArgs sets;
    sets.ACDIMALL = 1;
    sets.ACDIM = 3;
    sets.coefficientName = "sales";
    sets.DOSETS = 1;
    sets.STNAME = stname;
    sets.STELST = stelst;
    sets.ELNUM = elnum;
    sets.ELAD = elad;
    sets.MMEL = 6;
    sets.ELLIST = ellist;
    vm::PUT7RE(unit, "SALE", rising(6), sales, kOnes, sales, 1, sets, "Sales by commodity and region",
               8000, 0, st);

    putReal(unit, "CUBE", rising(8), Dims7{2, 2, 2, 1, 1, 1, 1}, "A cube of values", st);
    putReal(unit, "MATR", flowMatrix(), Dims7{kRows, kCols, 1, 1, 1, 1, 1},
            "Flows from 10 industries to 5 uses", st);
  });
  ok = ok && makeFile(dir + "/sup.har", [](int32_t unit, std::string& st) {
    // For SALE (3 commodities x 2 regions).
    putReal(unit, "SHAR", {0.5f, 0.25f, 0.25f}, Dims7{3, 1, 1, 1, 1, 1, 1}, "Shares of each commodity",
            st);
    const std::vector<int32_t> map{1, 2, 2};
    vm::PUTIV(unit, "CMAP", map.data(), 3, 1, 3, 1, "Commodity to group", st);
    putReal(unit, "DSAL", {0.5f, -0.5f, 1.0f, 0.0f, 0.25f, 2.0f}, Dims7{3, 2, 1, 1, 1, 1, 1},
            "Change in sales by commodity and region", st);
    putReal(unit, "SPLW", {3.0f, 1.0f}, Dims7{2, 1, 1, 1, 1, 1, 1}, "Weights to split one element in two",
            st);
    // Commodity (row) to group (column): mfg goes half to each group.
    putReal(unit, "CMAT", {1.0f, 0.5f, 0.0f, 0.0f, 0.5f, 1.0f}, Dims7{3, 2, 1, 1, 1, 1, 1},
            "Shares of each commodity in each group", st);
    putReal(unit, "CWGT", {2.0f, 1.0f, 1.0f}, Dims7{3, 1, 1, 1, 1, 1, 1}, "Weight of each commodity", st);

    // For MATR (10 rows x 5 columns): targets with the same total, 214.
    putReal(unit, "RTGT", {22, 20, 24, 18, 25, 20, 19, 22, 20, 24}, Dims7{kRows, 1, 1, 1, 1, 1, 1},
            "Row targets of MATR", st);
    putReal(unit, "CTGT", {44, 42, 45, 38, 45}, Dims7{kCols, 1, 1, 1, 1, 1, 1}, "Column targets of MATR",
            st);
    putReal(unit, "CTG4", {44, 42, 45, 38}, Dims7{4, 1, 1, 1, 1, 1, 1},
            "Column targets of MATR's first 4 columns", st);
    // Rows 1 to 5 are block 1, rows 6 to 10 block 2; BTGT is block by column.
    // Its columns add up to CTGT, but its blocks to 80 and 134 where the row
    // targets of the blocks add up to 109 and 105: RASBLK, which fits each
    // block to its rows, and RASBLK2, which keeps the column totals too, then
    // give results whose columns differ.
    const std::vector<int32_t> blocks{1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
    vm::PUTIV(unit, "BMAP", blocks.data(), kRows, 1, kRows, 1, "Block of each row of MATR", st);
    putReal(unit, "BTGT", {30, 14, 6, 36, 20, 25, 12, 26, 12, 33}, Dims7{2, kCols, 1, 1, 1, 1, 1},
            "Targets of MATR by block of rows and column", st);
  });
  if (!ok) return 1;
  std::printf("wrote %s/old.har and %s/sup.har\n", dir.c_str(), dir.c_str());
  return 0;
}
