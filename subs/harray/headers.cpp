// Finding and listing headers. A header record is the only record of a Header
// Array file whose first four characters are not all blank; the scan reads
// just those four characters of every other record and passes over the rest.
#include "subs/harray/headers.h"

#include <algorithm>
#include <array>
#include <map>
#include <new>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/harray/duplicates.h"
#include "subs/harray/records.h"
#include "subs/harray/setelements.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/iofail.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/seqfiles.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// This is the width that headers are read and compared at, and the length that callers' header
// strings must reach before long headers are accepted.
constexpr std::size_t kHeaderWork = 40;
// This is the most dimensions taken from an array's head.
constexpr int32_t kMaxDim = 7;

void tooLongMessage(std::string_view header, Text status) {
  VMTO2(
      "\\n \\%\\% Sorry. Header as long as \"%t\" not supported here.\\n%t",
      "\\n    which supports Version 2 header arrays.", header,
      "  You need a more recent version of this software", 0, 0, status);
}

// Element (i, k) of NELS, both one-based.
int32_t& nelsAt(std::span<int32_t> nels, int32_t capacity, int32_t i, int32_t k) {
  // NELS is stored one dimension after another, each block capacity entries long. For example,
  // with capacity 100, (i = 3, k = 2) is index 102.
  return nels[static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(capacity) +
              static_cast<std::size_t>(i - 1)];
}

std::size_t elementLength(std::span<const std::string> texts) {
  // Every element is taken to have the first one's width. An empty span gives 0, which
  // headerLengthOk refuses in the 32-bit build.
  return texts.empty() ? 0 : texts[0].size();
}

// The three lines that open a report on one entry of the list.
void entryError(std::string_view header40, std::string_view what, Text status) {
  VMTO1("\\n  ** Error reading array with header '%s'.", header40, 0, status);
  if (isError(status)) return;
  VMTO(what, status);
}

}  // namespace

// It reads forward to the next record whose first four characters are not blank. Only on a unit
// that GETVMISHAFILE flags does it also read the array's head with RDR2HAV2, to learn a long
// header and how many extra records follow. recordsRead counts the records read after the header
// record (0 when the unit is not flagged, 1 for a head that is not version 2, and the extra
// records plus one otherwise), and callers give it to VMBSP.
void GETNEXTHEADERON4BFILE(int32_t unit, int32_t longHeadersAllowed, int32_t& found, Text header,
                           int32_t& recordsRead, int32_t& atEnd, Text status) {
  constexpr std::string_view kName = "GetNextHeaderOn4BFile";
  // The outputs are cleared first, so a caller that stops on atEnd or on found == 0 sees a blank
  // header.
  fill(header, "");
  found = 0;
  recordsRead = 0;
  atEnd = 0;
  int32_t flagged = 0;
  GETVMISHAFILE(unit, flagged, status);
  if (failed(status, kName)) return;

  std::array<char, 4> first{};
  for (;;) {
    // The slot holds four bytes, so readRecordParts fills in just the first four characters and
    // passes over the rest of the record.
    const std::array<RecordSlot, 1> slot = {RecordSlot{first.data(), first.size()}};
    std::size_t length = 0;
    const int iostat = units().readRecordParts(unit, slot, length);
    // Reaching the end of the file is not an error: atEnd is 1 and found stays 0.
    if (iostat == kIostatEndOfFile) {
      atEnd = 1;
      return;
    }
    if (iostat != 0) {
      VMRERR(unit, iostat, status);
      PERETM(kName, status);
      return;
    }
    if (!isBlank(std::string_view(first.data(), first.size()))) break;
  }
  fill(header, std::string_view(first.data(), first.size()));
  found = 1;
  // On a unit that is not flagged, the header keeps its four characters and no further record is
  // read.
  if (flagged == 0) return;

  std::string dataType(2, ' ');
  std::string storage(4, ' ');
  std::string longName(70, ' ');
  std::array<int32_t, kMaxDim> dims{};
  int32_t ndim = 0;
  int32_t isV2 = 0;
  HAExtraInfo extra;
  RDR2HAV2(unit, dataType, storage, kMaxDim, ndim, dims, longName, " ", longHeadersAllowed, 0,
           isV2, extra, status);
  if (failed(status, kName)) return;
  recordsRead = 1;
  if (isV2 == 0) return;
  fill(header, extra.Header);
  // A header longer than four characters is refused when the caller cannot take long headers,
  // after a message saying so.
  if (longHeadersAllowed == 0 && usedLength(extra.Header) > 4) {
    tooLongMessage(trimRight(extra.Header), status);
    if (failed(status, kName)) return;
    fail(status, "E-Header too long for this software version", kName);
    return;
  }
  recordsRead = extra.NumExtraRecords + 1;
}

