// Set and element information of "RE" arrays: the writer of the
// set-and-element record and its element-name blocks, the reader that reads
// or passes over them, and the skipping of data records.
#include "subs/harray/setelements.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/harray/dataio.h"
#include "subs/harray/strings.h"
#include "subs/run/constants.h"
#include "subs/run/errors.h"
#include "subs/run/iofail.h"
#include "subs/run/linewriters.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// Names are held as their first 40 characters; version-1 records store 12.
constexpr std::size_t kSlot = 40;
// Version-1 records store each name in 12 characters, whatever the name's used length.
constexpr int32_t kVersion1Width = 12;

// The name is cut to its first 40 characters and fixed to 40: a 45-character name loses its last
// 5, and "AB" is followed by 38 blanks.
std::string slot(std::string_view name) {
  return fixed(name.substr(0, std::min(name.size(), kSlot)), kSlot);
}

// An empty letter field gives a blank, which every caller rejects as an unexpected letter.
char letterOf(std::string_view text) { return text.empty() ? ' ' : text[0]; }

// Used length of a name taken as its first 40 characters.
int32_t usedOf(std::string_view name) { return static_cast<int32_t>(usedLength(slot(name))); }

// Appends the name cut or blank-padded to width characters.
void appendName(FieldWriter& record, std::string_view name, int32_t width) {
  // A negative width writes no characters rather than failing.
  record.text(slot(name), static_cast<std::size_t>(std::max(width, 0)));
}

// Turns a flag into the 1 or 0 stored in records, passing it through VMCLOG as the reader does
// with the flags it reads.
int32_t logicalOf(bool value) {
  int32_t v = value ? 1 : 0;
  VMCLOG(v);
  return v;
}

// The element names of arguments I and J (both 'k', of `size` names each)
// are the same apart from letter case.
bool sameElements(std::span<const std::string> ellist, int32_t eladI, int32_t eladJ, int32_t size) {
  // ELAD positions are 1-based. With eladI 3, eladJ 7 and size 2, the pairs compared are ellist[6]
  // with ellist[2] and ellist[7] with ellist[3]; only the first 40 characters of each name take
  // part.
  for (int32_t n = 0; n < size; ++n) {
    if (!caseBlindEqual(slot(ellist[static_cast<std::size_t>(eladJ + n - 1)]),
                        slot(ellist[static_cast<std::size_t>(eladI + n - 1)]))) {
      return false;
    }
  }
  return true;
}

// A name of `width` characters of a record, into a 40-character slot.
bool readName(FieldReader& fields, int32_t width, std::string& out) {
  // Fails when fewer than width characters remain; a name wider than 40 in the record is cut to
  // its slot.
  std::string raw;
  if (!fields.text(raw, static_cast<std::size_t>(width))) return false;
  out = slot(raw);
  return true;
}

}  // namespace

// The version-2 width of the coefficient name: its used length within the first 40 characters.
int32_t setRecordNameWidth(std::string_view name) { return usedOf(name); }

// In the 32-bit build any nonzero logical becomes 1; other builds leave the value as it is.
void VMCLOG(int32_t& logical) {
  if constexpr (kBuild32) {
    if (logical != 0) logical = 1;
  }
}

