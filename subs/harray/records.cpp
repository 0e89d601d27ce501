// The header record and information records of one array (FORMAT.md).
#include "subs/harray/records.h"

#include <algorithm>
#include <array>
#include <limits>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/harray/fields.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/iofail.h"
#include "subs/run/linewriters.h"
#include "subs/run/seqfiles.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// Four blanks lead every information record written here; the reader keeps the last filler it read
// in tfilpb and at the end requires it to equal this value (check "E 3 120").
constexpr std::string_view kFiller = "    ";
constexpr std::string_view kWriterName = "WriteR2HA7";
constexpr std::string_view kReaderName = "RDR2HAV2";
// Fixed width of the long-name field in a version-1 information record, both when writing and when
// reading.
constexpr std::size_t kLongName1 = 70;

// Reads the next record, keeping at most `capacity` bytes of it in `head`.
int readHead(int32_t unit, std::size_t capacity, std::string& head) {
  // The buffer is blank-filled to `capacity` first, and readRecordInto is never given more than
  // that. Longer records lose their tail, and shorter ones keep only the bytes actually read.
  head.assign(capacity, ' ');
  std::size_t length = 0;
  const int iostat = units().readRecordInto(unit, head.data(), capacity, length);
  // On success the buffer is cut to min(length, capacity). For example, a 100-byte record read
  // with capacity 86 keeps 86 bytes. On any failure `head` is left empty.
  head.resize(iostat == 0 ? std::min(length, capacity) : 0);
  return iostat;
}

// A read failure of the reader: end of file or another error, with its report.
void readFailure(int32_t unit, int iostat, Text status) {
  // End of file and other I/O errors go to different reporters, so the status text tells them
  // apart.
  if (iostat == kIostatEndOfFile) {
    VMEOFE(unit, status);
  } else {
    VMRERR(unit, iostat, status);
  }
}

// Every failure of RDR2HAV2 ends here: the header the caller expected, then
// the error-origin lines.
void readerFails(std::string_view thisHeader, Text status) {
  // The context line is written only when the caller named the header it expected; a blank
  // thisHeader skips it.
  if (!isBlank(thisHeader)) {
    VMTOWE('t', 0, 'x', "Error when header is: " + std::string(thisHeader));
  }
  PERETM(kReaderName, status);
}

// Used for conditions the reader treats as internal: the message goes into status and VMPGER(0,
// status) runs before the common reader-failure trace.
[[maybe_unused]] void readerFailsInternal(std::string_view thisHeader, std::string_view message, Text status) {
  fill(status, message);
  VMPGER(0, status);
  readerFails(thisHeader, status);
}

// Reads the next record into `head` (at most `capacity` bytes) and takes its
// filler into tfilpb. False after a failure has been reported.
bool readInfoRecord(int32_t unit, std::size_t capacity, std::string& head,
                    std::string_view thisHeader, Text status) {
  // Any nonzero iostat is reported twice in order: first the I/O failure itself, then the reader's
  // trace. The caller must only return after a false result.
  const int iostat = readHead(unit, capacity, head);
  if (iostat != 0) {
    readFailure(unit, iostat, status);
    readerFails(thisHeader, status);
    return false;
  }
  return true;
}

// A record asked for more items than it holds.
void recordTooShort(int32_t unit, std::string_view thisHeader, Text status) {
  // A parse that ran out of bytes is reported as an I/O error with the record-too-short code, not
  // as a format error.
  VMRERR(unit, kIostatRecordTooShort, status);
  readerFails(thisHeader, status);
}

bool readFiller(FieldReader& r) {
  // The filler goes into shared run state, not a local. Each call overwrites it, so the final
  // filler check in RDR2HAV2 sees only the filler of the last record read.
  std::string& tfilpb = runState().vmbas1.tfilpb;
  return r.text(Text(tfilpb), 4);
}