bool headerLengthOk(std::size_t length, std::string_view name, Text status) {
  // The 32-bit build takes only four-character header strings; a 64-bit build accepts any length
  // here.
  if constexpr (kBuild32) {
    if (length != 4) {
      fail(status, "E-UNEXPECTED HEADER LENGTH", name);
      return false;
    }
  }
  return true;
}

void headerNotFound(std::string_view header, std::string_view name, Text status) {
  VMTO1("\\n There is no header '%s' on the file.", header, 0, status);
  if (failed(status, name)) return;
  fail(status, "E-HEADER NOT FOUND", name);
}

// It returns true only when PS4BFS found the header; otherwise the not-found message and error are
// already in status.
bool findHeader(int32_t unit, std::string_view header, std::string_view name, Text status) {
  int32_t found = 0;
  PS4BFS(unit, header, found, status);
  if (failed(status, name)) return false;
  if (found == 0) {
    headerNotFound(header, name, status);
    return false;
  }
  return true;
}

void PS4BFS(int32_t unit, std::string_view header, int32_t& found, Text status) {
  constexpr std::string_view kName = "PS4BFS";
  found = 0;
  if (isBlank(header)) {
    failInternal(status, "E-INVALID HEADER: ALL BLANKS", kName);
    return;
  }
  // Both sides are padded to 40 characters and compared case-blind, so "abc" matches "ABC ".
  const std::string wanted = fixed(header, kHeaderWork);
  std::string read(kHeaderWork, ' ');
  // What the unit keeps of the file is checked once for the whole search. A
  // file another job rewrote since the unit last found it is searched from
  // its start: where the last search ended need not begin a record any more.
  bool changed = false;
  if (const int iostat = units().checkFile(unit, changed); iostat != 0) {
    VMRERR(unit, iostat, status);
    PERETM(kName, status);
    return;
  }
  if (changed) {
    VMREW(unit, status);
    if (failed(status, kName)) return;
  }
  // The second pass, from the start of the file, ends where the first began:
  // from there on it would read exactly what the first pass read.
  const int64_t startedAt = units().position(unit);
  // The first pass runs from the current position to the end of the file; after a rewind, the
  // second pass runs from the start back to startedAt. If startedAt is the start of the file, the
  // second pass ends at once and does not read the file twice.
  for (int pass = 1; pass <= 2; ++pass) {
    for (;;) {
      // The check comes before the read, so the second pass never reads the record at which the
      // first pass began.
      if (pass == 2 && units().position(unit) == startedAt) break;
      int32_t gotOne = 0;
      int32_t recordsRead = 0;
      int32_t atEnd = 0;
      GETNEXTHEADERON4BFILE(unit, 1, gotOne, read, recordsRead, atEnd, status);
      if (failed(status, kName)) return;
      if (atEnd != 0 || gotOne == 0) break;
      if (caseBlindEqual(read, wanted)) {
        // This backs over the records read after the header record, so a caller's next read begins
        // just after it.
        VMBSP(unit, recordsRead, status);
        if (failed(status, kName)) return;
        found = 1;
        return;
      }
    }
    // Each pass ends with a rewind, so a search that finds nothing leaves the unit at the start of
    // the file with found 0.
    VMREW(unit, status);
    if (failed(status, kName)) return;
  }
}

