// Array access shared by the commands: header checks against the OLD header
// list, reading a real array of OLD or SUP against a dimension expression and
// writing a result to NEW.
//
// A header check upper-cases the header in place, finds it in the header list
// (compared blank-padded) and claims the OLD array: its processed flag goes
// from 0 to 1, and COPY passes claimed arrays over. Each OLD array can be
// claimed once.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "subs/run/text.h"

namespace vosk {

// Header check of an OLD array: a header not in the list writes " HEADER ",
// the header and " IS NOT ON OLD FILE" and gives "E-NO SUCH ARRAY"; a claimed
// array writes " HEADER ", the header and " ALREADY MODIFIED" and gives
// "E-ARRAY ALREADY PROCESSED". The status is left alone on success.
void HEDOK1(vm::Text header, std::span<const std::string> HEDLST, std::span<int32_t> DONE,
            int32_t nhead, vm::Text status);
// As HEDOK1, for a header that a command takes from SUP or writes to NEW: a
// header not in the list is accepted and nothing is claimed.
void HEDOK2(vm::Text header, std::span<const std::string> HEDLST, std::span<int32_t> DONE,
            int32_t nhead, vm::Text status);

// Header check (HEDOK1), read (GETMAT), parse of the expression (PARSDM) and
// loose match (LOOSEM). The caller receives the expression's list and count.
void GETOLD(int32_t unit, vm::Text header, vm::Text expression, std::span<const std::string> HEDLST,
            std::span<int32_t> DONE, int32_t nhead, std::span<float> array, int64_t capacity,
            std::span<int32_t, 7> dims, int32_t& ndim, vm::Text longName, vm::Text status);
// As GETOLD on SUP, without the header check.
void GETSUP(int32_t unit, std::string_view header, vm::Text expression, std::span<float> array,
            int64_t capacity, std::span<int32_t, 7> dims, int32_t& ndim, vm::Text longName,
            vm::Text status);
// Reads a real array into the work array from its first element; dims receives
// the file's dimension list.
void GETMAT(int32_t unit, std::string_view header, std::span<int32_t, 7> dims,
            std::span<float> array, int64_t capacity, vm::Text longName, vm::Text status);
// Compacts the list in place (REGDM7) and writes the array to NEW as "RL",
// without set and element information; a failure writes the trace line of
// "putmat".
void PUTMAT(int32_t unit, std::string_view header, std::span<int32_t, 7> dims,
            std::span<const float> array, std::string_view longName, vm::Text status);
// Writes an n1 x n2 x n3 array as PUTMAT does, without compaction.
void PUT3(int32_t unit, std::string_view header, int32_t n1, int32_t n2, int32_t n3,
          std::span<const float> array, std::string_view longName, vm::Text status);

// Runs part(begin, end) over consecutive ranges that together cover
// [0, count), each at least `grain` long, on as many threads as the run's
// thread count (the one the start-up line prints, read once), four at most:
// the calling thread and helper threads (std::thread), all joined before it
// returns, also when a part throws. The parts must be independent: each writes
// only results of its own range. A count of at most one grain, or a thread
// count of 1, runs on the calling thread alone.
//
// The run ends as on one thread: each helper starts with the caller's
// floating-point environment (rounding mode, masks) and no exception flag
// raised, and the flags its part raised are raised on the calling thread after
// the join. A part whose thread cannot be started runs on the calling thread.
// The first exception of a part (in the order of the ranges) is thrown again
// once all are joined.
void forEachPart(int64_t count, int64_t grain, const std::function<void(int64_t, int64_t)>& part);

// Test seams of forEachPart, undone by an empty function or 0.
// Starts each helper thread in place of std::thread: it receives the thread's
// work and returns the started thread, or throws (as std::thread throws
// std::system_error when a thread cannot be started).
using ThreadStarter = std::function<std::thread(std::function<void()>)>;
void setThreadStarterForTests(ThreadStarter starter);
// The thread count forEachPart takes in place of the run's. With 0, the run's
// count is read again at the next use.
void setThreadCountForTests(int32_t threads);

}  // namespace vosk
