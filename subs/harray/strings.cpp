// Arrays of character strings ("1C"), their string block records, and the
// search for a two-dimensional array by header.
#include "subs/harray/strings.h"

#include <algorithm>
#include <array>
#include <vector>

#include "build32/ckhln.h"
#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/harray/dataio.h"
#include "subs/harray/headers.h"
#include "subs/harray/matrices.h"
#include "subs/harray/records.h"
#include "subs/run/constants.h"
#include "subs/run/errors.h"
#include "subs/run/iofail.h"
#include "subs/run/linewriters.h"
#include "subs/run/seqfiles.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// A string block record: filler, then KREC, the array's number of strings,
// the strings in this record, then the strings.
enum Item { kKrec, kTotal, kCount, kItems };

// The declared length of the elements of an array of texts.
std::size_t elementLength(std::span<const std::string> array) {
  // All elements share one size, so the first element gives the declared length. An empty span
  // gives 0, which fails each length check below wherever that check applies.
  return array.empty() ? 0 : array.front().size();
}

// The first line of every refusal of GETCVC.
bool unableLine(std::string_view header, Text status) {
  // Writes the opening line naming HEADER, then returns false when failed reports STATUS as
  // failed, so the caller stops before writing the rest.
  VMTO1("\\n  ** Unable to read character data with header '%s'.", header, 0, status);
  return !failed(status, "GETCVC");
}

}  // namespace

// FNDARR takes NSTR, STRLEN and the long name from the file, so GETCVC's number and length checks
// hold by construction, and GETCVC then finds the header again itself. A header absent from the
// file is reported here through headerNotFound, since FNDARR only sets FOUND to 0.
void GETCVN(int32_t unit, std::string_view header, std::span<std::string> array, int64_t dimarr,
            int64_t start, int32_t& nstr, int32_t& strlength, Text longname, Text status) {
  constexpr std::string_view name = "GETCVN";
  std::string dataType = blanks(2);
  int32_t found = 0;
  FNDARR(unit, header, dataType, nstr, strlength, longname, found, status);
  if (failed(status, name)) return;
  if (found == 0) {
    headerNotFound(header, name, status);
    return;
  }
  GETCVC(unit, header, array, dimarr, start, nstr, strlength, longname, status);
  if (failed(status, name)) return;
}