void LSTHD2(int32_t unit, int32_t countOnly, int32_t capacity, std::string_view capacityName,
            std::span<std::string> headers, int32_t& count, Text status) {
  constexpr std::string_view kName = "LSTHD2";
  const std::size_t length = elementLength(headers);
  // The length checks apply only when headers are stored; counting alone takes any strings.
  if (countOnly == 0) {
    if (!headerLengthOk(length, kName, status)) return;
    if constexpr (!kBuild32) {
      if (length < kHeaderWork) {
        failInternal(status, "E-Strings in HEAD() array may be too short", kName);
        return;
      }
    }
  }
  // Long headers are asked for only when every string can hold 40 characters.
  const int32_t longOk = length >= kHeaderWork ? 1 : 0;
  count = 0;
  VMREW(unit, status);
  if (failed(status, kName)) return;
  std::string read(kHeaderWork, ' ');
  for (;;) {
    int32_t found = 0;
    int32_t recordsRead = 0;
    int32_t atEnd = 0;
    GETNEXTHEADERON4BFILE(unit, longOk, found, read, recordsRead, atEnd, status);
    if (failed(status, kName)) return;
    if (atEnd != 0 || found == 0) break;
    ++count;
    if (countOnly == 0) {
      // INCPAR fails as soon as count exceeds capacity, before the store, so headers[count - 1]
      // stays inside the span.
      INCPAR(count, capacity, capacityName, status);
      if (failed(status, kName)) return;
      fill(headers[static_cast<std::size_t>(count - 1)], read);
    }
  }
  VMREW(unit, status);
  if (failed(status, kName)) return;
}

