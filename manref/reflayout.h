// Manual references laid out as text lines, and the two entry points of the
// catalogue (module vmmanref).
//
// A reference reads
//   [See Section 48.3 of the VELMORA Manual, "Interactive and ... log files".][TopicID:vmd1.5.3]
// ("Chapter" for a section number without a '.'), laid out on one line of at
// most ReqMaxLL characters or continued on a second line.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Lays the reference out on manRefMess1 (after indent1 blanks) and, when it does
// not fit, manRefMess2 (after indent2 blanks); both lines must hold at least
// ReqMaxLL characters (0 means 79; otherwise 48 to 79). Indents are taken as 0
// to 21. twoLines := 1 when line 2 is used; the lengths are the used lengths.
void VMFMTMRTTS(std::string_view topicId, std::string_view sectionNo, std::string_view title,
                bool writeTopicId, int32_t reqMaxLL, int32_t indent1, Text manRefMess1,
                int32_t& lenManRefMess1, int32_t indent2, Text manRefMess2, int32_t& lenManRefMess2,
                int32_t& twoLines, Text status);

// The reference of the topic on two lines for the caller (the option help).
// The catalogue is set up on the first call of the run. When the catalogue is
// not in use, line 1 is indent1 blanks and oldRef.
void MANREFR2L(std::string_view topicId, std::string_view oldRef, int32_t reqMaxLL, int32_t indent1,
               Text manRefMess1, int32_t& lenManRefMess1, int32_t indent2, Text manRefMess2,
               int32_t& lenManRefMess2, Text status);

// Writes the reference of the topic to the terminal and the log, on lines of at
// most 79 characters, followed by the note lines of the lookup.
void MANREFTT(std::string_view topicId, std::string_view oldRef, Text status);

}  // namespace vm