// The data type, storage, NDIM and min(NDIM, maxDim) sizes of an information record.
bool readTypeFields(FieldReader& r, Text dataType, Text storage, std::string* longName,
                    int32_t maxDim, int32_t& ndim, std::span<int32_t> dims) {
  // Field order is fixed: type (2), storage (4), an optional 70-character long name, NDIM, then
  // the sizes. Any field that runs past the record's end gives false.
  if (!r.text(dataType, 2) || !r.text(storage, 4)) return false;
  if (longName != nullptr && !r.text(*longName, kLongName1)) return false;
  if (!r.int32(ndim)) return false;
  // The number of sizes read is min(NDIM, maxDim, dims.size()). With NDIM 7 and maxDim 2, only two
  // sizes are read and the rest of the record is ignored. A negative NDIM reads none, and the
  // range check later rejects it.
  const int64_t n = std::min<int64_t>({ndim, maxDim, static_cast<int64_t>(dims.size())});
  for (int64_t k = 0; k < n; ++k) {
    if (!r.int32(dims[static_cast<std::size_t>(k)])) return false;
  }
  return true;
}

std::size_t typeRecordCapacity(int32_t maxDim, bool withLongName) {
  // maxDim is clamped to 0..64 so the capacity stays bounded. With maxDim 7 and a long name this
  // gives 4+2+4+70+4+28 = 112 bytes; without the long name it gives 42.
  const int64_t dims = std::clamp<int64_t>(maxDim, 0, 64);
  return 4 + 2 + 4 + (withLongName ? kLongName1 : 0) + 4 + static_cast<std::size_t>(4 * dims);
}

// Writes one record; a failure is reported by VMWERR and traced under the writer's name.
bool writeOne(int32_t unit, const FieldWriter& w, Text status) {
  // On a write failure the error is reported, then the trace is added under kWriterName. Callers
  // stop at the first false.
  const int iostat = units().writeRecord(unit, w.bytes().data(), w.bytes().size());
  if (iostat == 0) return true;
  VMWERR(unit, iostat, status);
  PERETM(kWriterName, status);
  return false;
}

// Writes the items of the version-2 type record: type, storage, count and the first numDimToWrite
// sizes. `d` holds seven sizes, and WRITER2HA7 only lets 2 or 7 through.
void typeItems(FieldWriter& w, std::string_view dataType, std::string_view storage,
               int32_t numDimToWrite, const std::array<int32_t, 7>& d) {
  w.text(dataType);
  w.text(storage);
  w.int32(numDimToWrite);
  for (int32_t k = 0; k < numDimToWrite; ++k) w.int32(d[static_cast<std::size_t>(k)]);
}

}  // namespace

// Resets every field to HAExtraInfo's defaults; status is not touched.
void INITHAEXTRAINFO(HAExtraInfo& extra, Text /*status*/) { extra = HAExtraInfo(); }