void LSTHDS(int32_t unit, int32_t capacity, std::string_view capacityName,
            std::span<std::string> headers, int32_t firstEntry, int32_t& count,
            std::span<std::string> dataTypes, std::span<int32_t> nels, int32_t maxDim,
            std::span<std::string> longNames, int32_t sort, int32_t keepXX, int32_t dupCheck,
            std::span<std::string> displayTexts, std::span<int32_t> integers,
            std::string_view separator, Text status) {
  constexpr std::string_view kName = "LSTHDS";
  const std::size_t length = elementLength(headers);
  if (!headerLengthOk(length, kName, status)) return;
  const int32_t longOk = length >= kHeaderWork ? 1 : 0;
  // New entries go after the firstEntry - 1 entries already in the arrays, and the duplicate check
  // and the sort at the end cover all count entries.
  count = firstEntry - 1;
  VMREW(unit, status);
  if (failed(status, kName)) return;

  std::string read(kHeaderWork, ' ');
  for (;;) {
    int32_t found = 0;
    int32_t recordsRead = 0;
    int32_t atEnd = 0;
    GETNEXTHEADERON4BFILE(unit, longOk, found, read, recordsRead, atEnd, status);
    if (failed(status, kName)) return;
    // The end of the file finishes the listing: the unit is rewound, then checked for duplicates,
    // then sorted, each only when asked for.
    if (atEnd != 0) {
      VMREW(unit, status);
      if (failed(status, kName)) return;
      if (dupCheck != 0) {
        int32_t distinct = 1;
        DUPHD(count, headers, distinct, status);
        if (failed(status, kName)) return;
        if (distinct == 0) {
          fail(status, "E-DUPLICATE HEADERS FOUND", kName);
          return;
        }
      }
      if (sort != 0) {
        STHSAN(capacity, headers, count, dataTypes, nels, maxDim, longNames, displayTexts,
               integers, status);
        if (failed(status, kName)) return;
      }
      return;
    }
    if (found == 0) {
      failInternal(status, "E-Expect FoundHeader to be true", kName);
      return;
    }
    // Creation-information headers beginning "XX" in either case are passed over without taking an
    // entry, unless keepXX is set.
    if (keepXX == 0 && caseBlindEqual(read.substr(0, 2), "XX")) continue;

    ++count;
    INCPAR(count, capacity, capacityName, status);
    if (failed(status, kName)) return;
    const auto e = static_cast<std::size_t>(count - 1);
    fill(headers[e], read);

    // Backing over the records read after the header lets RDR2HAV2 read this array's head again,
    // now into the entry's own data type and long name.
    VMBSP(unit, recordsRead, status);
    if (failed(status, kName)) return;
    std::string storage(4, ' ');
    std::array<int32_t, kMaxDim> dims;
    dims.fill(1);  // a dimension the file does not give counts as 1
    int32_t ndim = 0;
    int32_t isV2 = 0;
    HAExtraInfo extra;
    RDR2HAV2(unit, dataTypes[e], storage, kMaxDim, ndim, dims, longNames[e], headers[e], longOk,
             0, isV2, extra, status);
    if (failed(status, kName)) return;
    TSTEQI(static_cast<int32_t>(dataTypes[e].size()), 2, "E 1 110", status);
    if (failed(status, kName)) return;
    TSTEQI(static_cast<int32_t>(storage.size()), 4, "E 1 120", status);
    if (failed(status, kName)) return;

    const std::string header40 = fixed(headers[e], kHeaderWork);
    // All maxDim sizes start at 1, and only the dimensions that the type uses are overwritten
    // below.
    for (int32_t k = 1; k <= maxDim; ++k) nelsAt(nels, capacity, count, k) = 1;
    const std::string_view type = dataTypes[e];
    const bool matrix = type == "2I" || type == "2R" || type == "1C";
    const bool real = type == "RL" || type == "RE";
    // The matrix types 2I, 2R and 1C take only FULL storage; the real types RL and RE also take
    // SPSE.
    const bool storageOk = storage == "FULL" || (real && storage == "SPSE");
    if (!(matrix || real) || !storageOk) {
      entryError(header40, "\\n  ** Unexpected mix of data type and storage method.", status);
      if (failed(status, kName)) return;
      VMTO2("  ** Data type is '%s'", " and storage method is '%s'.", type, storage, 0, 0, status);
      if (failed(status, kName)) return;
      // A known type means that the storage method was the fault; otherwise the type itself was.
      fail(status, (matrix || real) ? "E-UNEXPECTED STORAGE METHOD" : "E-UNEXPECTED DATA TYPE",
           kName);
      return;
    }
    // Matrix types keep at most two sizes, and real types keep up to seven, both limited by
    // maxDim.
    const int32_t sized = matrix ? std::min(2, maxDim) : std::min(kMaxDim, maxDim);
    for (int32_t k = 1; k <= sized; ++k) nelsAt(nels, capacity, count, k) = dims[k - 1];

    fill(displayTexts[e], "");
    integers[e] = 1;
    // Only RE arrays carry set information. RDHSET reads it, and its tpstel is kept in integers.
    if (type == "RE") {
      std::array<int32_t, kMaxDim> ardim = dims;
      bool acdimall = false;
      bool dosets = false;
      int32_t acdim = 0;
      std::string coefficient(12, ' ');
      int32_t numKnownSets = 0;
      int32_t neltrd = 0;
      std::vector<std::string> eltrd(kMaxDim, std::string(12, ' '));
      std::vector<std::string> stname(kMaxDim, std::string(12, ' '));
      std::vector<std::string> rdelst(kMaxDim, std::string(1, ' '));
      std::array<int32_t, kMaxDim> stfirst{};
      std::array<int32_t, kMaxDim> elnum{};
      int32_t tpstel = 1;
      RDHSET(unit, ardim, 1, extra, acdimall, acdim, coefficient, numKnownSets, neltrd, eltrd,
             dosets, kMaxDim, stname, stfirst, rdelst, elnum, tpstel, status);
      if (failed(status, kName)) return;
      integers[e] = tpstel;
      std::string name = fixed(coefficient, 15);
      // A coefficient name with a full stop is shown by the start of the long
      // name, up to two characters before its '#'.
      if (coefficient.find('.') != std::string::npos) {
        const std::string_view start = std::string_view(longNames[e]).substr(0, 17);
        const std::size_t hash = start.find('#', 2);
        if (hash != std::string_view::npos) {
          // The length hash - 1 stops the name one character before the '#', and searching from
          // position 2 keeps it at least one character long. For example, "xyz #rest" gives "xyz".
          name = fixed(start.substr(0, std::min<std::size_t>(hash - 1, 15)), 15);
        }
      }
      // The coefficient name gets its set and element list only when all dimensions and their sets
      // are known; otherwise the name is shown alone.
      if (acdimall && dosets) {
        int32_t used = 0;
        GRVCNM(acdim, name, eltrd, stname, stfirst, rdelst, elnum, separator, displayTexts[e],
               used, status);
        if (failed(status, kName)) return;
      } else {
        fill(displayTexts[e], name);
      }
    }

    for (int32_t k = 1; k <= sized; ++k) {
      const int32_t size = nelsAt(nels, capacity, count, k);
      // Negative sizes are refused. For 1C arrays the second dimension must also be at least 1.
      const bool bad = size < 0 || (type == "1C" && k == 2 && size < 1);
      if (!bad) continue;
      entryError(header40, "\\n  ** Unexpected size of data.", status);
      if (failed(status, kName)) return;
      VMTO2("   NELS(%i) = %i", "\\x", " ", " ", k, size, status);
      if (failed(status, kName)) return;
      fail(status, "E-UNEXPECTED SIZE OF DATA", kName);
      return;
    }
  }
}

