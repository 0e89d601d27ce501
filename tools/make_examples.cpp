// Writes the example OLD and SUP files of the examples folder with our own
// writers: make_examples DIR writes DIR/old.har and DIR/sup.har.
//
// OLD holds one array of every type the program copies: a real matrix ("2R"),
// an integer matrix ("2I"), strings ("1C"), a real array with set information
// and a dimension of size 1 ("RE") and a real array of three dimensions ("RL").
// SUP holds a real vector and a mapping vector for the commands that take a
// second operand.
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

    const Dims7 cube{2, 2, 2, 1, 1, 1, 1};
    vm::PUT7R(unit, "CUBE", rising(8), cube, kOnes, cube, "A cube of values", 8000, 0, st);
  });
  ok = ok && makeFile(dir + "/sup.har", [](int32_t unit, std::string& st) {
    const Dims7 shares{3, 1, 1, 1, 1, 1, 1};
    vm::PUT7R(unit, "SHAR", std::vector<float>{0.5f, 0.25f, 0.25f}, shares, kOnes, shares,
              "Shares of each commodity", 8000, 0, st);
    const std::vector<int32_t> map{1, 2, 2};
    vm::PUTIV(unit, "CMAP", map.data(), 3, 1, 3, 1, "Commodity to group", st);
  });
  if (!ok) return 1;
  std::printf("wrote %s/old.har and %s/sup.har\n", dir.c_str(), dir.c_str());
  return 0;
}