void WRITER2HA7(int32_t unit, std::string_view header, std::string_view dataType,
                std::string_view storage, std::string_view longName, int32_t numDimToWrite,
                int32_t d1, int32_t d2, int32_t d3, int32_t d4, int32_t d5, int32_t d6,
                int32_t d7, int32_t numKnownSets, int32_t numElementNames,
                int32_t maxSetNameLen, int32_t maxElementNameLen, int32_t infoNameLen,
                int32_t& version, Text status) {
  // Only 2 or 7 sizes can be written, which keeps the loops over `d` inside its seven entries.
  if (numDimToWrite != 2 && numDimToWrite != 7) {
    failInternal(status, "E-Unexpected NumDimToWrite", kWriterName);
    return;
  }
  // With kBuild32 set, the header must be exactly four non-blank characters. A long name over 70
  // is cut, and a warning is left in status.
  if constexpr (kBuild32) {
    // Version-1 headers only: exactly four characters, a long name of 70.
    if (header.size() != 4) {
      fail(status, "E-UNEXPECTED HEADER LENGTH", kWriterName);
      return;
    }
    if (isBlank(header)) {
      fail(status, "E-INVALID HEADER", kWriterName);
      return;
    }
    if (longName.size() > kLongName1) {
      longName = longName.substr(0, kLongName1);
      fill(status, "W-Long name truncated");
    }
  }
  int32_t lh = 0;
  int32_t ll = 0;
  // TBSLL sets lh and ll from the header and long name; the version choice and the widths of the
  // version-2 records use these two lengths.
  TBSLL(header, lh, status);
  if (failed(status, kWriterName)) return;
  TBSLL(longName, ll, status);
  if (failed(status, kWriterName)) return;

  std::string_view reason;
  // Any one of these limits being exceeded means only a version-2 header can hold the array. For
  // example, lh = 6 selects "header is too long".
  if (lh > 4) {
    reason = "header is too long";
  } else if (ll > 70) {
    reason = "long name is too long";
  } else if (maxSetNameLen > 12) {
    reason = "one set name is too long";
  } else if (maxElementNameLen > 12) {
    reason = "one set element name is too long";
  }
  // With kBuild32 the setting is always 'n', so version 2 can never be written there.
  const char v2char = kBuild32 ? 'n' : runState().vmbas1.writehav2char;
  if (!reason.empty()) {
    // With 'n' and a reason, the user is told why and the call fails before any record is written.
    if (v2char == 'n') {
      VMTO1("\\%\\% Cannot write this header since %t.", reason, 0, status);
      if (failed(status, kWriterName)) return;
      fail(status, "E-Cannot write version 2 header here", kWriterName);
      return;
    }
    version = 2;
    // Even version 2 has upper bounds: the header and long name must fit the reader's fixed
    // buffers.
    if (lh > kMaxLenHeadHAFile) {
      fail(status, "E-Header too long", kWriterName);
      return;
    }
    if (ll > kMaxLenLongNameHAFile) {
      fail(status, "E-LongName too long", kWriterName);
      return;
    }
  } else if (v2char == 'a') {
    version = 2;
  } else if (v2char == 'n' || v2char == 'y') {
    version = 1;
  } else {
    failInternal(status, "E-Unexpected value of WriteHAV2Char: " + std::string(1, v2char),
                 kWriterName);
    return;
  }
  // Only the first min(lh, 4) characters are checked, since those are what the four-character
  // header record carries.
  if (isBlank(header.substr(0, static_cast<std::size_t>(std::min(lh, 4))))) {
    fail(status, "E-First 4 characters in header are blank", kWriterName);
    return;
  }

  const std::array<int32_t, 7> d = {d1, d2, d3, d4, d5, d6, d7};
  FieldWriter head;
  // The header record is always a four-character field. For version 2 the full header follows
  // later in the long-header record.
  head.text(header, 4);
  if (!writeOne(unit, head, status)) return;

  // Version 1 writes exactly two records: the header and one information record holding type,
  // storage, the 70-character name, the count and the sizes.
  if (version == 1) {
    FieldWriter info;
    info.text(kFiller);
    info.text(dataType);
    info.text(storage);
    info.text(longName, kLongName1);
    info.int32(numDimToWrite);
    for (int32_t k = 0; k < numDimToWrite; ++k) info.int32(d[static_cast<std::size_t>(k)]);
    writeOne(unit, info, status);
    return;
  }

  FieldWriter marker;  // read as version 1: a one-dimensional array of type "02"
  marker.text(kFiller);
  marker.text("02");
  marker.text(storage);
  marker.text(longName, kLongName1);
  marker.int32(1);
  marker.int32(2);
  // The leading 5 is the NINT that RDR2HAV2 requires to be at least 5. The five values follow in
  // the order the reader assigns them: LenHeader, LenLongName, MaxSetNameLen, MaxElementNameLen,
  // InfoNameLen.
  FieldWriter lengths;
  lengths.text(kFiller);
  for (int32_t v : {5, lh, ll, maxSetNameLen, maxElementNameLen, infoNameLen}) lengths.int32(v);
  // The 1 is KnowNumSetAndElt, which the reader requires to be nonzero. The 2 is NINT for the two
  // counts that follow.
  FieldWriter counts;
  counts.text(kFiller);
  for (int32_t v : {1, 2, numKnownSets, numElementNames}) counts.int32(v);
  // Zero extra records to skip; the reader reads the second integer but does not use it.
  FieldWriter skip;
  skip.text(kFiller);
  skip.int32(0);
  skip.int32(1);
  FieldWriter longHeader;
  longHeader.text(kFiller);
  // Exactly lh characters of the header are written, and the reader reads back LenHeader = lh
  // characters.
  longHeader.text(header.substr(0, static_cast<std::size_t>(lh)), static_cast<std::size_t>(lh));
  FieldWriter type;
  type.text(kFiller);
  // Unlike the version-1 record, this type record has no long-name field; the reader reads it with
  // longName = nullptr.
  typeItems(type, dataType, storage, numDimToWrite, d);
  FieldWriter name;
  name.text(kFiller);
  name.text(longName.substr(0, static_cast<std::size_t>(ll)), static_cast<std::size_t>(ll));
  // The seven records are written in the exact order RDR2HAV2 reads them, stopping at the first
  // failed write.
  for (const FieldWriter* w : {&marker, &lengths, &counts, &skip, &longHeader, &type, &name}) {
    if (!writeOne(unit, *w, status)) return;
  }
  int32_t eltSize = 0;
  // The element-size record holds 4 for the four numeric types and 1 for strings. It is the last
  // record, which makes eight information records in all for version 2.
  if (dataType == "2R" || dataType == "RL" || dataType == "RE" || dataType == "2I") {
    eltSize = 4;
  } else if (dataType == "1C") {
    eltSize = 1;
  } else {
    failInternal(status, "E-Unexpected DataType: " + std::string(dataType), kWriterName);
    return;
  }
  FieldWriter size;
  size.text(kFiller);
  size.int32(eltSize);
  writeOne(unit, size, status);
}