void DUPHD(int32_t count, std::span<const std::string> headers, int32_t& distinct, Text status) {
  constexpr std::string_view kName = "DUPHD ";
  distinct = 1;
  if (count < 2) return;
  // Entries grouped by header without regard to case, in file order.
  std::map<std::string, std::vector<int32_t>> groups;
  std::vector<std::string> keys(static_cast<std::size_t>(count));
  for (int32_t i = 1; i <= count; ++i) {
    std::string key = headers[static_cast<std::size_t>(i - 1)];
    for (char& c : key) c = toLowerAscii(c);
    groups[key].push_back(i);
    keys[static_cast<std::size_t>(i - 1)] = std::move(key);
  }
  bool any = false;
  // The last entry cannot be the first member of a group that has a later member, so it is never
  // looked at.
  for (int32_t i = 1; i < count; ++i) {
    const std::vector<int32_t>& same = groups[keys[static_cast<std::size_t>(i - 1)]];
    // Each group is reported once, from its first member.
    if (same.size() < 2 || same.front() != i) continue;  // alone, or listed with an earlier one
    if (!any) {
      any = true;
      VMTO2("\\n \\%\\%WARNING.   This Header Array file contains two or more",
            "\\n  different arrays with headers which are identical (apart", " ", " ", 0, 0,
            status);
      if (!isError(status)) {
        VMTO2("   from possible differences between upper and lower case", "\\n    letters).", " ",
              " ", 0, 0, status);
      }
      if (!isError(status)) {
        VMTO2("\\n NOTE that a Header Array file should not contain two such",
              "\\n  headers because results of reading data from such a file", " ", " ", 0, 0,
              status);
      }
      if (!isError(status)) {
        VMTO2("   are unpredictable.",
              "\\n\\n Details of such duplicate headers are displayed below.", " ", " ", 0, 0,
              status);
      }
      if (failed(status, kName)) return;
      int32_t one = 1;
      VMWRN("in", one);
      // The first duplicate also turns status into a warning, records one warning with VMWRN and
      // sets distinct to 0.
      fill(status, "W-Duplicate headers");
      distinct = 0;
    }
    VMTO1("\\n\\n **** Below are details %s", "of two (or more) identical headers. ***", 0, status);
    if (!isError(status)) VMTO("\\n   POSITION ON FILE        HEADER\\n", status);
    // Every member of the group is listed with its one-based position on the file.
    for (int32_t k : same) {
      if (isError(status)) break;
      VMTO1("       %i                  %s", headers[static_cast<std::size_t>(k - 1)], k, status);
    }
    if (failed(status, kName)) return;
  }
  if (any) {
    VMTO("**** END OF WARNING about duplicate headers.  ********\\n", status);
    if (failed(status, kName)) return;
  }
}

