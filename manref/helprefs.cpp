// The reference rows of the options help, laid out from the manual reference
// catalogue.

#include "manref/reflayout.h"
#include "subs/dialogue/menu.h"

namespace vm {

namespace {

// The reference fills rows of at most this many characters, indented as the
// text of the help screen is, its second row one blank further.
constexpr int32_t kReferenceLength = 67;
constexpr int32_t kFirstIndent = 11;
constexpr int32_t kSecondIndent = 12;

}  // namespace

void helpReferenceLines(std::string_view topicId, std::string_view oldRef, Text row1, Text row2,
                        Text status) {
  int32_t length1 = 0;
  int32_t length2 = 0;
  // MANREFR2L writes its own trace line; the help adds its own.
  MANREFR2L(topicId, oldRef, kReferenceLength, kFirstIndent, row1, length1, kSecondIndent, row2,
            length2, status);
}

}  // namespace vm
