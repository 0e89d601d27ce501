// The fixture of the tests of the manual references: a library test whose
// reference state starts and ends fresh, the manual looked for in the test's
// own (at first empty) directory.
#pragma once

#include "manref/vmmanref.h"
#include "modules/runstate.h"
#include "subs/run/text.h"
#include "tests/support/capture.h"

namespace vm::test {

class ManRefTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    resetVmManRef();
    runState().vmbas1.envvaluevmdirknown = 1;
    runState().vmbas1.envvaluevmdirasstring = fixed(tempDir(), 512);
  }
  void TearDown() override {
    resetVmManRef();
    LibraryTest::TearDown();
  }
};

}  // namespace vm::test