// Every refusal comes before XMRCBD stores a string. The checks run in order: arguments, element
// length, the header's type, storage and dimensions against NSTR and STRLEN, then the room up to
// DIMARR.
void GETCVC(int32_t unit, std::string_view header, std::span<std::string> array, int64_t dimarr,
            int64_t start, int32_t nstr, int32_t strlength, Text longname, Text status) {
  constexpr std::string_view name = "GETCVC";
  if (!headerLengthOk(header.size(), name, status)) return;
  if (!checkAtMost(0, nstr, "E 1 110", name, status)) return;
  if (!checkAtMost(1, strlength, "E 1 120", name, status)) return;
  const auto length = static_cast<int64_t>(elementLength(array));
  // Applies only when strings are to be read. With NSTR 0 nothing is stored, so elements shorter
  // than STRLEN are accepted.
  if (nstr > 0 && length < strlength) {
    if (!unableLine(header, status)) return;
    VMTO1("  The length of the strings to be read is specified as %i%s", " but", strlength, status);
    if (failed(status, name)) return;
    VMTO("   you are attempting to read them into memory as ", status);
    if (failed(status, name)) return;
    VMTO1("    substrings of an array of strings of length %i.", " ", shown(length), status);
    if (failed(status, name)) return;
    fail(status, "E-LENGTH ERROR IN SUBROUTINE GETCVC", name);
    return;
  }
  if (!findHeader(unit, header, name, status)) return;
  std::string dataType = blanks(2);
  std::string storage = blanks(4);
  std::array<int32_t, 7> dims{};
  int32_t ndim = 0;
  int32_t isV2 = 0;
  HAExtraInfo extra;
  RDR2HAV2(unit, dataType, storage, 7, ndim, dims, longname, header, header.size() >= 40 ? 1 : 0, 0,
           isV2, extra, status);
  if (failed(status, name)) return;
  // "2R", "RL" and "RE" count as real and "2I" as integer, and both are ordinary refusals. Any
  // other type goes through failInternal with the type in its message.
  if (dataType != "1C") {
    std::string line;
    std::string message;
    const bool real = dataType == "2R" || dataType == "RL" || dataType == "RE";
    if (real) {
      line = "\\n Expected character data, found real data";
      message = "E-Expected character data, found real data";
    } else if (dataType == "2I") {
      line = "\\n Expected character data, found integer data";
      message = "E-Expected character data, found integer data";
    } else {
      line = "\\n Unexpected data type";
      message = "E-Unexpected data type: " + dataType;
    }
    VMTO(line, status);
    if (failed(status, name)) return;
    VMTO1("  at header '%s'.", header, 0, status);
    if (failed(status, name)) return;
    if (real || dataType == "2I") {
      fail(status, message, name);
    } else {
      failInternal(status, message, name);
    }
    return;
  }
  if (storage != "FULL") {
    fail(status, "E-UNEXPECTED STORAGE METHOD", name);
    return;
  }
  // For "1C" the first dimension is the number of strings and the second their length. Both come
  // from the file, so they are checked before use.
  const int32_t nfile = dims[0];
  const int32_t lfile = dims[1];
  if (!checkAtMost(0, nfile, "E 3 340", name, status)) return;
  if (!checkAtMost(1, lfile, "E 3 350", name, status)) return;
  if (nstr != nfile) {
    if (!unableLine(header, status)) return;
    VMTO("\\n  ** Unexpected number of strings.", status);
    if (failed(status, name)) return;
    VMTO2("  Array on file contains %i strings but", "\\n   number of strings specified is %i.",
          " ", " ", nfile, nstr, status);
    if (failed(status, name)) return;
    fail(status, "E-UNEXPECTED NUMBER OF STRINGS", name);
    return;
  }
  if (strlength != lfile) {
    if (!unableLine(header, status)) return;
    VMTO2("  The strings on the file have length %i but",
          "\\n   the length of the strings was specified as %i.", " ", " ", lfile, strlength,
          status);
    if (failed(status, name)) return;
    fail(status, "E-UNEXPECTED LENGTH OF STRINGS", name);
    return;
  }
  // NEED is the last one-based element used. For 2 strings from START 1 it is 2, so a DIMARR of 1
  // is refused.
  const int64_t need = int64_t{nstr} + start - 1;
  if (dimarr < need) {
    if (!unableLine(header, status)) return;
    VMTO1("\\n Insufficient memory has been allocated to read these\\n%s",
          "  character strings, because", 0, status);
    if (failed(status, name)) return;
    VMTO1("    (i) there are %i strings on the file but\\n%s",
          "   (ii) you are attempting to read them into a character", nfile, status);
    if (failed(status, name)) return;
    VMTO2("        vector of total size %i,", "\\n        starting in position %i.", " ", " ",
          shown(dimarr), shown(start), status);
    if (failed(status, name)) return;
    VMTO("\\n This can only be remedied by increasing the size of the", status);
    if (failed(status, name)) return;
    VMTO1("  vector in (ii) to at least %i.", " ", shown(need), status);
    if (failed(status, name)) return;
    VMTO1("   (You may be able to do this by increasing one or more\\n%s",
          "    parameter values, as declared in the main program.)", 0, status);
    if (failed(status, name)) return;
    fail(status, "E-INSUFFICIENT MEMORY TO READ DATA", name);
    return;
  }
  int32_t nread = 0;
  // LFILE characters, here equal to STRLEN, are read into each string. The filler of each record
  // goes to tfilpb and must match the four blanks passed.
  XMRCBD(unit, dimarr, fixed(" DIMARR in call to subroutine GETCVC", 40), array, start, lfile,
         nread, "    ", runState().vmbas1.tfilpb, status);
  if (failed(status, name)) return;
  if (!checkEqual(nread, nfile, "E 3 510", name, status)) return;
  echoTwoDimArray(header, "  (%i character strings, each of length %i", " read. Header '%s')",
                  nread, strlength, status);
  if (failed(status, name)) return;
}