void STHSAN(int32_t capacity, std::span<std::string> headers, int32_t count,
            std::span<std::string> dataTypes, std::span<int32_t> nels, int32_t maxDim,
            std::span<std::string> longNames, std::span<std::string> displayTexts,
            std::span<int32_t> integers, Text status) {
  constexpr std::string_view kName = "STHSAN";
  if (maxDim > kMaxDim) {
    fail(status, "E-Too many array dimensions", kName);
    return;
  }
  TSTEQI(static_cast<int32_t>(elementLength(dataTypes)), 2, "E 1 110", status);
  if (failed(status, kName)) return;
  if (count < 2) return;
  for (int32_t i = 1; i <= count; ++i) {
    const std::string& h = headers[static_cast<std::size_t>(i - 1)];
    const auto used = static_cast<int32_t>(usedLength(h));
    // Headers using more than 10 characters are refused, because the key holds at most 10
    // characters.
    if (used <= 10) continue;
    VMTO1("Header \"%t\" is too long - length is %i", h, used, status);
    if (failed(status, kName)) return;
    fail(status, "E-One header is too long", kName);
    return;
  }
  // The key of the 64-bit build is over 10 characters, the 32-bit build's over 4.
  constexpr std::size_t kKeyWidth = kBuild32 ? 4 : 10;
  std::vector<int64_t> keys(static_cast<std::size_t>(count));
  for (int32_t i = 1; i <= count; ++i) {
    keys[static_cast<std::size_t>(i - 1)] =
        ANVAL(fixed(headers[static_cast<std::size_t>(i - 1)], kKeyWidth), status);
    if (failed(status, kName)) return;
  }
  // Whether header j has no position with a lower character code than header i.
  const auto notBelow = [](std::string_view hj, std::string_view hi) {
    const std::size_t n = std::min(hj.size(), hi.size());
    for (std::size_t p = 0; p < n; ++p) {
      if (static_cast<unsigned char>(hj[p]) < static_cast<unsigned char>(hi[p])) return false;
    }
    return true;
  };
  const auto cap = static_cast<std::size_t>(capacity);
  // This is an insertion sort on keys. Entry i moves in front of the first earlier entry j whose
  // key is greater, or whose key is equal and whose header is nowhere lower in character code than
  // header i. An identical header therefore goes in front of its earlier twin.
  for (int32_t i = 2; i <= count; ++i) {
    const auto si = static_cast<std::size_t>(i - 1);
    std::size_t target = si;
    for (std::size_t j = 0; j < si; ++j) {
      if (keys[si] < keys[j] || (keys[si] == keys[j] && notBelow(headers[j], headers[si]))) {
        target = j;
        break;
      }
    }
    if (target == si) continue;
    // Entry i is held in work texts of fixed widths while the others move up.
    const std::string header = fixed(headers[si], 40);
    const std::string type = fixed(dataTypes[si], 2);
    const std::string longName = fixed(longNames[si], 1024);
    const std::string display = fixed(displayTexts[si], 120);
    const int32_t integer = integers[si];
    const int64_t key = keys[si];
    std::array<int32_t, kMaxDim> sizes{};
    // The nels layout is the same as in nelsAt: dimension k's block starts at k * capacity.
    for (int32_t k = 0; k < maxDim; ++k) sizes[k] = nels[k * cap + si];
    for (std::size_t m = si; m > target; --m) {
      headers[m] = headers[m - 1];
      dataTypes[m] = dataTypes[m - 1];
      longNames[m] = longNames[m - 1];
      displayTexts[m] = displayTexts[m - 1];
      integers[m] = integers[m - 1];
      keys[m] = keys[m - 1];
      for (int32_t k = 0; k < maxDim; ++k) nels[k * cap + m] = nels[k * cap + m - 1];
    }
    fill(headers[target], header);
    fill(dataTypes[target], type);
    fill(longNames[target], longName);
    fill(displayTexts[target], display);
    integers[target] = integer;
    keys[target] = key;
    for (int32_t k = 0; k < maxDim; ++k) nels[k * cap + target] = sizes[k];
  }
}

