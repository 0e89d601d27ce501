/*
 * Keeps the manual-reference catalogue in one module-wide state and answers lookups from it.
 * VMIMANREFS fills the built-in table (count, creation date, identifiers, section numbers, texts)
 * and the date's text, then calls VMREADHTMMANREFS. That function searches the VMDIR directory and
 * then C:\VM for vmmanual.htm and reads its BeginHelpIDs block into a second table. VMWHICHMANREF
 * then picks the section number and title for a topic from the two tables, comparing their dates
 * and texts, and fills note lines when the local file is missing or differs. resetVmManRef puts
 * every field back to its starting value.
 */
#include "manref/vmmanref.h"

#include <optional>
#include <vector>

#include "modules/runstate.h"
#include "subs/run/conversions.h"
#include "subs/run/filenames.h"
#include "subs/run/linewriters.h"
#include "subs/run/ossvc.h"
#include "subs/run/seqfiles.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// The single state read and written by every function here. vmmanref() hands it out.
VmManRef gVmManRef;

// Each line of vmmanual.htm is taken as a record of this many characters.
constexpr std::size_t kRecordLength = 200;
// The length of the buffers for the VMDIR value and for a joined file name.
constexpr std::size_t kVmdirLength = 512;
// The inclusive range of yyyymmdd values accepted for the built-in creation date.
constexpr int32_t kFirstDate = 20110101;
constexpr int32_t kLastDate = 21110101;

constexpr std::string_view kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};

std::string numberText(int32_t n) { return decimal(n); }

// The next line of the unit as a 200-character record (cut or blank-padded);
// false at the end of the file or on a read error.
bool readRecord(int32_t unit, std::string& record) {
  std::string line;
  if (units().readLine(unit, line) != 0) return false;
  // Padding to 200 keeps the fixed-column fields read below inside the record, even when the line
  // is short.
  record = fixed(line, kRecordLength);
  return true;
}