// Works in two passes. The first pass always runs: it checks the arguments and counts known sets,
// element names and the longest set and element names, which are the values WRITER2HA7 takes. The
// second pass runs only when writeflag is nonzero: it writes the set-and-element record, then one
// element-name block per new known set. Argument indices and ELAD are 1-based, and ELAD(i) is
// where argument i's names start in ELLIST.
void WRITESETELTINFO(int32_t unit, std::string_view header, int32_t version,
                     std::span<const int32_t, 7> ardim, bool acdimall, int32_t acdim,
                     std::string_view coefname, bool dosets, std::span<const std::string> stname,
                     std::span<const std::string> stelst, std::span<const int32_t> elnum,
                     std::span<const int32_t> elad, int32_t mmel,
                     std::span<const std::string> ellist, int32_t writeflag, int32_t& numKnownSets,
                     int32_t& numElementNames, int32_t& maxSetNameLen, int32_t& maxElementNameLen,
                     Text status) {
  constexpr std::string_view name = "WriteSetEltInfo";
  // The per-argument lists must hold an entry for every argument.
  const auto holds = [acdim](auto list) { return static_cast<int64_t>(list.size()) >= acdim; };
  // An ACDIM outside 0 to 7, or a per-argument list shorter than ACDIM, is the caller's fault and
  // stops the method before any list is read.
  if (acdim < 0 || acdim > 7 || !holds(stname) || !holds(stelst) || !holds(elnum) || !holds(elad)) {
    failInternal(status, "E-Unexpected ACDIM", name);
    return;
  }
  // With ACDIMALL, every argument past ACDIM must have size 1 or less; for example, ACDIM 2 with
  // ARDIM(3) = 4 is refused.
  if (acdimall) {
    for (int32_t k = acdim + 1; k <= 7; ++k) {
      if (ardim[static_cast<std::size_t>(k - 1)] > 1) {
        failInternal(status, "E-ACDIM,ARDIM problem", name);
        return;
      }
    }
  }
  numKnownSets = 0;
  numElementNames = 0;
  // Widths start at 1, so a record never gets a zero-width name field, even when every name is
  // blank.
  maxSetNameLen = 1;
  maxElementNameLen = 1;
  int32_t neltrd = 0;
  std::vector<std::string> singles;  // names of the 'e' arguments, in order
  std::array<bool, 7> newKnown{};    // arguments that start a new known set
  // ELAD must lie within the element list for every name the argument uses.
  const int64_t listSize = std::min<int64_t>(mmel, static_cast<int64_t>(ellist.size()));
  // Writes the offending index, ELAD, header, set name and MMEL, then fails as internal; if a
  // diagnostic write fails, that status is kept instead.
  const auto badElad = [&](int32_t i) {
    VMTO2("I=%i, ELAD(I)=%i, ", "HEADER=\"%t\", STNAME(I)=\"%t\"", header,
          stname[static_cast<std::size_t>(i - 1)], i, elad[static_cast<std::size_t>(i - 1)],
          status);
    if (failed(status, name)) return;
    VMTO1("MMEL=%i", " ", mmel, status);
    if (failed(status, name)) return;
    failInternal(status, "E-Unexpected ELAD", name);
  };
  if (dosets) {
    for (int32_t i = 1; i <= acdim; ++i) {
      const auto ix = static_cast<std::size_t>(i - 1);
      const char letter = letterOf(stelst[ix]);
      const int32_t size = ardim[ix];
      // An 'e' argument is one element, not a set. It adds one element name, is kept for the
      // record's list of single elements, and takes part in no set comparison.
      if (letter == 'e') {
        ++neltrd;
        ++numElementNames;
        if (elad[ix] < 1 || elad[ix] > listSize) {
          badElad(i);
          return;
        }
        const std::string& element = ellist[static_cast<std::size_t>(elad[ix] - 1)];
        singles.push_back(element);
        maxElementNameLen = std::max(maxElementNameLen, usedOf(element));
        continue;
      }
      if (letter != 'k' && letter != 'u') {
        failInternal(status, "E-Unexpected STELST " + std::string(1, letter), name);
        return;
      }
      // The element list must hold every name of a known set.
      if (letter == 'k' && size > 0 && (elad[ix] < 1 || int64_t{elad[ix]} + size - 1 > listSize)) {
        badElad(i);
        return;
      }
      bool known = false;
      // Compares with each earlier 'k' or 'u' argument whose set name matches apart from case.
      // Sizes must agree, and two 'k' arguments must list the same elements; when they do, this
      // argument is not a new known set. A 'k' whose only earlier namesake is a 'u' still counts
      // as new.
      for (int32_t j = 1; j < i && !known; ++j) {
        const auto jx = static_cast<std::size_t>(j - 1);
        const char other = letterOf(stelst[jx]);
        if ((other != 'k' && other != 'u') || !caseBlindEqual(stname[jx], stname[ix])) continue;
        if (ardim[jx] != size) {
          VMTO2("\\n \\%\\% Two arguments corresponding to set \"%t\" have",
                "\\n    different sizes, namely %i and %i.\\n%t", stname[ix],
                "    That is not allowed.", ardim[jx], size, status);
          if (failed(status, name)) return;
          fail(status, "E-Size mismatch for arguments over same set", name);
          return;
        }
        if (letter == 'k' && other == 'k') {
          if (!sameElements(ellist, elad[ix], elad[jx], size)) {
            VMTO2("\\n \\%\\% Sets corresponding to arguments number %i and %i",
                  "\\n   are both called \"%t\". But the sets over which these\\n%t", stname[jx],
                  "   arguments range have different elements.", j, i, status);
            if (failed(status, name)) return;
            fail(status, "E-Set has different elements in 2 places", name);
            return;
          }
          known = true;
        }
      }
      // Each new known set adds one set, plus all its size element names, to the counts.
      if (letter == 'k' && !known) {
        newKnown[ix] = true;
        ++numKnownSets;
        maxSetNameLen = std::max(maxSetNameLen, usedOf(stname[ix]));
        numElementNames += size;
        for (int32_t n = 0; n < size; ++n) {
          maxElementNameLen = std::max(maxElementNameLen,
                                       usedOf(ellist[static_cast<std::size_t>(elad[ix] + n - 1)]));
        }
      }
    }
  }
  // Every set name of the record is written at this width, whatever its
  // argument's status and whether or not the sets were examined, so that no
  // name is cut.
  for (int32_t i = 0; i < acdim; ++i) {
    maxSetNameLen = std::max(maxSetNameLen, usedOf(stname[static_cast<std::size_t>(i)]));
  }
  // With writeflag 0 only the counts and widths are returned, and nothing is written.
  if (writeflag == 0) return;

  // Version 1 writes every name at width 12. Version 2 writes each kind at its own width: with set
  // names COM and REGION the set field is 6 wide, and the coefficient takes its own used length.
  const bool v1 = version == 1;
  const int32_t coefWidth = v1 ? kVersion1Width : setRecordNameWidth(coefname);
  const int32_t setWidth = v1 ? kVersion1Width : maxSetNameLen;
  const int32_t eltWidth = v1 ? kVersion1Width : maxElementNameLen;
  FieldWriter record;
  // Field order: a filler of four blanks, NUMKNOWNSETS, ACDIMALL, ACDIM, the coefficient name,
  // DOSETS, ACDIM set names, ACDIM letters, ACDIM ELNUM values, NELTRD, and NELTRD single element
  // names. readSetRecord reads them back in this order.
  record.text("    ");
  record.int32(numKnownSets);
  record.int32(logicalOf(acdimall));
  record.int32(acdim);
  appendName(record, coefname, coefWidth);
  record.int32(logicalOf(dosets));
  for (int32_t i = 0; i < acdim; ++i)
    appendName(record, stname[static_cast<std::size_t>(i)], setWidth);
  for (int32_t i = 0; i < acdim; ++i)
    record.text(std::string(1, letterOf(stelst[static_cast<std::size_t>(i)])));
  for (int32_t i = 0; i < acdim; ++i) record.int32(elnum[static_cast<std::size_t>(i)]);
  record.int32(neltrd);
  for (const std::string& element : singles) appendName(record, element, eltWidth);
  // A failed write is reported for the unit and stops the method before any block is written.
  if (const int err = units().writeRecord(unit, record.bytes().data(), record.bytes().size());
      err != 0) {
    VMWERR(unit, err, status);
    PERETM(name, status);
    return;
  }

  int32_t blocks = 0;
  // Blocks follow the record, one for each argument that started a new known set, in argument
  // order; RDHSE in mode 'B' reads them in that same order.
  if (dosets && acdim >= 1) {
    int32_t recbound = 0;
    VMBNF1("mmrlch", recbound, status);
    if (failed(status, name)) return;
    // Each block is written from a list of its names in slots of the
    // version's width, so that a block record holds as many names as the
    // format's readers expect.
    const std::size_t listWidth = v1 ? kVersion1Width : kSlot;
    std::vector<std::string> names;
    for (int32_t i = 1; i <= acdim; ++i) {
      const auto ix = static_cast<std::size_t>(i - 1);
      if (!newKnown[ix]) continue;
      const int32_t size = ardim[ix];
      // A size of 0 still gets one blank entry, so the list handed to XMPWCB is never empty.
      names.assign(static_cast<std::size_t>(std::max(size, 1)), blanks(listWidth));
      for (int32_t n = 0; n < size; ++n) {
        names[static_cast<std::size_t>(n)] =
            fixed(slot(ellist[static_cast<std::size_t>(elad[ix] + n - 1)]), listWidth);
      }
      XMPWCB(unit, static_cast<int64_t>(names.size()), names, 1, size, eltWidth, recbound, "    ",
             status);
      if (failed(status, name)) return;
      ++blocks;
    }
  }
  // The number of blocks written must equal the NUMKNOWNSETS stored in the record; without sets,
  // both are 0.
  TSTEQI(blocks, numKnownSets, "E 1 160", status);
  if (isError(status)) PERETM(name, status);
}