// STRLEN must lie between 1 and the element length, and only the first STRLEN characters of each
// element are written. WRITER2HAM writes the header records with NSTR and STRLEN as dimensions,
// then XMPWCB writes the blocks with RECBOUND taken from VMBNF1.
void PUTCV(int32_t unit, std::string_view header, std::span<const std::string> array,
           int64_t dimarr, int64_t start, int32_t nstr, int32_t strlength,
           std::string_view longname, Text status) {
  constexpr std::string_view name = "PUTCV ";
  int32_t recbound = 0;
  VMBNF1("mmrlch", recbound, status);
  if (failed(status, name)) return;
  if (!checkAtMost(1, strlength, "E 1 110", name, status)) return;
  if (!checkAtMost(strlength, static_cast<int64_t>(elementLength(array)), "E 1 120", name,
                   status)) {
    return;
  }
  std::string longName70;
  if constexpr (kBuild32) {
    if (!checkVersion1Names(header, longname, longName70, status, name)) return;
  }
  int32_t version = 0;
  WRITER2HAM(unit, header, "1C", "FULL", longname, nstr, strlength, version, status);
  if (failed(status, name)) return;
  XMPWCB(unit, dimarr, array, start, nstr, strlength, recbound, "    ", status);
  if (failed(status, name)) return;
  echoTwoDimArray(header, "  (%i character strings, each of length %i", " written. Header '%s')",
                  nstr, strlength, status);
  if (failed(status, name)) return;
}

void FNDARR(int32_t unit, std::string_view header, Text datatype, int32_t& d1, int32_t& d2,
            Text longname, int32_t& found, Text status) {
  constexpr std::string_view name = "FNDARR";
  // FOUND is cleared first, so every early return leaves it 0, whether or not it reports an error.
  found = 0;
  if (isBlank(header)) {
    fail(status, "E-HEADER CANNOT BE ALL BLANKS", name);
    return;
  }
  if (!headerLengthOk(header.size(), name, status)) return;
  int32_t present = 0;
  PS4BFS(unit, header, present, status);
  if (failed(status, name)) return;
  // An absent header is no error: STATUS is untouched and FOUND stays 0.
  if (present == 0) return;
  std::string storage = blanks(4);
  std::array<int32_t, 7> dims{};
  int32_t ndim = 0;
  int32_t isV2 = 0;
  HAExtraInfo extra;
  RDR2HAV2(unit, datatype, storage, 7, ndim, dims, longname, header, header.size() >= 40 ? 1 : 0, 0,
           isV2, extra, status);
  if (failed(status, name)) return;
  const std::string_view type = datatype;
  if (type != "2I" && type != "2R" && type != "1C") {
    fail(status, "E-UNEXPECTED DATA TYPE", name);
    return;
  }
  if (storage != "FULL") {
    fail(status, "E-UNEXPECTED STORAGE METHOD", name);
    return;
  }
  d1 = dims[0];
  d2 = dims[1];
  // "1C" needs strings of at least one character, while the numeric types allow a second dimension
  // of 0. A negative first dimension is refused for all three types.
  if (d1 < 0 || d2 < (type == "1C" ? 1 : 0)) {
    fail(status, "E-UNEXPECTED SIZE OF DATA", name);
    return;
  }
  // With the number of extra records plus one, VMBSP leaves the file just after the header record,
  // so the next read gives the information record.
  VMBSP(unit, extra.NumExtraRecords + 1, status);
  if (failed(status, name)) return;
  found = 1;
}

