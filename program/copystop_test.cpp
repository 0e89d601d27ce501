/*
 * Tests copyUnclaimedArrays on byte images of header array files. OLD is opened from concatenated
 * 1x1 "2R" arrays and NEW is opened empty. The header list is filled by hand, and NEW's bytes
 * after closing are compared with the images expected. The cases cover skipping claimed entries,
 * copying in list order rather than file order, and stopping at the first failed read.
 */
#include "program/copystop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/state.h"
#include "modules/runstate.h"
#include "tests/support/harray_bytes.h"

namespace vosk {
namespace {

using vm::test::filler;
using vm::test::frame;
using vm::test::i32;
using vm::test::r32;

// The bytes of one 1x1 "2R" array under the given header and long name "m", holding the single
// value.
std::string matrix(std::string_view header, float value) {
  return vm::test::v1Header(header, "2R", "FULL", "m", {1, 1}) +
         frame(filler() + i32(1) + i32(1) + i32(1) + i32(1) + i32(1) + i32(1) + i32(1) + r32(value));
}

class CopyLoop : public vm::test::HeaderArrayTest {
 protected:
  void SetUp() override {
    HeaderArrayTest::SetUp();
    vm::runState().vmrun.pos(13) = 'y';  // echo arrays read and written
    // Starts from an empty header list so only the entries a test sets are copied.
    resetProgramState();
  }
  void TearDown() override {
    // Resetting again keeps this test's hand-filled list from reaching later tests.
    resetProgramState();
    HeaderArrayTest::TearDown();
  }
};

// Claimed arrays are passed over and stay claimed; the rest go in the list's
// order, whatever their order on OLD.
TEST_F(CopyLoop, CopiesUnclaimedEntriesInListOrder) {
  ProgramState& run = programState();
  // OLD holds CCCC first, so the output order shows that copying follows the list, not the file.
  run.oldFile.unit = openBytes(matrix("CCCC", 3.0f) + matrix("AAAA", 1.0f) + matrix("BBBB", 2.0f));
  run.newFile.unit = openNew();
  HeaderList& list = run.headers;
  list.HEDLST[0] = "AAAA";
  list.HEDLST[1] = "BBBB";
  list.HEDLST[2] = "CCCC";
  for (int i = 0; i < 3; ++i) list.TYPLST[static_cast<std::size_t>(i)] = "2R";
  // Marks BBBB as claimed, so it is neither copied nor announced.
  list.DONE[1] = 1;
  list.NHEAD = 3;
  // Two arrays are copied: AAAA and CCCC.
  EXPECT_EQ(copyUnclaimedArrays(run, status), 2);
  EXPECT_EQ(status, status70());
  EXPECT_TRUE(wroteLine("  Copying Header AAAA type 2R"));
  EXPECT_FALSE(wroteLine("  Copying Header BBBB type 2R"));
  EXPECT_EQ(list.DONE[0], 0);
  EXPECT_EQ(list.DONE[1], 1);
  // NEW holds AAAA before CCCC, the list's order.
  EXPECT_EQ(closeAndRead(run.newFile.unit), matrix("AAAA", 1.0f) + matrix("CCCC", 3.0f));
}

// A failed read stops the copy at once; what was written stays.
TEST_F(CopyLoop, StopsAtTheFirstFailure) {
  ProgramState& run = programState();
  run.oldFile.unit = openBytes(matrix("AAAA", 1.0f));
  run.newFile.unit = openNew();
  HeaderList& list = run.headers;
  list.HEDLST[0] = "AAAA";
  // GONE is not on OLD, so its read fails with "E-HEADER NOT FOUND". ZZZZ is never tried, and the
  // count stays at 1 for AAAA.
  list.HEDLST[1] = "GONE";
  list.HEDLST[2] = "ZZZZ";
  for (int i = 0; i < 3; ++i) list.TYPLST[static_cast<std::size_t>(i)] = "2R";
  list.NHEAD = 3;
  EXPECT_EQ(copyUnclaimedArrays(run, status), 1);
  EXPECT_EQ(status, status70("E-HEADER NOT FOUND"));
  EXPECT_FALSE(wroteLine("  Copying Header ZZZZ type 2R"));
  EXPECT_EQ(closeAndRead(run.newFile.unit), matrix("AAAA", 1.0f));
}

}  // namespace
}  // namespace vosk