namespace {

constexpr std::string_view kRdhse = "RDHSE ";

// A read of the set-and-element record failed.
void recordReadFailed(int32_t unit, int iostat, Text status) {
  // End of file and other read errors are reported differently, and both are then traced under
  // RDHSE.
  if (iostat == kIostatEndOfFile) {
    VMEOFE(unit, status);
  } else {
    VMRERR(unit, iostat, status);
  }
  PERETM(kRdhse, status);
}

// What RDHSE works on, beside the unit.
struct SetLists {
  std::span<const int32_t, 7> ardim;
  const HAExtraInfo& extra;
  int32_t acdim;
  int32_t neltrd;
  int32_t ddset;
  std::span<std::string> eltrd;
  std::span<std::string> stname;
  std::span<int32_t> stfirst;
  std::span<std::string> rdelst;
  std::span<int32_t> elpos;
  int32_t& nstrd;
  std::span<int32_t> stsize;
  int32_t mmel;
  std::string_view mmelName;
  std::span<std::string> ellist;
  int32_t& tpstel;
};

// Mode 'T': the record, read whole and taken apart field by field. The counts
// ACDIM and NELTRD are checked before the lists they count are read.
void readSetRecord(int32_t unit, const HAExtraInfo& extra, bool& acdimall, int32_t& acdim,
                   Text coefname, int32_t& numKnownSets, int32_t& neltrd,
                   std::span<std::string> eltrd, bool& dosets, int32_t ddset,
                   std::span<std::string> stname, std::span<std::string> rdelst,
                   std::span<int32_t> elnum, Text status) {
  // Version 2 takes its widths from the header: InfoNameLen for the coefficient, and MaxSetNameLen
  // and MaxElementNameLen for the lists. Negative widths are refused before anything is read.
  const bool v1 = extra.Version == 1;
  const int32_t coefWidth = v1 ? kVersion1Width : extra.InfoNameLen;
  const int32_t setWidth = v1 ? kVersion1Width : extra.MaxSetNameLen;
  const int32_t eltWidth = v1 ? kVersion1Width : extra.MaxElementNameLen;
  if (coefWidth < 0 || setWidth < 0 || eltWidth < 0) {
    failInternal(status, "E-Name width problem", kRdhse);
    return;
  }
  std::string record;
  if (const int err = units().readRecord(unit, record); err != 0) {
    recordReadFailed(unit, err, status);
    return;
  }
  // A record too short even for its four-character filler is reported as a short-record read
  // error.
  if (record.size() < 4) {
    recordReadFailed(unit, kIostatRecordTooShort, status);
    return;
  }
  // The filler goes to tfilpb, the run state's filler of the last record read.
  runState().vmbas1.tfilpb = record.substr(0, 4);
  FieldReader fields(std::string_view(record).substr(4));
  std::string coefficient;
  int32_t allFlag = 0;
  int32_t setsFlag = 0;
  std::array<std::string, 7> names;
  std::array<char, 7> letters{};
  const auto shortRecord = [&] { recordReadFailed(unit, kIostatRecordTooShort, status); };
  // ACDIM is checked right after it is read, so the loops below never run past the seven entries
  // of names, letters and ELNUM.
  if (!fields.int32(numKnownSets) || !fields.int32(allFlag) || !fields.int32(acdim)) {
    shortRecord();
    return;
  }
  if (acdim < 0 || acdim > 7) {
    failInternal(status, "E-ACDIM problem", kRdhse);
    return;
  }
  if (!readName(fields, coefWidth, coefficient) || !fields.int32(setsFlag)) {
    shortRecord();
    return;
  }
  for (int32_t k = 0; k < acdim; ++k) {
    if (!readName(fields, setWidth, names[static_cast<std::size_t>(k)])) {
      shortRecord();
      return;
    }
  }
  for (int32_t k = 0; k < acdim; ++k) {
    std::string letter;
    if (!readName(fields, 1, letter)) {
      shortRecord();
      return;
    }
    // readName gives a 40-character slot, so letter[0] always exists.
    letters[static_cast<std::size_t>(k)] = letter[0];
  }
  for (int32_t k = 0; k < acdim; ++k) {
    if (!fields.int32(elnum[static_cast<std::size_t>(k)])) {
      shortRecord();
      return;
    }
  }
  if (!fields.int32(neltrd)) {
    shortRecord();
    return;
  }
  // NELTRD gets the same check before the single element names are read.
  if (neltrd < 0 || neltrd > 7) {
    failInternal(status, "E-NELTRD problem", kRdhse);
    return;
  }
  std::array<std::string, 7> singles;
  for (int32_t k = 0; k < neltrd; ++k) {
    if (!readName(fields, eltWidth, singles[static_cast<std::size_t>(k)])) {
      shortRecord();
      return;
    }
  }
  // NUMKNOWNSETS, ACDIM, ELNUM and NELTRD are set as they are read, but the flags and names reach
  // the caller only once the whole record has been read.
  VMCLOG(allFlag);
  VMCLOG(setsFlag);
  acdimall = allFlag != 0;
  dosets = setsFlag != 0;
  fill(coefname, coefficient);
  // All DDSET entries are filled, and those past ACDIM or NELTRD become blank.
  for (int32_t k = 0; k < ddset; ++k) {
    const auto kx = static_cast<std::size_t>(k);
    fill(stname[kx], k < acdim ? std::string_view(names[kx]) : std::string_view());
    fill(rdelst[kx], k < acdim ? std::string(1, letters[kx]) : std::string());
    fill(eltrd[kx], k < neltrd ? std::string_view(singles[kx]) : std::string_view());
  }
}

// The pass over the arguments of modes 'T' and 'B' (reading the blocks in 'B').
void argumentPass(int32_t unit, bool readBlocks, const SetLists& s, int32_t numKnownSets,
                  Text status) {
  const bool v1 = s.extra.Version == 1;
  const int32_t eltWidth = v1 ? kVersion1Width : s.extra.MaxElementNameLen;
  std::vector<std::string> work;
  if (readBlocks) {
    try {
      // The work list has one entry for each of the MMEL positions; a failed allocation is
      // reported rather than left to propagate.
      work.assign(static_cast<std::size_t>(std::max(s.mmel, 0)),
                  blanks(v1 ? kVersion1Width : kSlot));
    } catch (const std::bad_alloc&) {
      VMAERR(1, status);
      PERETM(kRdhse, status);
      return;
    }
  }
  const auto letter = [&](int32_t i) {
    return letterOf(s.rdelst[static_cast<std::size_t>(i - 1)]);
  };
  const auto sameSet = [&](int32_t i, int32_t j) {
    return caseBlindEqual(s.stname[static_cast<std::size_t>(i - 1)],
                          s.stname[static_cast<std::size_t>(j - 1)]);
  };
  // Names are copied into ELLIST only when its names have characters.
  const bool namesHeld = !s.ellist.empty() && !s.ellist.front().empty();
  const auto listSize = static_cast<int64_t>(s.ellist.size());
  // p counts the positions taken: a new known set takes its size, an 'e' argument takes one, and a
  // repeated set or a 'u' argument takes none. For k(A, 3), e, k(A, 3), u(B), p ends at 4, and in
  // mode 'B' ELPOS is 1, 4, 1, 0.
  int64_t p = 0;
  int32_t singles = 0;
  for (int32_t i = 1; i <= s.acdim; ++i) {
    const auto ix = static_cast<std::size_t>(i - 1);
    // STFIRST is the argument's own index unless it repeats an earlier 'k' set; in that case mode
    // 'B' points it at that first argument.
    s.stfirst[ix] = i;
    const int32_t size = s.ardim[ix];
    switch (letter(i)) {
      case 'k': {
        int32_t earlier = 0;
        for (int32_t j = 1; j < i && earlier == 0; ++j) {
          if (letter(j) == 'k' && sameSet(i, j)) earlier = j;
        }
        if (earlier != 0) {
          const auto jx = static_cast<std::size_t>(earlier - 1);
          if (readBlocks) {
            s.elpos[ix] = s.elpos[jx];
            s.stfirst[ix] = earlier;
          }
          if (s.ardim[jx] != size) {
            failInternal(status, "E-Size problem (known elements case)", kRdhse);
            return;
          }
          break;
        }
        if (!readBlocks) {
          p += size;
          break;
        }
        s.elpos[ix] = static_cast<int32_t>(p + 1);
        int32_t w = 0;
        // The block goes into the work list from position p + 1; w receives how many names it
        // held, and p moves on by w.
        XMRCBD(unit, s.mmel, s.mmelName, work, p + 1, eltWidth, w, "    ", runState().vmbas1.tfilpb,
               status);
        if (failed(status, kRdhse)) return;
        if (namesHeld) {
          // Copies stop at the end of ELLIST, even when MMEL is larger.
          for (int64_t n = p; n < p + w && n < listSize; ++n) {
            fill(s.ellist[static_cast<std::size_t>(n)], work[static_cast<std::size_t>(n)]);
          }
        }
        ++s.nstrd;
        s.stsize[static_cast<std::size_t>(s.nstrd - 1)] = w;
        p += w;
        // The block must hold exactly as many names as the argument's size.
        if (w != size) {
          failInternal(status, "E-Size problem (known elements case)", kRdhse);
          return;
        }
        break;
      }
      case 'e':
        ++singles;
        ++p;
        if (readBlocks) {
          // The single element takes position p, which must fit within MMEL; the pass stops when
          // roomFor reports no room.
          if (!roomFor(p, s.mmel, s.mmelName, kRdhse, status)) return;
          if (namesHeld && p <= listSize) {
            // Its name comes from the singles read with the record, with the first 'e' argument
            // taking ELTRD(1).
            fill(s.ellist[static_cast<std::size_t>(p - 1)],
                 s.eltrd[static_cast<std::size_t>(singles - 1)]);
          }
          s.elpos[ix] = static_cast<int32_t>(p);
        }
        break;
      case 'u':
        // In mode 'B' a 'u' argument must have the same size as every other 'k' or 'u' argument
        // with its set name, and it gets ELPOS 0 because it has no names.
        if (!readBlocks) break;
        for (int32_t j = 1; j <= s.acdim; ++j) {
          if (j == i || (letter(j) != 'k' && letter(j) != 'u') || !sameSet(i, j)) continue;
          if (s.ardim[static_cast<std::size_t>(j - 1)] != size) {
            failInternal(status, "E-Size problem (Unknown elements case)", kRdhse);
            return;
          }
        }
        s.elpos[ix] = 0;
        break;
      default:
        failInternal(status, "E-Unexpected RDELST " + std::string(1, letter(i)), kRdhse);
        return;
    }
  }
  // STFIRST is zeroed from past ACDIM up to DDSET.
  for (int32_t k = s.acdim; k < s.ddset; ++k) s.stfirst[static_cast<std::size_t>(k)] = 0;
  if (!readBlocks) {
    // Mode 'T' ends here, handing out the total position count as TPSTEL.
    s.tpstel = shown(p);
    return;
  }
  // Mode 'B' must arrive at the same total that mode 'T' computed.
  if (p != s.tpstel) {
    failInternal(status, "E-TPSTEL problem", kRdhse);
    return;
  }
  // The blocks read must then match NUMKNOWNSETS, and the 'e' arguments must match NELTRD.
  if (!checkEqual(s.nstrd, numKnownSets, "E 1 160", kRdhse, status)) return;
  checkEqual(s.neltrd, singles, "E 1 170", kRdhse, status);
}

}  // namespace

