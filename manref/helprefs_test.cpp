// The reference rows of the options help, as the catalogue lays them out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manref/reftest.h"
#include "manref/vmmanref.h"
#include "modules/runstate.h"
#include "subs/dialogue/menu.h"
#include "subs/run/status.h"
#include "tests/support/capture.h"

namespace vm {
namespace {

// No local catalogue: it is looked for in the test's empty directory.
class HelpRefsTest : public test::ManRefTest {
 protected:
  struct Rows {
    std::string row1 = std::string(kHelpWidth, '#');
    std::string row2 = std::string(kHelpWidth, '#');
    std::string status = status70();
  };
  static Rows rows(std::string_view topicId, std::string_view oldRef) {
    Rows r;
    helpReferenceLines(topicId, oldRef, r.row1, r.row2, r.status);
    return r;
  }
};

TEST_F(HelpRefsTest, ReferencesOfTheHelpTopics) {
  struct Case {
    std::string topicId, row1, row2;
  };
  const std::string i11(11, ' '), i12(12, ' ');
  const std::vector<Case> cases = {
      // The title is broken at its last blank within 67 columns; the topic
      // identifier no longer fits on the second row.
      {"vmd1.5.3", i11 + "[See Section 48.3 of the VELMORA Manual, \"Interactive",
       i12 + "and batch operation, stored-input and log files\".]"},
      {"vmd1.5.4", i11 + "[See Section 48.4 of the VELMORA Manual, \"Other program",
       i12 + "options\".][TopicID:vmd1.5.4]"},
      {"vmd1.5.3.3", i11 + "[See Section 48.3.3 of the VELMORA Manual, \"Terminal",
       i12 + "output and log files\".][TopicID:vmd1.5.3.3]"},
  };
  for (const Case& c : cases) {
    const Rows r = rows(c.topicId, "[See Section 5.3 of VMD-1]");
    EXPECT_TRUE(isBlank(r.status)) << r.status;
    EXPECT_EQ(r.row1, fixed(c.row1, kHelpWidth)) << c.topicId;
    EXPECT_EQ(r.row2, fixed(c.row2, kHelpWidth)) << c.topicId;
    EXPECT_LE(trimRight(r.row1).size(), 67u);
    EXPECT_LE(trimRight(r.row2).size(), 67u);
  }
  EXPECT_TRUE(out().empty());
}

TEST_F(HelpRefsTest, WithoutTheCatalogueTheOldReferenceIsShown) {
  vmmanref().use_vmmanref = false;
  struct Case {
    std::string oldRef, row1;
  };
  const std::vector<Case> cases = {
      {"[See Section 5.3 of VMD-1]", std::string(11, ' ') + "[See Section 5.3 of VMD-1]"},
      // The store-inputs topic's reference keeps its own leading blank.
      {" [See section 5.3 of VMD-1.]", std::string(12, ' ') + "[See section 5.3 of VMD-1.]"},
  };
  for (const Case& c : cases) {
    const Rows r = rows("vmd1.5.3", c.oldRef);
    EXPECT_TRUE(isBlank(r.status));
    EXPECT_EQ(r.row1, fixed(c.row1, kHelpWidth));
    EXPECT_EQ(r.row2, std::string(kHelpWidth, ' '));
  }
  // With the indent the old reference must stay within 79 columns.
  const Rows fits = rows("vmd1.5.3", std::string(68, 'x'));
  EXPECT_TRUE(isBlank(fits.status));
  EXPECT_EQ(fits.row1, std::string(11, ' ') + std::string(68, 'x'));
  const Rows r = rows("vmd1.5.3", std::string(69, 'x'));
  EXPECT_EQ(trimRight(r.status), "E-Old manual ref string longer than defaultMaxLL");
  EXPECT_TRUE(internalError());
  expectOrigin("MANREFR2L", "E-Old manual ref string longer than defaultMaxLL");
}

TEST_F(HelpRefsTest, UnknownTopicFailsTheHelp) {
  const Rows r = rows("vmd9.9.9", "");
  EXPECT_TRUE(isError(r.status));
  expectTrace("MANREFR2L");
}

}  // namespace
}  // namespace vm
