#include "program/arrays.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fpflags.h"
#include "program/dims.h"
#include "program/language.h"
#include "program/lines.h"
#include "program/state.h"
#include "subs/harray/realread.h"
#include "subs/harray/realwrite.h"
#include "subs/harray/sizes.h"
#include "subs/run/constants.h"
#include "subs/run/errors.h"
#include "subs/run/start.h"
#include "subs/run/status.h"

namespace vosk {

namespace {

// Upper-cases the header and claims its OLD array. Returns false when the header
// is not in the list (or the list is empty); a claimed array is an error.
bool claim(vm::Text header, std::span<const std::string> HEDLST, std::span<int32_t> DONE,
           int32_t nhead, vm::Text status) {
  UPCASE(header);
  const auto count = static_cast<std::size_t>(std::clamp<int64_t>(
      nhead, 0, static_cast<int64_t>(std::min(HEDLST.size(), DONE.size()))));
  std::size_t found = count;
  for (std::size_t i = 0; i < count; ++i) {
    if (vm::blankEqual(header.view(), HEDLST[i])) found = i;  // the last equal entry
  }
  if (found == count) return false;
  if (DONE[found] == 0) {
    DONE[found] = 1;
  } else {
    writeFree({" HEADER ", header, " ALREADY MODIFIED"});
    vm::fill(status, "E-ARRAY ALREADY PROCESSED");
  }
  return true;
}

// Writes the block of `array` with the declared sizes `sizes` whole, as an "RL"
// array with echo on; `trace` names the caller in the trace line of a failure.
void writeWhole(int32_t unit, std::string_view header, const vm::Dims7& sizes,
                std::span<const float> array, std::string_view longName, std::string_view trace,
                vm::Text status) {
  int32_t mmrlr = 0;
  vm::VMBNF1("mmrlr", mmrlr, status);
  if (vm::failed(status, trace)) return;
  // The writer reads the product of the sizes from the array: a caller that
  // passes more than the array holds is a fault of the program, never a file's.
  const bool negative = std::any_of(sizes.begin(), sizes.end(), [](int32_t d) { return d < 0; });
  if (negative || vm::sizeProduct(sizes) > static_cast<int64_t>(array.size())) {
    vm::failInternal(status, "E-Array sizes exceed the array written", trace);
    return;
  }
  constexpr vm::Dims7 kFirst{1, 1, 1, 1, 1, 1, 1};
  vm::PUT7R(unit, header, array, sizes, kFirst, sizes, longName, mmrlr, 1, status);
  if (vm::failed(status, trace)) return;
}

ThreadStarter& threadStarter() {
  static ThreadStarter starter;
  return starter;
}

// The thread count of the test seam (0: none), and the run's once read (0:
// not yet).
std::atomic<int32_t> testThreads{0};
std::atomic<int32_t> runThreads{0};

// How many threads forEachPart may use: the run's thread count, 1 to 4.
int64_t threadLimit() {
  int32_t threads = testThreads.load();
  if (threads <= 0) {
    threads = runThreads.load();
    if (threads <= 0) {
      threads = vm::defaultTeamSize();
      runThreads.store(threads);
    }
  }
  return std::clamp<int64_t>(threads, 1, 4);
}

std::thread startThread(std::function<void()> work) {
  if (threadStarter()) return threadStarter()(std::move(work));
  return std::thread(std::move(work));
}

}  // namespace

void setThreadStarterForTests(ThreadStarter starter) { threadStarter() = std::move(starter); }

void setThreadCountForTests(int32_t threads) {
  testThreads.store(std::max(threads, 0));
  runThreads.store(0);
}

void forEachPart(int64_t count, int64_t grain, const std::function<void(int64_t, int64_t)>& part) {
  if (count <= 0) return;
  grain = std::max<int64_t>(grain, 1);
  const int64_t parts = std::min(threadLimit(), count / grain);
  if (parts <= 1) {
    part(0, count);
    return;
  }
  // Part p covers [bound(p), bound(p + 1)): sizes differ by one at most.
  auto bound = [count, parts](int64_t p) { return count / parts * p + std::min(p, count % parts); };
  // What each part leaves: its exception, and the floating-point flags raised
  // on its helper thread.
  struct Outcome {
    std::exception_ptr failure;
    platform::ProblemFlags flags;
  };
  std::vector<Outcome> outcomes(static_cast<std::size_t>(parts));
  auto run = [&](int64_t p) {
    try {
      part(bound(p), bound(p + 1));
    } catch (...) {
      outcomes[static_cast<std::size_t>(p)].failure = std::current_exception();
    }
  };
  const platform::FloatingPointHandOver environment;
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<std::size_t>(parts - 1));
  std::vector<int64_t> here{0};  // the parts run on the calling thread
  here.reserve(static_cast<std::size_t>(parts));
  for (int64_t p = 1; p < parts; ++p) {
    try {
      helpers.push_back(startThread([&, p] {
        environment.adopt();
        run(p);
        outcomes[static_cast<std::size_t>(p)].flags = platform::ProblemFlags::raisedNow();
      }));
    } catch (const std::exception&) {
      here.push_back(p);  // the thread could not be started
    }
  }
  for (const int64_t p : here) run(p);
  for (std::thread& helper : helpers) helper.join();
  platform::ProblemFlags flags;
  for (const Outcome& outcome : outcomes) flags |= outcome.flags;
  flags.raise();
  for (const Outcome& outcome : outcomes) {
    if (outcome.failure) std::rethrow_exception(outcome.failure);
  }
}