void WRITER2HAM(int32_t unit, std::string_view header, std::string_view dataType,
                std::string_view storage, std::string_view longName, int32_t d1, int32_t d2,
                int32_t& version, Text status) {
  // Writes a two-dimensional array with d3..d7 set to 1, no known sets or element names, and name
  // lengths of 12. Since 12 is within the limits, only the header or long name can force version
  // 2.
  WRITER2HA7(unit, header, dataType, storage, longName, 2, d1, d2, 1, 1, 1, 1, 1, 0, 0, 12, 12, 12,
             version, status);
  if (failed(status, "WriteR2HAM")) return;
}

void RDR2HAV2(int32_t unit, Text dataType, Text storage, int32_t maxDim, int32_t& ndim,
              std::span<int32_t> dims, Text longName, std::string_view thisHeader,
              int32_t longHeaderOk, int32_t backspace, int32_t& isV2, HAExtraInfo& extra,
              Text status) {
  // Type and storage are read into these buffers at exactly 2 and 4 characters, so any other width
  // is rejected before reading.
  if (dataType.size() != 2) {
    fill(status, "E-UNEXPECTED DATA TYPE LENGTH");
    readerFails(thisHeader, status);
    return;
  }
  if (storage.size() != 4) {
    fill(status, "E-UNEXPECTED STORAGE METHOD LENGTH");
    readerFails(thisHeader, status);
    return;
  }
  // dims must be able to hold maxDim sizes, because readTypeFields writes up to min(NDIM, maxDim)
  // entries.
  if (static_cast<int64_t>(dims.size()) < maxDim) {
    fill(status, "E-DIMS smaller than MAXDIM");
    VMPGER(0, status);
    readerFails(thisHeader, status);
    return;
  }
  if constexpr (kBuild32) {
    if (longName.size() != kLongName1) {
      fill(status, "E-UNEXPECTED LONG NAME LENGTH");
      readerFails(thisHeader, status);
      return;
    }
  }
  std::string& tfilpb = runState().vmbas1.tfilpb;

  // The first (version-1) information record.
  std::string head;
  // The first record is always read in version-1 layout; for a version-2 file it is the "02"
  // marker record.
  if (!readInfoRecord(unit, typeRecordCapacity(maxDim, true), head, thisHeader, status)) return;
  std::string longName70;
  {
    FieldReader r(head);
    if (!readFiller(r) || !readTypeFields(r, dataType, storage, &longName70, maxDim, ndim, dims)) {
      recordTooShort(unit, thisHeader, status);
      return;
    }
  }
  INITHAEXTRAINFO(extra, status);
  extra.NumExtraRecords = 0;
  isV2 = 0;
  // further counts the information records after the first one; the backspace at the end uses it.
  int32_t further = 0;

  int32_t isV1 = 0;
  // For a version-1 type the 70-character name is the result. Otherwise, outside kBuild32, the
  // type may be a version marker. With kBuild32 set, any other type falls through to the type
  // check below and is rejected.
  ISHAV1DTYPE(dataType, isV1, status);
  if (isV1 != 0) {
    fill(longName, longName70);
  } else if constexpr (!kBuild32) {
    int32_t isDummy = 0;
    int32_t version = 0;
    ISDUMMYHAV2DTYPE(dataType, isDummy, version, status);
    if (isError(status)) {
      readerFails(thisHeader, status);
      return;
    }
    if (isDummy != 0) {
      // Only marker version 2 is accepted: lower versions count as internal errors, and higher
      // ones as a file too new.
      if (version <= 1) {
        readerFailsInternal(thisHeader, "E-Unexpected HA version", status);
        return;
      }
      if (version > 2) {
        fill(status, "E-Too recent HA version");
        readerFails(thisHeader, status);
        return;
      }
      HAExtraInfo v2;
      // Lengths record: NINT and at most five integers.
      if (!readInfoRecord(unit, 4 + 4 + 5 * 4, head, thisHeader, status)) return;
      int32_t nint = 0;
      {
        FieldReader r(head);
        std::array<int32_t*, 5> slots = {&v2.LenHeader, &v2.LenLongName, &v2.MaxSetNameLen,
                                         &v2.MaxElementNameLen, &v2.InfoNameLen};
        bool ok = readFiller(r) && r.int32(nint);
        // Up to min(NINT, 5) values fill the slots in order. NINT below 5 is rejected just after,
        // once the record has parsed.
        for (int32_t k = 0; ok && k < std::min(nint, 5); ++k) ok = r.int32(*slots[k]);
        if (!ok) {
          recordTooShort(unit, thisHeader, status);
          return;
        }
      }
      if (nint < 5) {
        readerFailsInternal(thisHeader, "E-NINT too small [1]", status);
        return;
      }
      if (v2.LenHeader > kMaxLenHeadHAFile) {
        readerFailsInternal(thisHeader, "E-MaxLenHeadHAFile is too small", status);
        return;
      }
      if (v2.LenLongName > kMaxLenLongNameHAFile) {
        readerFailsInternal(thisHeader, "E-MaxLenLongNameHAFile is too small", status);
        return;
      }
      // Widths read from the file size later reads: none may be negative.
      if (v2.LenHeader < 1) {
        fill(status, "E-LenHeader is too small");
        readerFails(thisHeader, status);
        return;
      }
      if (v2.LenLongName < 0 || v2.MaxSetNameLen < 0 || v2.MaxElementNameLen < 0 ||
          v2.InfoNameLen < 0) {
        fill(status, "E-Negative name length in header");
        readerFails(thisHeader, status);
        return;
      }
      // Counts record.
      if (!readInfoRecord(unit, 4 + 4 + 4 + 5 * 4, head, thisHeader, status)) return;
      {
        FieldReader r(head);
        std::array<int32_t, 5> values{};
        // Field order is KnowNumSetAndElt, then NINT, then up to five values. Only the first two
        // values are kept, as NumKnownSets and NumElementNames.
        bool ok = readFiller(r) && r.int32(v2.KnowNumSetAndElt) && r.int32(nint);
        for (int32_t k = 0; ok && k < std::min(nint, 5); ++k) ok = r.int32(values[k]);
        if (!ok) {
          recordTooShort(unit, thisHeader, status);
          return;
        }
        if (nint >= 1) v2.NumKnownSets = values[0];
        if (nint >= 2) v2.NumElementNames = values[1];
      }
      if (v2.KnowNumSetAndElt == 0) {
        readerFailsInternal(thisHeader, "E-Expect KnowNumSetAndElt to be true", status);
        return;
      }
      // Any nonzero flag is stored as 1.
      v2.KnowNumSetAndElt = 1;
      if (nint < 2) {
        readerFailsInternal(thisHeader, "E-NINT too small [2]", status);
        return;
      }
      // Skip record, then the records it announces (only their fillers are read).
      int32_t skipCount = 0;
      if (!readInfoRecord(unit, 4 + 4 + 4, head, thisHeader, status)) return;
      {
        FieldReader r(head);
        int32_t unused = 0;
        if (!readFiller(r) || !r.int32(skipCount) || !r.int32(unused)) {
          recordTooShort(unit, thisHeader, status);
          return;
        }
      }
      // The upper bound keeps skipCount + 7 from overflowing when NumExtraRecords is computed
      // below.
      if (skipCount < 0 || skipCount > std::numeric_limits<int32_t>::max() - 7) {
        fill(status, "E-Unexpected skip count in header");
        readerFails(thisHeader, status);
        return;
      }
      for (int32_t k = 0; k < skipCount; ++k) {
        // Only the first four bytes of each skipped record are read, into tfilpb, which leaves its
        // filler for the final check.
        const std::array<RecordSlot, 1> slot = {RecordSlot{tfilpb.data(), 4}};
        std::size_t length = 0;
        const int iostat = units().readRecordParts(unit, slot, length);
        if (iostat != 0) {
          readFailure(unit, iostat, status);
          readerFails(thisHeader, status);
          return;
        }
      }
      // Long-header record.
      if (!readInfoRecord(unit, 4 + static_cast<std::size_t>(v2.LenHeader), head, thisHeader,
                          status)) {
        return;
      }
      {
        FieldReader r(head);
        if (!readFiller(r) || !r.text(Text(v2.Header), static_cast<std::size_t>(v2.LenHeader))) {
          recordTooShort(unit, thisHeader, status);
          return;
        }
      }
      // When the caller does not accept long headers, any header longer than four characters after
      // trimming is refused with a message to the user.
      if (longHeaderOk == 0 && trimRight(v2.Header).size() > 4) {
        VMTO2("\\n \\%\\% Sorry. Header as long as \"%t\" not supported here.\\n%t",
              "\\n    which supports Version %i header arrays.", v2.Header,
              "  You need a more recent version of this software", 2, 0, status);
        if (isError(status)) {
          readerFails(thisHeader, status);
          return;
        }
        fill(status, "E-Header too long for this software version");
        readerFails(thisHeader, status);
        return;
      }
      // A named expected header is padded to kMaxLenHeadHAFile and compared with the stored header
      // without regard to case.
      if (!isBlank(thisHeader) &&
          !caseBlindEqual(fixed(thisHeader, kMaxLenHeadHAFile), v2.Header)) {
        readerFailsInternal(thisHeader, "E-ThisHeader/ActualHeader problem", status);
        return;
      }
      // Type record, long-name record, element-size record.
      if (!readInfoRecord(unit, typeRecordCapacity(maxDim, false), head, thisHeader, status)) return;
      {
        FieldReader r(head);
        // This type record replaces the marker's "02", NDIM 1 and sizes with the array's real
        // type, storage, NDIM and sizes.
        if (!readFiller(r) || !readTypeFields(r, dataType, storage, nullptr, maxDim, ndim, dims)) {
          recordTooShort(unit, thisHeader, status);
          return;
        }
      }
      if (!readInfoRecord(unit, 4 + static_cast<std::size_t>(v2.LenLongName), head, thisHeader,
                          status)) {
        return;
      }
      {
        // The name buffer is blank-filled to the maximum first, so its unread tail stays blank
        // before being copied to longName.
        std::string name(kMaxLenLongNameHAFile, ' ');
        FieldReader r(head);
        if (!readFiller(r) || !r.text(Text(name), static_cast<std::size_t>(v2.LenLongName))) {
          recordTooShort(unit, thisHeader, status);
          return;
        }
        fill(longName, name);
      }
      if (!readInfoRecord(unit, 4 + 4, head, thisHeader, status)) return;
      {
        FieldReader r(head);
        if (!readFiller(r) || !r.int32(v2.EltSize)) {
          recordTooShort(unit, thisHeader, status);
          return;
        }
      }
      isV2 = 1;
      v2.Version = 2;
      // Seven records follow the marker (lengths, counts, skip, long header, type, name, size),
      // plus the skipped ones. With skipCount 0 this gives 7.
      v2.NumExtraRecords = skipCount + 7;
      extra = v2;
      further = v2.NumExtraRecords;
    }
  }

  // The checks, in this order.
  TSTLEI(1, ndim, "E 3 105", status);
  if (!isError(status)) TSTLEI(ndim, maxDim, "E 3 110", status);
  if (!isError(status)) TSTEQC(tfilpb, kFiller, "E 3 120", status);
  if (isError(status)) {
    readerFails(thisHeader, status);
    return;
  }
  const std::string_view type = dataType.view();
  const std::string_view stored = storage.view();
  const auto badStorage = [&] {
    fill(status, "E-UNEXPECTED STORAGE METHOD");
    readerFails(thisHeader, status);
  };
  // Matrix types need FULL storage and NDIM 2. The first size may be 0 or more; the second must be
  // at least 1 for "1C" and at least 0 for the numeric types.
  if (type == "1C" || type == "2I" || type == "2R") {
    if (stored != "FULL") {
      badStorage();
      return;
    }
    const bool strings = type == "1C";
    TSTEQI(ndim, 2, strings ? "E 3 230" : "E 3 330", status);
    if (!isError(status)) TSTLEI(0, dims[0], strings ? "E 3 240" : "E 3 340", status);
    if (!isError(status)) TSTLEI(strings ? 1 : 0, dims[1], strings ? "E 3 250" : "E 3 350", status);
    if (isError(status)) {
      readerFails(thisHeader, status);
      return;
    }
  } else if (type == "RL" || type == "RE") {
    // Real arrays may be FULL or SPSE; their sizes are not checked here.
    if (stored != "FULL" && stored != "SPSE") {
      badStorage();
      return;
    }
  } else {
    fill(status, kBuild32 ? std::string("E-UNEXPECTED DATA TYPE")
                          : "E-UNEXPECTED DATA TYPE: " + std::string(type));
    readerFails(thisHeader, status);
    return;
  }
  if (backspace != 0) {
    // Backspacing further + 1 records returns the file to the first information record: one record
    // for version 1, and eight for version 2 with skipCount 0. The header record itself is not
    // backspaced.
    VMBSP(unit, further + 1, status);
    if (isError(status)) readerFails(thisHeader, status);
  }
}