// Reads block records until one has KREC 1 or less. Each record is first read for its head alone
// and checked. If some of its strings fit, the record is read again with slots for those strings.
void XMRCBD(int32_t unit, int64_t dimarr, std::string_view name, std::span<std::string> array,
            int64_t start, int32_t lentoread, int32_t& nread, std::string_view filler,
            Text fillerread, Text status) {
  constexpr std::string_view routine = "XMRCBD";
  if (!checkAtMost(1, start, "E 1 110", routine, status)) return;
  if (!checkEqual(static_cast<int64_t>(filler.size()), static_cast<int64_t>(fillerread.size()),
                  "E 1 130", routine, status)) {
    return;
  }
  if (!checkAtMost(1, lentoread, "E 1 140", routine, status)) return;
  const auto length = static_cast<int64_t>(elementLength(array));
  if (dimarr > 0 && length < lentoread) {
    VMTO("\\n  **STOP because of attempt to read", status);
    if (failed(status, routine)) return;
    VMTO1("  more characters from unit %i", " ", unit, status);
    if (failed(status, routine)) return;
    VMTO("   than there is room for in the receiving", status);
    if (failed(status, routine)) return;
    VMTO("    character variables.", status);
    if (failed(status, routine)) return;
    VMTO1("    LENTOREAD = %i", " ", lentoread, status);
    if (failed(status, routine)) return;
    VMTO1("    LEN(ARR(1)) = %i", " ", shown(length), status);
    if (failed(status, routine)) return;
    fail(status, "E-ATTEMPT TO READ TOO MANY CHARACTERS", routine);
    return;
  }
  // The head is the filler read into fillerread, then KREC, total and count as 32-bit integers.
  // headBytes is the head's size in the record.
  std::array<int32_t, kItems> h{};
  const RecordSlot head[] = {{fillerread.data(), fillerread.size()}, {h.data(), sizeof h}};
  const std::size_t headBytes = fillerread.size() + sizeof h;
  int64_t pos = start;
  int64_t counted = 0;
  int32_t lastKrec = 0;
  std::vector<RecordSlot> slots;
  for (bool first = true;; first = false) {
    std::size_t recordLength = 0;
    if (const int err = units().readRecordParts(unit, head, recordLength); err != 0) {
      dataReadFailed(unit, err, routine, status);
      return;
    }
    const int32_t total = h[kTotal];
    const int32_t count = h[kCount];
    if (!checkAtMost(0, count, "E 1 210", routine, status)) return;
    if (!checkAtMost(count, total, "E 1 220", routine, status)) return;
    if (!checkFiller(fillerread, filler, "E 2 225", routine, status)) return;
    // The first record fixes NREAD, and only there is the room checked: TOTAL + START - 1 must not
    // exceed DIMARR. Each later record must carry KREC one below the previous one, so 2 is
    // followed by 1.
    if (first) {
      nread = total;
      // Checked before any string is stored.
      if (!roomFor(int64_t{total} + start - 1, dimarr, name, routine, status)) return;
    } else if (!checkEqual(h[kKrec], int64_t{lastKrec} - 1, "E 2 230", routine, status)) {
      return;
    }
    if (!checkEqual(total, nread, "E 4 250", routine, status)) return;
    // The strings of this record that fit go straight into their elements,
    // LENTOREAD characters each; the rest of each element keeps its characters.
    const int64_t stored =
        std::clamp<int64_t>(std::min<int64_t>(count, dimarr - pos + 1), 0, count);
    // STORED is COUNT cut to the room from POS up to DIMARR, and never below 0. With DIMARR 40,
    // POS 38 and COUNT 5 it is 3; the other two strings are skipped, though POS and COUNTED still
    // move by 5.
    if (stored > 0) {
      // The record must hold the head plus STORED strings of LENTOREAD characters. A shorter
      // record fails with kIostatRecordTooShort before ARRAY is touched.
      if (static_cast<int64_t>(recordLength) <
          static_cast<int64_t>(headBytes) + stored * lentoread) {
        dataReadFailed(unit, kIostatRecordTooShort, routine, status);
        return;
      }
      // The slots repeat the head, so the strings are taken from just after it. Each slot covers
      // the first LENTOREAD characters of an element, and the rest of the element keeps its
      // characters.
      slots.assign(head, head + 2);
      for (int64_t i = 0; i < stored; ++i) {
        slots.push_back({array[static_cast<std::size_t>(pos - 1 + i)].data(),
                         static_cast<std::size_t>(lentoread)});
      }
      if (const int err = readAgain(unit, slots); err != 0) {
        dataReadFailed(unit, err, routine, status);
        return;
      }
    }
    counted += count;
    pos += count;
    lastKrec = h[kKrec];
    // On the last record COUNTED, the sum of all counts, must equal the total. For example, 34
    // strings written 33 and 1 per record arrive with KREC 2 and then 1.
    if (lastKrec <= 1) {
      checkEqual(counted, nread, "E 4 260", routine, status);
      return;
    }
  }
}