void HEDOK1(vm::Text header, std::span<const std::string> HEDLST, std::span<int32_t> DONE,
            int32_t nhead, vm::Text status) {
  if (claim(header, HEDLST, DONE, nhead, status)) return;
  writeFree({" HEADER ", header, " IS NOT ON OLD FILE"});
  vm::fill(status, "E-NO SUCH ARRAY");
}

void HEDOK2(vm::Text header, std::span<const std::string> HEDLST, std::span<int32_t> DONE,
            int32_t nhead, vm::Text status) {
  claim(header, HEDLST, DONE, nhead, status);
}

void GETOLD(int32_t unit, vm::Text header, vm::Text expression, std::span<const std::string> HEDLST,
            std::span<int32_t> DONE, int32_t nhead, std::span<float> array, int64_t capacity,
            std::span<int32_t, 7> dims, int32_t& ndim, vm::Text longName, vm::Text status) {
  vm::fill(status, "");
  // The array is claimed before it is read: any later failure ends the run.
  HEDOK1(header, HEDLST, DONE, nhead, status);
  if (vm::isError(status)) return;
  GETSUP(unit, header, expression, array, capacity, dims, ndim, longName, status);
}

void GETSUP(int32_t unit, std::string_view header, vm::Text expression, std::span<float> array,
            int64_t capacity, std::span<int32_t, 7> dims, int32_t& ndim, vm::Text longName,
            vm::Text status) {
  vm::fill(status, "");
  DimensionList onFile{};
  GETMAT(unit, header, onFile, array, capacity, longName, status);
  if (vm::isError(status)) return;
  PARSDM(expression, dims, ndim, status);
  if (vm::isError(status)) return;
  LOOSEM(dims, onFile, status);
}

void GETMAT(int32_t unit, std::string_view header, std::span<int32_t, 7> dims,
            std::span<float> array, int64_t capacity, vm::Text longName, vm::Text status) {
  // The reader never stores beyond the capacity it is given.
  const int64_t room = std::min(capacity, static_cast<int64_t>(array.size()));
  vm::Dims7 sizes{};
  vm::GTRVAD(unit, header, array, room, "mmreal", 1, sizes, kMaxDimensions, longName, 1, status);
  std::copy(sizes.begin(), sizes.end(), dims.begin());
}

void PUTMAT(int32_t unit, std::string_view header, std::span<int32_t, 7> dims,
            std::span<const float> array, std::string_view longName, vm::Text status) {
  // The caller sees the compacted list afterwards.
  int32_t count = 0;
  REGDM7(dims, count);
  vm::Dims7 sizes{};
  std::copy(dims.begin(), dims.end(), sizes.begin());
  writeWhole(unit, header, sizes, array, longName, "putmat", status);
}

void PUT3(int32_t unit, std::string_view header, int32_t n1, int32_t n2, int32_t n3,
          std::span<const float> array, std::string_view longName, vm::Text status) {
  writeWhole(unit, header, vm::Dims7{n1, n2, n3, 1, 1, 1, 1}, array, longName, "put3", status);
}

}  // namespace vosk
