// Test support for the command handlers: OLD, SUP and NEW files on units of
// the program state, a command line split into words as the command loop does
// it, and the arrays a command wrote to NEW read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/runstate.h"
#include "program/arrays.h"
#include "program/commands.h"
#include "program/state.h"
#include "program/stops.h"
#include "subs/harray/realwrite.h"
#include "tests/support/harray_bytes.h"

namespace vosk::test {

// A real array of a fixture file.
struct RealArray {
  std::string header;
  vm::Dims7 sizes;
  std::vector<float> values;
  std::string longName = "fixture array";
};

// An integer matrix ("2I") of a fixture file.
struct IntMatrix {
  std::string header;
  int32_t rows;
  int32_t columns;
  std::vector<int32_t> values;
  std::string longName = "mapping";
};

// The end of the process, turned into an exception the test catches.
struct ProcessEnded {
  int code;
};

class CommandTest : public vm::test::HeaderArrayTest {
 protected:
  void SetUp() override {
    HeaderArrayTest::SetUp();
    vm::runState().vmrun.pos(13) = 'y';  // echo arrays read and written
    resetProgramState();
    setProcessEndForTests([](int code) { throw ProcessEnded{code}; });
  }
  void TearDown() override {
    setProcessEndForTests({});
    resetProgramState();
    HeaderArrayTest::TearDown();
  }

  // The bytes of a file holding the real arrays, then the integer matrices.
  std::string fileOf(const std::vector<RealArray>& reals, const std::vector<IntMatrix>& ints = {}) {
    const int32_t unit = openNew("fixture.har");
    const vm::Dims7 first{1, 1, 1, 1, 1, 1, 1};
    for (const RealArray& a : reals) {
      vm::PUT7R(unit, vm::fixed(a.header, kHeaderLength), a.values, a.sizes, first, a.sizes, a.longName, 8000, 0, status);
      EXPECT_TRUE(vm::isBlank(status)) << status;
    }
    std::string bytes = closeAndRead(unit, "fixture.har");
    using vm::test::i32;
    for (const IntMatrix& m : ints) {
      std::string block = vm::test::filler() + i32(1) + i32(m.rows) + i32(m.columns) + i32(1) +
                          i32(m.rows) + i32(1) + i32(m.columns);
      for (int32_t v : m.values) block += i32(v);
      bytes += vm::test::v1Header(m.header, "2I", "FULL", m.longName, {m.rows, m.columns}) +
               vm::test::frame(block);
    }
    return bytes;
  }

  // OLD holds the real arrays (listed in the header list), SUP the weights and
  // maps; NEW is empty.
  void openFiles(const std::vector<RealArray>& old, const std::vector<RealArray>& supReals = {},
                 const std::vector<IntMatrix>& supInts = {}) {
    ProgramState& run = programState();
    run.oldFile.unit = openBytes(fileOf(old), true, "old.har");
    run.supFile.unit = openBytes(fileOf(supReals, supInts), true, "sup.har");
    run.newFile.unit = openNew("new.har");
    for (const RealArray& a : old) {
      const auto at = static_cast<std::size_t>(run.headers.NHEAD++);
      run.headers.HEDLST[at] = vm::fixed(a.header, kHeaderLength);
      run.headers.TYPLST[at] = "RL";
    }
    clearOutput();
  }

  // Splits the line into words as the command loop does and runs the handler.
  void runLine(const std::string& line, CommandHandler handler) {
    ProgramState& run = programState();
    vm::fill(run.CMDLIN, line);
    ASSERT_TRUE(prepareCommandLine(run));
    clearOutput();
    handler(run, status);
  }

  // The real arrays written to NEW, in order: header, compacted sizes, values.
  struct Written {
    std::string header;
    DimensionList dims;
    std::vector<float> values;
  };
  std::vector<Written> written(const std::vector<std::string>& headers) {
    const std::string bytes = closeAndRead(programState().newFile.unit, "new.har");
    const int32_t unit = openBytes(bytes, true, "check.har");
    std::vector<Written> result;
    for (const std::string& header : headers) {
      Written w{header, {}, std::vector<float>(4096, 0.0f)};
      std::string longName = vm::blanks(kLongNameLength);
      std::string readStatus = status70();
      GETMAT(unit, header, w.dims, w.values, 4096, longName, readStatus);
      EXPECT_EQ(readStatus, status70()) << header;
      int64_t n = 1;
      for (int32_t d : w.dims) n *= d;
      w.values.resize(static_cast<std::size_t>(std::clamp<int64_t>(n, 0, 4096)));
      result.push_back(w);
    }
    return result;
  }

  static std::vector<float> count(int n) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    return v;
  }
};

}  // namespace vosk::test