int64_t ANVAL(std::string_view text, Text status) {
  // Upper case sorts just before lower case of the same letter. For example, "A   " gives ((12 *
  // 65 + 1) * 65 + 1) * 65 + 1 = 3299791; four digits stay below 65^4 = 17850625.
  if constexpr (kBuild32) {
    // Base 65: blank 1, digits 2 to 11, then A 12, a 13, B 14, b 15, ...; any
    // other character 64. Four characters keep it well inside 32 bits.
    (void)status;
    uint32_t key = 0;
    for (char c : text) {
      uint32_t digit = 64;
      if (c == ' ') {
        digit = 1;
      } else if (c >= '0' && c <= '9') {
        digit = 2 + static_cast<uint32_t>(c - '0');
      } else if (c >= 'A' && c <= 'Z') {
        digit = 12 + 2 * static_cast<uint32_t>(c - 'A');
      } else if (c >= 'a' && c <= 'z') {
        digit = 13 + 2 * static_cast<uint32_t>(c - 'a');
      }
      key = key * 65u + digit;
    }
    return static_cast<int32_t>(key);
  } else {
    // 39^11 is about 3.2e17, inside int64, while 39^12 is about 1.2e19, beyond it; that is why
    // texts of 12 or more characters are refused.
    if (text.size() >= 12) {
      failInternal(status, "E-LCHST is too large - may get overflow", "ANVAL ");
      return 0;
    }
    // Base 39 over blank, digits and letters (case ignored); anything else 38.
    constexpr std::string_view kAlphabet = " 0123456789abcdefghijklmnopqrstuvwxyz";
    int64_t key = 0;
    for (char c : text) {
      const std::size_t at = kAlphabet.find(toLowerAscii(c));
      const int64_t digit = at == std::string_view::npos ? 38 : static_cast<int64_t>(at) + 1;
      // Blank counts as the lowest digit, so a blank-padded shorter text sorts before longer texts
      // that start the same way. For example, "a1" gives 12 * 39 + 3 = 471.
      key = key * 39 + digit;
    }
    return key;
  }
}

// It builds display as the coefficient name followed by "(" and one item per dimension, with
// separator between items and ")" at the end. When something does not fit it writes what it can,
// and fails only after all items are written.
void GRVCNM(int32_t acdim, std::string_view coefficientName, std::span<const std::string> eltrd,
            std::span<const std::string> stname, std::span<const int32_t> stfirst,
            std::span<const std::string> rdelst, std::span<const int32_t> elnum,
            std::string_view separator, Text display, int32_t& usedLength, Text status) {
  constexpr std::string_view kName = "GRVCNM";
  fill(display, trimRight(coefficientName));
  usedLength = static_cast<int32_t>(vm::usedLength(coefficientName));
  if (acdim <= 0) return;
  const auto size = static_cast<int64_t>(display.size());
  bool tooSmall = false;
  // Writes text into display from zero-based position `at`, as far as it fits.
  const auto put = [&](int64_t at, std::string_view text) {
    for (std::size_t c = 0; c < text.size() && at + static_cast<int64_t>(c) < size; ++c) {
      display[static_cast<std::size_t>(at) + c] = text[c];
    }
  };
  if (usedLength < size) {
    display[static_cast<std::size_t>(usedLength)] = '(';
    ++usedLength;
  } else {
    tooSmall = true;
  }
  std::size_t single = 0;
  for (int32_t i = 0; i < acdim; ++i) {
    const auto si = static_cast<std::size_t>(i);
    if (si >= elnum.size() || si >= stfirst.size() || si >= rdelst.size()) {
      failInternal(status, "E-Unexpected ACDIM", kName);
      return;
    }
    const int32_t number = elnum[si];
    if (number < 0) {
      failInternal(status, "E- negative element number?", kName);
      return;
    }
    const int32_t set = stfirst[si];
    if (set < 1 || static_cast<std::size_t>(set) > stname.size()) {
      failInternal(status, "E-Unexpected STFIRST", kName);
      return;
    }
    const std::string_view setName = trimRight(stname[static_cast<std::size_t>(set - 1)]);
    std::string text;
    // An item is the set name when the element number is 0, the number in digits unless rdelst
    // marks it 'e', and otherwise the next element read, quoted and followed by ":" and the set
    // name.
    if (number == 0) {
      text = setName;
    } else if (rdelst[si].empty() || rdelst[si][0] != 'e') {
      std::string digits(12, ' ');
      int32_t n = 0;
      VMPITC(number, digits, n, status);
      if (failed(status, kName)) return;
      text = digits.substr(0, static_cast<std::size_t>(n));
    } else {
      const std::string_view element =
          single < eltrd.size() ? trimRight(eltrd[single]) : std::string_view();
      // Only dimensions marked 'e' use up an element read, so single indexes eltrd separately from
      // i.
      ++single;
      text = "\"" + std::string(element) + "\":" + std::string(setName);
    }
    put(usedLength, text);
    // The mark goes just after the text. For example, with usedLength 5 and text "REG", the text
    // fills positions 5 to 7, the mark goes at 8, and usedLength becomes 9.
    const int64_t p = usedLength + static_cast<int64_t>(text.size()) + 1;
    if (p < size) {
      usedLength = static_cast<int32_t>(p);
      const char mark = i + 1 < acdim ? (separator.empty() ? ' ' : separator[0]) : ')';
      display[static_cast<std::size_t>(p - 1)] = mark;
    } else {
      tooSmall = true;
    }
  }
  if (tooSmall) failInternal(status, "E - CNMSTR too small", kName);
}