// One field of a fixed-column integer edit: blanks anywhere are ignored, an
// all-blank field is 0, a sign may come first; anything else is a read error.
std::optional<int32_t> integerField(std::string_view record, std::size_t first, std::size_t width) {
  // first is a one-based column. For example, (record, 7, 8) reads columns 7 to 14, which are
  // indices 6 to 13.
  const std::string_view field = record.substr(first - 1, width);
  int64_t value = 0;
  int sign = 1;
  bool seenSign = false;
  bool seenDigit = false;
  for (char c : field) {
    if (c == ' ') continue;
    // A sign is taken only once and only before any digit. For example, " -12" gives -12, while
    // "1-2" falls through to the error branch.
    if ((c == '+' || c == '-') && !seenSign && !seenDigit) {
      seenSign = true;
      sign = c == '-' ? -1 : 1;
    } else if (c >= '0' && c <= '9') {
      seenDigit = true;
      value = value * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return static_cast<int32_t>(sign * value);
}

bool contains(std::string_view record, std::string_view marker) {
  return record.find(marker) != std::string_view::npos;
}

// Reads the catalogue block of the open file into the module; false when the
// block is damaged. Rows stored before the damage stay where they are.
bool readBlock(int32_t unit, VmManRef& m) {
  std::string record;
  // Lines are skipped up to the marker line. Reaching the end of the file first counts as a
  // damaged block.
  do {
    if (!readRecord(unit, record)) return false;
  } while (!contains(record, "BeginHelpIDs"));

  // Header line "(i4,2X,i8,2X,i2,2X,i2,2X,i2)".
  if (!readRecord(unit, record)) return false;
  // The header's columns: count 1-4, date 7-14, and the three widths at 17-18, 21-22 and 25-26.
  const auto count = integerField(record, 1, 4);
  const auto date = integerField(record, 7, 8);
  const auto idWidth = integerField(record, 17, 2);
  const auto sectionWidth = integerField(record, 21, 2);
  const auto textWidth = integerField(record, 25, 2);
  // A single unreadable header field rejects the whole block.
  if (!count || !date || !idWidth || !sectionWidth || !textWidth) return false;
  m.htm_nmanref = *count;
  m.htm_manref_creation_date = *date;
  m.htm_manref_id_fwidth = *idWidth;
  m.htm_manref_sectionno_fwidth = *sectionWidth;
  m.htm_manref_text_fwidth = *textWidth;
  // The count is checked against the capacity before any row is stored. A count below 1 stores no
  // rows, and the next line must then be the end marker.
  if (m.htm_nmanref > kManRefCapacity) return false;

  for (int32_t i = 1; i <= m.htm_nmanref; ++i) {
    if (!readRecord(unit, record)) return false;
    // Rows are cut at the fixed offsets 0, 20 and 32, whatever widths the header gives. A used
    // length of at least 33 makes sure the text column holds at least one character.
    if (usedLength(record) < 33) return false;
    const std::string_view r = record;
    fill(m.htm_manref_id.row(i), r.substr(0, kManRefIdLength));
    fill(m.htm_manref_sectionno.row(i), r.substr(20, kManRefSectionLength));
    fill(m.htm_manref_text.row(i), r.substr(32, kManRefTextLength));
  }

  // The end marker must be on the line that directly follows the last row.
  return readRecord(unit, record) && contains(record, "EndHelpIDs");
}

// The first row of rows 1 to n of the table whose identifier equals the topic
// (blank-extended, case counts); 0 when none does.
int32_t findRow(ManRefTable<kManRefIdLength>& table, int32_t n, std::string_view topicId) {
  for (int32_t i = 1; i <= n; ++i) {
    if (blankEqual(table.row(i).view(), topicId)) return i;
  }
  return 0;
}

// Sets note line i (one-based) when the caller has it; each line is cut to its length.
void setNote(std::span<std::string> lines, int32_t nLines, int32_t i, std::string_view text) {
  // A note index beyond nLines or beyond the span's size is ignored.
  if (i > nLines || static_cast<std::size_t>(i) > lines.size()) return;
  fill(lines[static_cast<std::size_t>(i - 1)], text);
}

}  // namespace

VmManRef& vmmanref() { return gVmManRef; }

void resetVmManRef() {
  VmManRef& m = gVmManRef;
  // The module is a few hundred kilobytes: it is reset in place, field by field.
  m.use_vmmanref = true;
  m.vmmanref_writetopicid = true;
  m.manual_archive_address = std::string(kManualArchiveAddress);
  m.vmrefinitialised = false;
  m.nmanref = 0;
  m.manref_id.clear();
  m.manref_sectionno.clear();
  m.manref_text.clear();
  m.manref_creation_date = 0;
  m.mr_cd_pstring = std::string(kManRefDateTextLength, ' ');
  m.len_mr_cd_pstring = 0;
  m.havehtmmanrefs = false;
  m.htm_nmanref = 0;
  m.htm_manref_id.clear();
  m.htm_manref_sectionno.clear();
  m.htm_manref_text.clear();
  m.htm_manref_creation_date = 0;
  m.htm_mr_cd_pstring = std::string(kManRefDateTextLength, ' ');
  m.len_htm_mr_cd_pstring = 0;
  m.htm_manref_id_fwidth = 0;
  m.htm_manref_sectionno_fwidth = 0;
  m.htm_manref_text_fwidth = 0;
  m.fullnamevmhtmmanfile = fixed("???", kManRefFileNameLength);
  m.lenfullnamevmhtm = 0;
}

// Each step returns on the first failure and leaves the later fields as they were. The local file
// is read only after the whole built-in table and its date text are set.
void VMIMANREFS(Text status) {
  constexpr std::string_view kName = "VMIVMMANREFS";
  VmManRef& m = vmmanref();

  GETNHELPID(m.nmanref, status);
  if (failed(status, kName)) return;
  // The count is range-checked before the tables are filled with that many rows.
  if (m.nmanref < 1 || m.nmanref > kManRefCapacity) {
    failInternal(status, "E-Bad NManRef value: " + numberText(m.nmanref), kName);
    return;
  }
  GETHELPDATE(m.manref_creation_date, status);
  if (failed(status, kName)) return;
  if (m.manref_creation_date < kFirstDate || m.manref_creation_date > kLastDate) {
    failInternal(status, "E-Bad ManRef_Creation_Date value: " + numberText(m.manref_creation_date),
                 kName);
    return;
  }

  const std::string n = numberText(m.nmanref);
  SETMANREF_ID(m.manref_id.rows(), m.nmanref, status);
  if (failed(status, kName)) return;
  // Only the last row is checked. A row whose first character is '\0' is reported as not set.
  if (m.manref_id.row(m.nmanref)[0] == '\0') {
    failInternal(status, "E-ManRef_ID(" + n + ") is NULL", kName);
    return;
  }
  SETMANREF_SECTIONNO(m.manref_sectionno.rows(), m.nmanref, status);
  if (failed(status, kName)) return;
  if (m.manref_sectionno.row(m.nmanref)[0] == '\0') {
    failInternal(status, "E-ManRef_SectionNo(" + n + ") is NULL", kName);
    return;
  }
  SETMANREF_TEXT(m.manref_text.rows(), m.nmanref, status);
  if (failed(status, kName)) return;
  if (m.manref_text.row(m.nmanref)[0] == '\0') {
    failInternal(status, "E-ManRef_Text(" + n + ") is NULL", kName);
    return;
  }

  // For example, 20160131 gives "31 January 2016", the date shown in the notes.
  VMMRCDPS(m.manref_creation_date, m.mr_cd_pstring, m.len_mr_cd_pstring, status);
  if (failed(status, kName)) return;

  // The flag is cleared before the read, so a missing or damaged file leaves it false.
  m.havehtmmanrefs = false;
  int32_t found = 0;
  VMREADHTMMANREFS(found, status);
  if (failed(status, kName)) return;
  if (found == 1) {
    m.havehtmmanrefs = true;
    VMMRCDPS(m.htm_manref_creation_date, m.htm_mr_cd_pstring, m.len_htm_mr_cd_pstring, status);
    if (failed(status, kName)) return;
  }
}

// Writes dateInt as "day month-name year" into pString. The text is blanked first, so a failed
// conversion leaves a blank text.
void VMMRCDPS(int32_t dateInt, Text pString, int32_t& lenPString, Text status) {
  constexpr std::string_view kName = "VMMRCDPS";
  if (pString.size() < kManRefDateTextLength) {
    // A short buffer is reported on the output before the status is set.
    VMTO("  Date string not long enough", status);
    if (failed(status, kName)) return;
    failInternal(status, "E-Length PString must be at least MMLenPString", kName);
    return;
  }
  fill(pString, "");

  std::string digits(10, ' ');
  int32_t n = 0;
  VMPITC(dateInt, digits, n, status);
  if (failed(status, kName)) return;
  if (n != 8) {
    failInternal(status, "E-DateInt must be exactly 8 digits", kName);
    return;
  }
  // The month is taken from the fifth and sixth digits of yyyymmdd; for example, 20160131 gives 1,
  // which is "January".
  const int month = (digits[4] - '0') * 10 + (digits[5] - '0');
  if (month < 1 || month > 12) {
    failInternal(status, "E-Month identifier must be one of 01,...,12", kName);
    return;
  }
  const std::string text =
      digits.substr(6, 2) + " " + std::string(kMonths[month - 1]) + " " + digits.substr(0, 4);
  fill(pString, text);
  lenPString = static_cast<int32_t>(usedLength(pString));
}

// found becomes 1 only when a file is opened and its block reads whole. A missing file is not an
// error: found stays 0 and status is untouched.
void VMREADHTMMANREFS(int32_t& found, Text status) {
  constexpr std::string_view kName = "VMReadHTMManRefs";
  VmManRef& m = vmmanref();
  fill(m.fullnamevmhtmmanfile, "???");
  found = 0;

  int32_t unit = 0;
  std::string desc = "MREFUN";
  VMUNI2("new", unit, desc, status);
  if (failed(status, kName)) return;

  // Places to look: the directory named by VMDIR, when there is one, then C:\VM.
  std::vector<std::string> places;
  std::string vmdir(kVmdirLength, ' ');
  int32_t vmdirLength = 0;
  GETVMDIR(vmdir, vmdirLength, status);
  if (failed(status, kName)) return;
  const Vmbas1& cache = runState().vmbas1;
  // Only a known, non-blank cached VMDIR value adds a place. C:\VM is always tried last.
  if (cache.envvaluevmdirknown == 1 && !isBlank(cache.envvaluevmdirasstring)) {
    places.emplace_back(usedPart(cache.envvaluevmdirasstring));
  }
  places.emplace_back("C:\\VM");

  bool open = false;
  for (const std::string& directory : places) {
    // Joined in a text as long as any name the join gives, so that a name too
    // long for the catalogue's own text is seen whole: cut, it would name a
    // file the user never named, or miss the real one.
    std::string joinedName(kVmdirLength, ' ');
    VMFLFN(directory, "vmmanual.htm", joinedName, status);
    if (failed(status, kName)) return;
    const std::size_t length = usedLength(joinedName);
    // The join is measured in a 512-character buffer, so a name longer than the catalogue's field
    // is caught rather than cut. The unit is released before the status is set.
    if (length > kManRefFileNameLength) {
      fill(m.fullnamevmhtmmanfile, "");
      VMUNIT("end", unit, status);
      if (failed(status, kName)) return;
      VMTO2("Length %i of output name is %t %i.", "\\x", "larger than the allowed maximum of", " ",
            static_cast<int32_t>(length), static_cast<int32_t>(kManRefFileNameLength), status);
      if (failed(status, kName)) return;
      fail(status, "E-Output name too long", kName);
      return;
    }
    fill(m.fullnamevmhtmmanfile, joinedName);
    int32_t ok = 0;
    int32_t exists = 0;
    VMFILEEXISTS(m.fullnamevmhtmmanfile, ok, exists, status);
    // A place without the file moves the search on. The unit obtained above is reused for each
    // try.
    if (exists != 1) continue;
    int32_t recordLength = 0;
    int32_t opened = 0;
    OPSEQ(unit, usedPart(m.fullnamevmhtmmanfile), "old", "formatted", 0, recordLength, opened,
          status);
    if (failed(status, kName)) return;
    if (opened == 1) {
      open = true;
      break;
    }
  }
  // When nothing could be opened, the unit is released and found stays 0.
  if (!open) {
    VMUNIT("end", unit, status);
    if (failed(status, kName)) return;
    return;
  }

  // The length is set only once a file has been opened.
  m.lenfullnamevmhtm = static_cast<int32_t>(usedLength(m.fullnamevmhtmmanfile));
  if (readBlock(unit, m)) {
    found = 1;
  } else {
    VMTO1("\\n %t Corrupt VMMANUAL.HTM file. An error occurred reading", "%%WARNING.  ", 0, status);
    if (failed(status, kName)) return;
    VMTO2("    %t.",
          "  To fix this please re-install the manual using the vmmanual.exe install\\n"
          "  program. You can download the VELMORA manual from\\n    %t.\\n",
          usedPart(m.fullnamevmhtmmanfile), m.manual_archive_address, 0, 0, status);
    if (failed(status, kName)) return;
  }
  // The file is closed and the unit released on both the good and the damaged path.
  CLSEQ(unit, "keep", status);
  if (failed(status, kName)) return;
  VMUNIT("end", unit, status);
  if (failed(status, kName)) return;
}

void VMFINDMANREFID(std::string_view topicId, int32_t& index, Text status) {
  VmManRef& m = vmmanref();
  // The first matching row is used. Index 0 goes together with an internal failure.
  index = findRow(m.manref_id, m.nmanref, topicId);
  if (index == 0) {
    failInternal(status, "E-ManRef identifier not found:" + std::string(topicId), "VMFindManRefID");
  }
}

void VMFINDHTMMANREFID(std::string_view topicId, int32_t& index, Text status) {
  VmManRef& m = vmmanref();
  index = findRow(m.htm_manref_id, m.htm_nmanref, topicId);
  if (index == 0) {
    failInternal(status, "E-HTM_ManRef identifier not found:" + std::string(topicId),
                 "VMFindHTMManRefID");
  }
}

// Fails when the catalogue is not in use. Otherwise it looks the topic up in the built-in table,
// which must hold it, and then takes one of three paths. With no local file, the built-in row is
// used with four notes. With matching dates, the local row at the same index is used. With
// different dates, the built-in title is used, plus the local section when ICCEQ2 reports the two
// texts equal; otherwise the built-in section is used with six notes.
void VMWHICHMANREF(std::string_view topicId, Text sectionNo, Text title, int32_t& haveNotes,
                   int32_t nLines, std::span<std::string> noteLines, Text status) {
  constexpr std::string_view kName = "VMWhichManRef";
  VmManRef& m = vmmanref();
  if (!m.use_vmmanref) {
    failInternal(status, "E-USE_VMMANREF is FALSE", kName);
    return;
  }
  // The notes are cleared first, so a caller never sees lines left from an earlier call.
  haveNotes = 0;
  for (int32_t i = 1; i <= nLines; ++i) setNote(noteLines, nLines, i, "");

  const std::string builtInDate(usedPart(std::string_view(m.mr_cd_pstring)));
  const std::string address = m.manual_archive_address;
  int32_t b = 0;
  VMFINDMANREFID(topicId, b, status);
  if (failed(status, kName)) return;

  if (!m.havehtmmanrefs) {
    fill(sectionNo, m.manref_sectionno.row(b).view());
    fill(title, m.manref_text.row(b).view());
    haveNotes = 1;
    setNote(noteLines, nLines, 1,
            "  The reference given above is for the version of VMMANUAL.HTM dated");
    setNote(noteLines, nLines, 2,
            "  " + builtInDate + ". A local copy of VMMANUAL.HTM was not found. Download");
    setNote(noteLines, nLines, 3, "  the appropriate version at:");
    setNote(noteLines, nLines, 4, "    " + address + ".");
    return;
  }

  if (m.htm_manref_creation_date == m.manref_creation_date) {
    // A local block of the built-in date holds the same rows in the same order.
    // A block shorter than the built-in one lacks the row: the built-in row serves.
    if (b <= m.htm_nmanref) {
      fill(sectionNo, m.htm_manref_sectionno.row(b).view());
      fill(title, m.htm_manref_text.row(b).view());
    } else {
      fill(sectionNo, m.manref_sectionno.row(b).view());
      fill(title, m.manref_text.row(b).view());
    }
    return;
  }

  fill(title, m.manref_text.row(b).view());
  int32_t h = 0;
  // With different dates, a topic missing from the local block is an internal failure, even though
  // the built-in table has it.
  VMFINDHTMMANREFID(topicId, h, status);
  if (failed(status, kName)) return;
  int32_t equal = 0;
  ICCEQ2(m.manref_text.row(b).view(), m.htm_manref_text.row(h).view(), equal, status);
  if (failed(status, kName)) return;
  // Equal texts give the local section number and no notes.
  if (equal == 1) {
    fill(sectionNo, m.htm_manref_sectionno.row(h).view());
    return;
  }
  haveNotes = 1;
  fill(sectionNo, m.manref_sectionno.row(b).view());
  // The six notes name both dates and the local file, so the user can see why the two versions may
  // differ.
  const std::string localDate(usedPart(std::string_view(m.htm_mr_cd_pstring)));
  setNote(noteLines, nLines, 1,
          "  The reference given above is for the version of VMMANUAL.HTM dated");
  setNote(noteLines, nLines, 2, "  " + builtInDate + ". The local file");
  setNote(noteLines, nLines, 3, "    " + std::string(usedPart(m.fullnamevmhtmmanfile)));
  setNote(noteLines, nLines, 4,
          "  is dated " + localDate + " and may be significantly different at the");
  setNote(noteLines, nLines, 5, "  given reference. Download the appropriate version at:");
  setNote(noteLines, nLines, 6, "    " + address + ".");
}

}  // namespace vm