// HMTORD picks the mode. 't' reads only the record's filler and NUMKNOWNSETS; 'b' passes over
// NUMKNOWNSETS block arrays with SKARB; 'T' reads the whole record and counts positions into
// TPSTEL; 'B' reads the blocks. 'B' reads nothing of the record itself, so it needs ACDIM,
// NUMKNOWNSETS, NELTRD, DOSETS, the lists and TPSTEL from an earlier 'T' call; 'b' needs only
// NUMKNOWNSETS.
void RDHSE(int32_t unit, std::span<const int32_t, 7> ardim, const HAExtraInfo& extra, char hmtord,
           bool& acdimall, int32_t& acdim, Text coefname, int32_t& numKnownSets, int32_t& neltrd,
           std::span<std::string> eltrd, bool& dosets, int32_t ddset, std::span<std::string> stname,
           std::span<int32_t> stfirst, std::span<std::string> rdelst, std::span<int32_t> elnum,
           std::span<int32_t> elpos, int32_t& nstrd, std::span<int32_t> stsize, int32_t mmel,
           std::string_view mmelName, std::span<std::string> ellist, int32_t& tpstel, Text status) {
  std::string& tfilpb = runState().vmbas1.tfilpb;
  if (hmtord == 't') {
    // Only the first two fields are read into place; the rest of the record is passed over.
    const RecordSlot slots[] = {{tfilpb.data(), 4}, {&numKnownSets, 4}};
    std::size_t length = 0;
    if (const int err = units().readRecordParts(unit, slots, length); err != 0) {
      recordReadFailed(unit, err, status);
    }
    return;
  }
  if (hmtord == 'b') {
    // No known sets means there are no blocks to pass.
    if (numKnownSets < 1) return;
    SKARB(unit, numKnownSets, "    ", tfilpb, status);
    if (failed(status, kRdhse)) return;
    return;
  }
  if (hmtord != 'T' && hmtord != 'B') {
    failInternal(status, "E-Unexpected HMTORD", kRdhse);
    return;
  }
  // The per-argument lists must hold DDSET entries (at least 7), the
  // positions and block sizes one per argument.
  const auto holds = [ddset](auto list) { return static_cast<int64_t>(list.size()) >= ddset; };
  // DDSET must be at least 7 and each list must be that long; mode 'B' also needs seven ELPOS and
  // seven STSIZE entries.
  if (ddset < 7 || !holds(eltrd) || !holds(stname) || !holds(stfirst) || !holds(rdelst) ||
      !holds(elnum) || (hmtord == 'B' && (elpos.size() < 7 || stsize.size() < 7))) {
    failInternal(status, "E-DDSET problem", kRdhse);
    return;
  }
  // The lists are built before mode 'T' reads ACDIM and NELTRD, so those two copies are refreshed
  // before argumentPass runs.
  SetLists lists{ardim,  extra, acdim, neltrd, ddset, eltrd,    stname, stfirst,
                 rdelst, elpos, nstrd, stsize, mmel,  mmelName, ellist, tpstel};
  if (hmtord == 'T') {
    readSetRecord(unit, extra, acdimall, acdim, coefname, numKnownSets, neltrd, eltrd, dosets,
                  ddset, stname, rdelst, elnum, status);
    if (isError(status)) return;
    // Without sets there are no blocks, and TPSTEL is left unchanged.
    if (!dosets) return;
    // ELNUM is zeroed from past ACDIM up to DDSET.
    for (auto k = static_cast<std::size_t>(acdim); k < static_cast<std::size_t>(ddset); ++k) {
      elnum[k] = 0;
    }
    lists.acdim = acdim;
    lists.neltrd = neltrd;
    argumentPass(unit, false, lists, numKnownSets, status);
    return;
  }
  // With DOSETS false the record named no sets, so both counts must be 0.
  nstrd = 0;
  if (!dosets) {
    if (!checkEqual(numKnownSets, 0, "E 1 160", kRdhse, status)) return;
    checkEqual(neltrd, 0, "E 1 170", kRdhse, status);
    return;
  }
  // In mode 'B' ACDIM comes from the caller, so it is checked again before the lists are indexed.
  if (acdim < 0 || acdim > 7) {
    failInternal(status, "E-ACDIM problem", kRdhse);
    return;
  }
  argumentPass(unit, true, lists, numKnownSets, status);
}