void CLNWHF(int32_t unit, std::string_view action, Text status) {
  constexpr std::string_view kName = "CLNWHF";
  // Deleting a file closes it with no duplicate check.
  if (action.size() == 6 && caseBlindEqual(action, "delete")) {
    CLSEQ(unit, action, status);
    if (failed(status, kName)) return;
    return;
  }
  constexpr std::size_t kWidth = kBuild32 ? 4 : kHeaderWork;
  // The headers of the file, in one walk over it.
  std::vector<std::string> headers;
  int32_t count = 0;
  {
    // A failure is passed up as the listing routine's and then this one's.
    const auto passedUp = [&] {
      // A failure is reported under LSTHD2 and then passed up through PERET under this routine's
      // name.
      if (!failed(status, "LSTHD2")) return false;
      PERET(kName);
      return true;
    };
    VMREW(unit, status);
    if (passedUp()) return;
    std::string read(kHeaderWork, ' ');
    for (;;) {
      int32_t found = 0;
      int32_t recordsRead = 0;
      int32_t atEnd = 0;
      GETNEXTHEADERON4BFILE(unit, kWidth >= kHeaderWork ? 1 : 0, found, read, recordsRead, atEnd,
                            status);
      if (passedUp()) return;
      if (atEnd != 0 || found == 0) break;
      try {
        headers.push_back(fixed(read, kWidth));
      } catch (const std::bad_alloc&) {
        VMAERR(5014, status);
        PERETM(kName, status);
        return;
      }
    }
    VMREW(unit, status);
    if (passedUp()) return;
    count = static_cast<int32_t>(headers.size());
    // A file without headers still passes DUPHD a span with one element; count stays 0, so DUPHD
    // returns at once.
    if (headers.empty()) headers.assign(1, std::string(kWidth, ' '));
  }
  int32_t distinct = 1;
  DUPHD(count, headers, distinct, status);
  if (failed(status, kName)) return;

  if (distinct == 0) {
    VMIEFN(0, unit, "Headers above are on file", status);
    if (failed(status, kName)) return;
    std::string policy(1, ' ');
    std::string occurred = "y";
    std::string own = blanks(kStatusLength);
    // Under the d or k policy VMDPHS puts an error into own, and that error becomes this call's
    // status. Under w or i own stays clear, and the file is closed normally.
    VMDPHS("o", policy, occurred, unit, own);
    if (isError(own)) {
      fill(status, own);
      const bool keep = policy[0] == 'k';
      VMTOWE('t', 0, 'x',
             keep ? "This new Header Array file kept despite the above errors."
                  : "This new Header Array file deleted because of the above errors.");
      // The file is closed although the status already holds the error.
      CLSEQ(unit, keep ? "keep" : "delete", status);
      PERET(kName);
      return;
    }
  }
  CLSEQ(unit, action, status);
  if (failed(status, kName)) return;
  if constexpr (!kBuild32) {
    // In the 64-bit build, the unit's flag is cleared once the file is closed.
    SETVMISHAFILE(unit, 0, status);
    if (failed(status, kName)) return;
  }
}

}  // namespace vm
