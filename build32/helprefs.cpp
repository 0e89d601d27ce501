// The reference rows of the options help in the 32-bit build, which has no
// manual reference catalogue: two fixed rows naming the section of the
// system's document VMD-1 that the topic identifier stands for.

#include <string>

#include "subs/dialogue/menu.h"

namespace vm {

namespace {

// Topic identifiers of that document are "vmd1." followed by its section number.
constexpr std::string_view kDocumentPrefix = "vmd1.";

}  // namespace

void helpReferenceLines(std::string_view topicId, std::string_view /*oldRef*/, Text row1,
                        Text row2, Text /*status*/) {
  std::string_view section = trimRight(topicId);
  if (section.substr(0, kDocumentPrefix.size()) == kDocumentPrefix) {
    section.remove_prefix(kDocumentPrefix.size());
  }
  fill(row1, "           Further details are given in the VELMORA document VMD-1,");
  fill(row2, "           Section " + std::string(section) + ".");
}

}  // namespace vm