// Uses mode 'T' when readflag is nonzero, else 't'. These modes read no blocks, so ELPOS, STSIZE
// and the one-entry ELLIST with MMEL 1 are only placeholders.
void RDHSET(int32_t unit, std::span<const int32_t, 7> ardim, int32_t readflag,
            const HAExtraInfo& extra, bool& acdimall, int32_t& acdim, Text coefname,
            int32_t& numKnownSets, int32_t& neltrd, std::span<std::string> eltrd, bool& dosets,
            int32_t ddset, std::span<std::string> stname, std::span<int32_t> stfirst,
            std::span<std::string> rdelst, std::span<int32_t> elnum, int32_t& tpstel, Text status) {
  std::array<int32_t, 7> elpos{};
  std::array<int32_t, 7> stsize{};
  int32_t nstrd = 0;
  std::array<std::string, 1> ellist{blanks(kSlot)};
  RDHSE(unit, ardim, extra, readflag != 0 ? 'T' : 't', acdimall, acdim, coefname, numKnownSets,
        neltrd, eltrd, dosets, ddset, stname, stfirst, rdelst, elnum, elpos, nstrd, stsize, 1,
        "MMEL", ellist, tpstel, status);
  if (failed(status, "RDHSET")) return;
}

// Uses mode 'B' when readflag is nonzero, else 'b'. The record is not read in these modes, so
// ACDIMALL and COEFNAME are local placeholders, and ACDIM, NUMKNOWNSETS, NELTRD, DOSETS and TPSTEL
// come in as values.
void RDHSEB(int32_t unit, std::span<const int32_t, 7> ardim, int32_t readflag,
            const HAExtraInfo& extra, int32_t acdim, int32_t numKnownSets, int32_t neltrd,
            std::span<std::string> eltrd, bool dosets, int32_t ddset, std::span<std::string> stname,
            std::span<int32_t> stfirst, std::span<std::string> rdelst, std::span<int32_t> elnum,
            std::span<int32_t> elpos, int32_t& nstrd, std::span<int32_t> stsize, int32_t mmel,
            std::string_view mmelName, std::span<std::string> ellist, int32_t tpstel, Text status) {
  bool acdimall = false;
  std::string coefname = blanks(kSlot);
  RDHSE(unit, ardim, extra, readflag != 0 ? 'B' : 'b', acdimall, acdim, coefname, numKnownSets,
        neltrd, eltrd, dosets, ddset, stname, stfirst, rdelst, elnum, elpos, nstrd, stsize, mmel,
        mmelName, ellist, tpstel, status);
  if (failed(status, "RDHSEB")) return;
}

