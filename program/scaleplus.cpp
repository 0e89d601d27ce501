/*
 * Runs four commands on whole arrays and the two loops behind them. Each handler takes its header
 * from the command words, checks the header against OLD's header list and claims it, reads into
 * the shared work arrays OLDARR and SUPARR (each viewed as kMmreal floats), and writes the result
 * to NEW with PUTMAT. Any error status returns at once, so a refused command writes nothing to
 * NEW. PLUS also checks the two arrays' dimensions and folds their seven sizes into three before
 * ADD3 adds them into NEWARR.
 */
#include "program/scaleplus.h"

#include <algorithm>
#include <string>

#include "program/arrays.h"
#include "program/checks.h"
#include "program/dims.h"
#include "program/lines.h"
#include "program/stops.h"
#include "subs/harray/sizes.h"
#include "subs/run/status.h"

namespace vosk {

namespace {

// Views a work array as all kMmreal of its floats, so the loops can bound their element count by
// the span's size.
std::span<float> whole(float* array) { return {array, static_cast<std::size_t>(kMmreal)}; }

// Product of three sizes through sizeProduct; ADD3 calls it only after all three sizes are known
// to be positive.
int64_t elements(int32_t n1, int32_t n2, int32_t n3) {
  const int32_t sizes[] = {n1, n2, n3};
  return vm::sizeProduct(sizes);
}

}  // namespace

void SCALE7(std::span<float> array, std::span<const int32_t, 7> dims, int32_t numerator,
            int32_t denominator) {
  // The sizes come from a file: no more elements than the array holds.
  const int64_t n = std::min(vm::sizeProduct(dims), static_cast<int64_t>(array.size()));
  // A size of 0 makes n = 0, so the array is left as it is.
  if (n < 1) return;
  const auto num = static_cast<float>(numerator);
  const auto den = static_cast<float>(denominator);
  float* x = array.data();
#pragma omp simd
  for (int64_t i = 0; i < n; ++i) {
    // The product is rounded to single precision before the division. The largest float times 2,
    // divided by 2, gives infinity, not the largest float.
    const float product = x[i] * num;
    x[i] = product / den;
  }
}

void ADD3(std::span<const float> a, int32_t na1, int32_t na2, int32_t na3, std::span<const float> b,
          int32_t nb1, int32_t nb2, int32_t nb3, std::span<float> c, int32_t nc1, int32_t nc2,
          int32_t nc3) {
  // Every size must match in all three shapes. For example, 1 x 2 x 3 against 1 x 3 x 2 disagrees
  // even though both hold 6 elements.
  const bool agree = nc1 == na1 && na1 == nb1 && nc2 == na2 && na2 == nb2 && nc3 == na3 && na3 == nb3;
  // Agreeing shapes with a size of 0 or below return here, before the size check, so no message is
  // written.
  if (agree && (na1 <= 0 || na2 <= 0 || na3 <= 0)) return;
  const int64_t n = agree ? elements(na1, na2, na3) : 0;
  const auto fits = [n](std::size_t size) { return n <= static_cast<int64_t>(size); };
  // n is 0 when the shapes disagree, but that case stops here anyway, so the loop never runs with
  // a wrong count.
  if (!agree || !fits(a.size()) || !fits(b.size()) || !fits(c.size())) {
    writeFree({"Program Error - Array mismatch"});
    writeFree({" oldarr ", na1, na2, na3});
    writeFree({" suparr ", nb1, nb2, nb3});
    writeFree({" newarr ", nc1, nc2, nc3});
    consistencyStop();
  }
  // Column-major over equal shapes: element (i, j, k) is at the same place in all three.
  // Each element is read before it is written, so C may be A or B itself.
  const float* x = a.data();
  const float* y = b.data();
  float* z = c.data();
#pragma omp simd
  for (int64_t i = 0; i < n; ++i) z[i] = x[i] + y[i];
}

// The line is written before HEDOK1, so it appears even for a refused header, in the case it was
// typed. HEDOK1's status is left for the command loop.
void deleteCommand(ProgramState& run, vm::Text status) {
  std::string header = headerOfWord(run.words.WORDS[1]);
  writeFree({"Deleting array ", header});
  HeaderList& list = run.headers;
  HEDOK1(header, list.HEDLST, list.DONE, list.NHEAD, status);
}

void scaleCommand(ProgramState& run, vm::Text status) {
  const CommandWords& w = run.words;
  std::string header = headerOfWord(w.WORDS[1]);
  // Words 2 and 3 hold the integers of the ratio. They are written with the header before any
  // check.
  const int32_t numerator = w.IVALS[2];
  const int32_t denominator = w.IVALS[3];
  writeFree({"Scaling array ", header, " by ", numerator, "/", denominator});
  HeaderList& list = run.headers;
  // The claim comes first: an unknown or already claimed header reads nothing and writes nothing.
  HEDOK1(header, list.HEDLST, list.DONE, list.NHEAD, status);
  if (vm::isError(status)) return;
  Vosk1& work = workArrays();
  DimensionList dims{};
  std::string longName = vm::blanks(kLongNameLength);
  GETMAT(run.oldFile.unit, header, dims, whole(work.OLDARR), kMmreal, longName, status);
  if (vm::isError(status)) return;
  // The array is scaled in place in OLDARR, then written under the same header and long name as
  // read.
  SCALE7(whole(work.OLDARR), dims, numerator, denominator);
  PUTMAT(run.newFile.unit, header, dims, whole(work.OLDARR), longName, status);
}

void addCommand(ProgramState& run, vm::Text status) {
  std::string header = headerOfWord(run.words.WORDS[1]);
  HeaderList& list = run.headers;
  // HEDOK2 accepts a header that is not on OLD and claims one that is. The SUP array then goes to
  // NEW unchanged.
  HEDOK2(header, list.HEDLST, list.DONE, list.NHEAD, status);
  if (vm::isError(status)) return;
  Vosk1& work = workArrays();
  DimensionList dims{};
  std::string longName = vm::blanks(kLongNameLength);
  GETMAT(run.supFile.unit, header, dims, whole(work.SUPARR), kMmreal, longName, status);
  if (vm::isError(status)) return;
  PUTMAT(run.newFile.unit, header, dims, whole(work.SUPARR), longName, status);
}

void plusCommand(ProgramState& run, vm::Text status) {
  const CommandWords& w = run.words;
  std::string oldHeader = headerOfWord(w.WORDS[1]);
  std::string oldExpression = expressionOfWord(w.WORDS[2]);
  const std::string supHeader = headerOfWord(w.WORDS[3]);
  std::string supExpression = expressionOfWord(w.WORDS[4]);
  HeaderList& list = run.headers;
  Vosk1& work = workArrays();
  DimensionList oldDims{};
  DimensionList supDims{};
  int32_t nold = 0;
  int32_t nsup = 0;
  std::string oldName = vm::blanks(kLongNameLength);
  std::string supName = vm::blanks(kLongNameLength);
  // GETOLD claims the OLD header before any dimension check below, so a PLUS refused later still
  // leaves the OLD array claimed.
  GETOLD(run.oldFile.unit, oldHeader, oldExpression, list.HEDLST, list.DONE, list.NHEAD,
         whole(work.OLDARR), kMmreal, oldDims, nold, oldName, status);
  if (vm::isError(status)) return;
  GETSUP(run.supFile.unit, supHeader, supExpression, whole(work.SUPARR), kMmreal, supDims, nsup,
         supName, status);
  if (vm::isError(status)) return;
  WRDIMS("Adding OLD array:", oldHeader, oldName, oldDims, nold);
  WRDIMS("To SUP array:", supHeader, supName, supDims, nsup);
  // DIFNDM and BADCND each return true after setting the status when they refuse. The second
  // compares all seven sizes.
  if (DIFNDM(oldDims, nold, supDims, nsup, status)) return;
  if (BADCND(oldDims != supDims ? 1 : 0, "OLD and SUP array dimensions mismatch", status)) return;
  int32_t nb1 = 0, nb2 = 0, nb3 = 0;
  int32_t na1 = 0, na2 = 0, na3 = 0;
  // The seven sizes are folded into three for ADD3. NEW's shape is passed as OLD's, so ADD3
  // compares only OLD's shape with SUP's.
  DM7TO3(supDims, nb1, nb2, nb3, 1);
  DM7TO3(oldDims, na1, na2, na3, 1);
  ADD3(whole(work.OLDARR), na1, na2, na3, whole(work.SUPARR), nb1, nb2, nb3, whole(work.NEWARR),
       na1, na2, na3);
  // The sum goes to NEW under OLD's header, dimensions and long name.
  PUTMAT(run.newFile.unit, oldHeader, oldDims, whole(work.NEWARR), oldName, status);
}

}  // namespace vosk