// Splits NSTR strings into records of at most PER strings, each led by the filler, KREC, NSTR and
// the record's count. KREC counts down to 1, the value at which XMRCBD stops.
void XMPWCB(int32_t unit, int64_t dimarr, std::span<const std::string> array, int64_t start,
            int32_t nstr, int32_t strlength, int32_t recbound, std::string_view filler,
            Text status) {
  constexpr std::string_view name = "XMPWCB";
  const auto length = static_cast<int64_t>(elementLength(array));
  if (!checkAtMost(1, start, "E 1 110", name, status)) return;
  if (!checkAtMost(start, dimarr, "E 1 120", name, status)) return;
  if (!checkAtMost(0, nstr, "E 1 130", name, status)) return;
  if (!checkAtMost(start + nstr - 1, dimarr, "E 1 140", name, status)) return;
  if (strlength < 1) {
    // This check is passed up with a trace line only.
    TSTLEI(1, strlength, "E 1 142", status);
    PERET(name);
    return;
  }
  if (!checkAtMost(strlength, length, "E 1 145", name, status)) return;
  // PER divides by the element length, not by STRLEN, so the strings per record do not depend on
  // how many characters of each element are written. PER must be at least 1.
  const int64_t per = (int64_t{recbound} - 4) / length;
  if (!checkAtMost(1, per, "E 1 150", name, status)) return;
  // The number of records is (NSTR - 1) / PER + 1, so with PER 33, 34 strings need 2 records. NSTR
  // 0 gives 1, and the loop writes one record with no strings.
  int64_t krec = nstr == 0 ? 1 : (int64_t{nstr} - 1) / per + 1;
  // Whole elements lie one after the other in memory only when they are
  // written whole; each string is its own piece.
  std::vector<RecordPiece> pieces;
  int64_t next = start;
  int64_t left = nstr;
  do {
    const int64_t count = std::min(per, left);
    FieldWriter head;
    head.text(filler);
    head.int32(static_cast<int32_t>(krec));
    head.int32(nstr);
    head.int32(static_cast<int32_t>(count));
    // The pieces are rebuilt for each record from this record's head, which lives until
    // writeRecordParts returns. Each string then adds STRLEN characters from its element.
    pieces.assign(1, RecordPiece{head.bytes().data(), head.bytes().size()});
    for (int64_t i = 0; i < count; ++i) {
      pieces.push_back({array[static_cast<std::size_t>(next - 1 + i)].data(),
                        static_cast<std::size_t>(strlength)});
    }
    if (const int err = units().writeRecordParts(unit, pieces); err != 0) {
      VMWERR(unit, err, status);
      PERETM(name, status);
      return;
    }
    --krec;
    next += count;
    left -= count;
  } while (left > 0);
  // After the last record KREC must have counted down to 0, which confirms that the loop wrote
  // exactly the computed number of records.
  checkEqual(krec, 0, "E 4 210", name, status);
}

}  // namespace vm