void RDR2HA(int32_t unit, Text dataType, Text storage, int32_t maxDim, int32_t& ndim,
            std::span<int32_t> dims, Text longName, Text status) {
  int32_t isV2 = 0;
  HAExtraInfo extra;
  // A blank expected header means no context line is written; longHeaderOk 0 refuses headers
  // longer than four characters; there is no backspace. The version-2 details are dropped.
  RDR2HAV2(unit, dataType, storage, maxDim, ndim, dims, longName, " ", 0, 0, isV2, extra, status);
  if (failed(status, "RDR2HA")) return;
}

void ISHAV1DTYPE(std::string_view dataType, int32_t& result, Text /*status*/) {
  result = 0;
  // The result is 1 when dataType matches any of the five version-1 codes under blankEqual, and 0
  // otherwise.
  for (std::string_view code : {"2R", "2I", "1C", "RL", "RE"}) {
    if (blankEqual(dataType, code)) result = 1;
  }
}

void ISDUMMYHAV2DTYPE(std::string_view dataType, int32_t& isDummy, int32_t& version,
                      Text status) {
  isDummy = 0;
  // version keeps this value and isDummy stays 0 unless both of the two characters are digits.
  version = -1099;
  if (dataType.size() != 2) return;
  int32_t first = 0;
  int32_t second = 0;
  VMISDG(dataType[0], first);
  VMISDG(dataType[1], second);
  if (first == 0 || second == 0) return;
  isDummy = 1;
  // VMCHTI sets version from the two characters. RDR2HAV2 accepts only 2, which matches the "02"
  // marker written by WRITER2HA7.
  VMCHTI(dataType, version, status);
  if (failed(status, "IsDummyHAV2DTY")) return;
}

}  // namespace vm
