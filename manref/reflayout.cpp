/*
 * Lays a topic's manual reference out as one or two lines no wider than a chosen width, or shows
 * the caller's old reference string when the catalogue is not in use. MANREFR2L fills two caller
 * buffers and MANREFTT writes the lines to the terminal. When the catalogue is in use, both go
 * through referenceLines, which sets the catalogue up on its first call, looks up the section
 * number, title and notes, then hands them to VMFMTMRTTS for layout. A failure in that path goes
 * through failedReference, which reports it once and adds the entry point's trace line.
 */
#include "manref/reflayout.h"

#include <algorithm>
#include <array>
#include <string>

#include "manref/vmmanref.h"
#include "modules/runstate.h"
#include "subs/run/errors.h"
#include "subs/run/linewriters.h"
#include "subs/run/status.h"

namespace vm {

namespace {

// Line widths are kept between kMinMaxLL and this; a requested width of zero means this one.
constexpr int32_t kDefaultMaxLL = 79;
constexpr int32_t kMinMaxLL = 48;
// Indents are blanks taken from a text of this many.
constexpr int32_t kMaxIndent = 21;
constexpr std::size_t kPieceLength = 30;
constexpr int32_t kNoteLines = 10;
constexpr std::size_t kNoteLength = 80;
constexpr std::size_t kTerminalLineLength = 99;

constexpr std::string_view kClose = "\".]";
constexpr std::string_view kMarker = "...\".]";

// A negative count gives no blanks and a count above 21 gives 21, so an indent never exceeds
// kMaxIndent columns.
std::string indent(int32_t n) {
  return blanks(static_cast<std::size_t>(std::clamp(n, 0, kMaxIndent)));
}

// Title(i:j), one-based and inclusive; empty when j < i.
std::string_view part(std::string_view title, int64_t i, int64_t j) {
  // Out-of-range bounds are pulled inside the title, so part("abc", 0, 5) gives "abc" rather than
  // failing.
  i = std::max<int64_t>(i, 1);
  j = std::min<int64_t>(j, static_cast<int64_t>(title.size()));
  if (j < i) return {};
  return title.substr(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(j - i + 1));
}

// Puts the overflow marker at columns m-6 to m-1 of the line; nothing follows it.
void applyMarker(std::string& line, int32_t m) {
  // The line is cut or padded to m-1 characters, then the six-character marker overwrites indexes
  // m-7 to m-2; for m=79 it fills indexes 72 to 77.
  line.resize(static_cast<std::size_t>(m - 1), ' ');
  line.replace(static_cast<std::size_t>(m - 7), kMarker.size(), kMarker);
}

int32_t used(std::string_view s) { return static_cast<int32_t>(usedLength(s)); }

}  // namespace

void VMFMTMRTTS(std::string_view topicId, std::string_view sectionNo, std::string_view title,
                bool writeTopicId, int32_t reqMaxLL, int32_t indent1, Text manRefMess1,
                int32_t& lenManRefMess1, int32_t indent2, Text manRefMess2, int32_t& lenManRefMess2,
                int32_t& twoLines, Text status) {
  constexpr std::string_view kName = "VMFMTMRTTS";
  // Widths outside 48..79 are traced and then turned into an internal error, and nothing is
  // written.
  const int32_t m = reqMaxLL == 0 ? kDefaultMaxLL : reqMaxLL;
  if (m < kMinMaxLL || m > kDefaultMaxLL) {
    VMTO1("VMFMTMRTTS: ReqMaxLL=%i", "", reqMaxLL, status);
    if (failed(status, kName)) return;
    failInternal(status, "E-ReqMaxLL out of allowed range", kName);
    return;
  }
  // Outputs are cleared only after the width check, so a bad width leaves the caller's buffers and
  // lengths as they were.
  twoLines = 0;
  fill(manRefMess1, "");
  fill(manRefMess2, "");
  lenManRefMess1 = 0;
  lenManRefMess2 = 0;
  const auto mm = static_cast<std::size_t>(m);
  // Each buffer must hold m characters, because the lines are filled to at most m and measured
  // after filling.
  if (manRefMess1.size() < mm || manRefMess2.size() < mm) {
    failInternal(status, "E-length of ManRefMess1/2 too small", kName);
    return;
  }

  const int64_t t = used(title);
  const int64_t i2 = std::clamp(indent2, 0, kMaxIndent);
  const std::string_view section = usedPart(sectionNo);
  // A section number with a dot is called a Section, and one without a dot a Chapter.
  const bool hasDot = section.find('.') != std::string_view::npos;

  // The head, as it stands in line 1.
  std::string line1 = fixed(indent(indent1) + "[See " + (hasDot ? "Section" : "Chapter") + " " +
                                std::string(section) + " of the VELMORA Manual, \"",
                            manRefMess1.size());
  // The head is trimmed to its used length, so the title is appended right after the opening
  // quote.
  const int64_t l1 = used(line1);
  line1.resize(static_cast<std::size_t>(l1));
  std::string line2;

  // The topic piece is fixed to kPieceLength characters and measured by its used part, so a very
  // long identifier is cut.
  const std::string pieceText =
      fixed("[TopicID:" + std::string(usedPart(topicId)) + "]", kPieceLength);
  const std::string_view piece = usedPart(pieceText);
  const auto p = static_cast<int64_t>(piece.size());

  // Room left on line 1 and the last blank of the title within it.
  const int64_t r = std::max<int64_t>(0, std::min<int64_t>(t, m - l1));
  int64_t b = 0;
  // b is the last blank in the title within that room, one-based, or 0 if there is none. For
  // "Other program options" with r=14, b=14.
  for (int64_t k = r; k >= 1; --k) {
    if (title[static_cast<std::size_t>(k - 1)] == ' ') {
      b = k;
      break;
    }
  }
  const std::string pad2 = indent(indent2);
  const std::string_view whole = part(title, 1, t);

  if (writeTopicId) {
    if (l1 + t + 3 + p <= m) {
      line1 += std::string(whole) + std::string(kClose) + std::string(piece);
    } else if (l1 + t + 3 <= m) {
      line1 += std::string(whole) + std::string(kClose);
      // The piece on its own second line is indented by indent1, not indent2.
      line2 = indent(indent1) + std::string(piece);
    } else if (b == 0) {
      // The title moves whole to line 2 with its opening quote.
      line1[static_cast<std::size_t>(l1 - 1)] = ' ';
      line2 = pad2 + "\"" + std::string(whole) + std::string(kClose);
      if (i2 + t + 4 + p <= m) {
        line2 += piece;
      } else if (i2 + t + 4 > m) {
        applyMarker(line2, m);
      }
    } else if (i2 + (t - b) + 3 + p <= m) {
      line1 += part(title, 1, b - 1);
      line2 = pad2 + std::string(part(title, b + 1, t)) + std::string(kClose) + std::string(piece);
    } else if (i2 + (t - (m - l1)) + 3 + p <= m) {
      // Cut within a word so that line 1 is filled to column m.
      line1 += part(title, 1, m - l1);
      line2 =
          pad2 + std::string(part(title, m - l1 + 1, t)) + std::string(kClose) + std::string(piece);
    } else {
      line1 += part(title, 1, b - 1);
      line2 = pad2 + std::string(part(title, b + 1, t)) + std::string(kClose);
      if (i2 + (t - b) + 3 > m) applyMarker(line2, m);
    }
  } else {
    if (l1 + t + 3 <= m) {
      line1 += std::string(whole) + std::string(kClose);
    } else {
      if (b == 0) {
        // Line 1 ends with the word Manual: its comma, blank and quote go.
        for (int64_t k = std::max<int64_t>(l1 - 3, 0); k < l1; ++k) {
          line1[static_cast<std::size_t>(k)] = ' ';
        }
        line2 = pad2 + "\"" + std::string(whole) + std::string(kClose);
      } else {
        line1 += part(title, 1, b - 1);
        line2 = pad2 + std::string(part(title, b + 1, t)) + std::string(kClose);
      }
      // Measured before the line is cut to its length, so that a cut title
      // always shows the marker.
      if (used(line2) > m) applyMarker(line2, m);
    }
  }
  if (!line2.empty()) twoLines = 1;

  fill(manRefMess1, line1);
  fill(manRefMess2, line2);
  // Lengths are measured after filling, so trailing blanks do not count and a buffer cut shorter
  // would show.
  lenManRefMess1 = used(manRefMess1);
  lenManRefMess2 = used(manRefMess2);
  // A line still longer than m traces both lines before the internal error; the buffers keep the
  // over-long text.
  if (lenManRefMess1 > m || lenManRefMess2 > m) {
    VMTO1("lenManRefMess1=%i\\nManRefMess1=%t", manRefMess1, lenManRefMess1, status);
    if (failed(status, kName)) return;
    VMTO1("lenManRefMess2=%i\\nManRefMess2=%t", manRefMess2, lenManRefMess2, status);
    if (failed(status, kName)) return;
    failInternal(status, "E-lenManReffMess1/2 too big, something went wrong", kName);
  }
}

namespace {

// A failed reference ends the run as an internal error. The catalogue's own
// failures are reported so where they are found; a failure passed up from a
// library service (no unit left, a file that cannot be closed) gets the report
// here. Then the trace line of the entry point.
bool failedReference(Text status, std::string_view name) {
  if (!isError(status)) return false;
  // An internal error that was already reported is not reported again.
  if (runState().vmbas1.vminternalerroroccurred == 0) VMPGER(0, status);
  PERET(name);
  return true;
}

// The catalogue's part of both entry points: set-up on the first call, lookup
// and layout.
void referenceLines(std::string_view topicId, int32_t reqMaxLL, int32_t indent1, Text mess1,
                    int32_t& len1, int32_t indent2, Text mess2, int32_t& len2, int32_t& twoLines,
                    int32_t& haveNotes, std::array<std::string, kNoteLines>& notes, Text status,
                    std::string_view name) {
  VmManRef& m = vmmanref();
  // The catalogue is set up only once; a failed set-up leaves vmrefinitialised false, so the next
  // call tries again.
  if (!m.vmrefinitialised) {
    VMIMANREFS(status);
    if (failedReference(status, name)) return;
    m.vmrefinitialised = true;
  }
  std::string sectionNo(kManRefSectionLength, ' ');
  std::string title(kManRefTextLength, ' ');
  VMWHICHMANREF(topicId, sectionNo, title, haveNotes, kNoteLines, notes, status);
  if (failedReference(status, name)) return;
  // Whether the TopicID piece is written depends on the catalogue's own flag, not on the caller.
  VMFMTMRTTS(topicId, sectionNo, title, m.vmmanref_writetopicid, reqMaxLL, indent1, mess1, len1,
             indent2, mess2, len2, twoLines, status);
  if (failedReference(status, name)) return;
}

// Ten blank notes of 80 characters; a note still blank after lookup is skipped by MANREFTT.
std::array<std::string, kNoteLines> noteLines() {
  std::array<std::string, kNoteLines> notes;
  notes.fill(std::string(kNoteLength, ' '));
  return notes;
}

}  // namespace

void MANREFR2L(std::string_view topicId, std::string_view oldRef, int32_t reqMaxLL, int32_t indent1,
               Text manRefMess1, int32_t& lenManRefMess1, int32_t indent2, Text manRefMess2,
               int32_t& lenManRefMess2, Text status) {
  constexpr std::string_view kName = "MANREFR2L";
  fill(manRefMess1, "");
  fill(manRefMess2, "");
  lenManRefMess1 = 0;
  lenManRefMess2 = 0;

  // With the catalogue in use, twoLines and the notes are discarded; a caller sees two lines only
  // through lenManRefMess2.
  if (vmmanref().use_vmmanref) {
    int32_t twoLines = 0;
    int32_t haveNotes = 0;
    auto notes = noteLines();
    referenceLines(topicId, reqMaxLL, indent1, manRefMess1, lenManRefMess1, indent2, manRefMess2,
                   lenManRefMess2, twoLines, haveNotes, notes, status, kName);
    return;
  }

  const int32_t l = used(oldRef);
  // A negative indent counts as zero here; indent 11 allows an old reference of up to 68
  // characters.
  if (std::max(indent1, 0) + l > kDefaultMaxLL) {
    failInternal(status, "E-Old manual ref string longer than defaultMaxLL", kName);
    return;
  }
  // Only row 1 is used for an old reference; row 2 stays blank.
  fill(manRefMess1, indent(indent1) + std::string(part(oldRef, 1, l)));
  lenManRefMess1 = used(manRefMess1);
}

void MANREFTT(std::string_view topicId, std::string_view oldRef, Text status) {
  constexpr std::string_view kName = "MANREFTT";
  std::string line1(kTerminalLineLength, ' ');
  std::string line2(kTerminalLineLength, ' ');
  int32_t len1 = 0;
  int32_t len2 = 0;
  int32_t twoLines = 0;
  int32_t haveNotes = 0;
  auto notes = noteLines();
  const bool inUse = vmmanref().use_vmmanref;

  if (inUse) {
    // Terminal lines use the default width of 79, with indents of 2 and 3.
    referenceLines(topicId, kDefaultMaxLL, 2, line1, len1, 3, line2, len2, twoLines, haveNotes,
                   notes, status, kName);
    if (isError(status)) return;
  } else {
    const int32_t l = used(oldRef);
    if (l > kDefaultMaxLL) {
      failInternal(status, "E-Old manual reference string too long", kName);
      return;
    }
    fill(line1, "  " + std::string(part(oldRef, 1, l)));
    // Two leading blanks are added, so len1 can reach 81; this still fits the 99-character line.
    len1 = l + 2;
  }

  VMTO1("%t", std::string_view(line1).substr(0, static_cast<std::size_t>(len1)), 0, status);
  if (failed(status, kName)) return;
  if (twoLines == 1) {
    VMTO1("%t", std::string_view(line2).substr(0, static_cast<std::size_t>(len2)), 0, status);
    if (failed(status, kName)) return;
  }
  // Notes are written only from the catalogue, and only after both reference lines.
  if (inUse && haveNotes == 1) {
    for (const std::string& note : notes) {
      if (isBlank(note)) continue;
      VMTO1("%t", note, 0, status);
      if (failed(status, kName)) return;
    }
  }
}

}  // namespace vm