// Passes over count arrays. Each array is KREC records whose second field counts down: an array of
// 3 records carries 3, 2 and 1. Every record's filler must equal expected, and the filler buffer
// must be as long as expected because the filler is read into it in place.
void SKARB(int32_t unit, int32_t count, std::string_view expected, Text filler, Text status) {
  constexpr std::string_view name = "SKARB ";
  if (!checkEqual(static_cast<int64_t>(filler.size()), static_cast<int64_t>(expected.size()),
                  "E 1 105", name, status)) {
    return;
  }
  // At least one array must be asked for.
  if (!checkAtMost(1, count, "E 1 110", name, status)) return;
  int32_t krec = 0;
  const RecordSlot slots[] = {{filler.data(), filler.size()}, {&krec, 4}};
  // Reads the filler and KREC of the next record, passing over the rest.
  const auto next = [&]() {
    std::size_t length = 0;
    const int err = units().readRecordParts(unit, slots, length);
    if (err == 0) return true;
    if (err == kIostatEndOfFile) {
      VMEOFE(unit, status);
    } else {
      std::string own = blanks(kStatusLength);
      // The filler is written into a separate status, own, so that status receives only the read
      // error.
      VMTO1("23700:tfilpb=\"%t\"", filler, 0, own);
      VMRERR(unit, err, status);
    }
    PERETM(name, status);
    return false;
  };
  for (int32_t array = 0; array < count; ++array) {
    if (!next()) return;
    if (!checkFiller(filler, expected, "E 2 115", name, status)) return;
    // The first record's KREC is the array's record count and must be at least 1.
    if (!checkAtMost(1, krec, "E 2 120", name, status)) return;
    const int32_t records = krec;
    for (int32_t r = 2; r <= records; ++r) {
      const int32_t before = krec;
      if (!next()) return;
      const bool last = r == records;
      if (!checkFiller(filler, expected, last ? "E 2 135" : "E 2 125", name, status)) return;
      // Each later record's KREC must be one less than the one before, and the last must be 1.
      if (!checkEqual(krec, int64_t{before} - 1, last ? "E 2 140" : "E 2 130", name, status)) {
        return;
      }
      if (last && !checkEqual(krec, 1, "E 2 150", name, status)) return;
    }
  }
}

}  // namespace vm
