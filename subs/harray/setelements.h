// Set and element information of a real array of type "RE": the
// set-and-element record and the element-name blocks that lie between the
// array's header records and its data records (layout in FORMAT.md).
//
// Per-argument lists are indexed by argument number from 1: set names
// (STNAME), status letters (STELST written, RDELST read; the first character
// of each element counts), element numbers (ELNUM), positions in the element
// list (ELAD, ELPOS) and first arguments of a set (STFIRST). Status letters:
// 'k' known set (its names stored in a block), 'u' unknown elements, 'e' one
// element of a set (its name stored in the record). Lists of texts are spans
// of std::string, all of one size (the declared length).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "subs/harray/records.h"
#include "subs/run/text.h"

namespace vm {

// Width of a name in a version-2 set-and-element record: the used length of
// the name as held, its first 40 characters (1 when they are blank). The
// coefficient name is written at this width, and the header must announce it.
int32_t setRecordNameWidth(std::string_view name);

// Checks the caller's set information and counts what a version-2 header must
// announce (NumKnownSets, NumElementNames, MaxSetNameLen, MaxElementNameLen).
// MaxSetNameLen covers every argument's set name, as every one is written.
// WRITEFLAG 0 only counts; 1 also writes the set-and-element record and the
// element-name blocks, in the widths of VERSION (1, or anything else for 2).
// STNAME, STELST, ELNUM and ELAD hold at least ACDIM entries, ELLIST MMEL names.
void WRITESETELTINFO(int32_t unit, std::string_view header, int32_t version,
                     std::span<const int32_t, 7> ardim, bool acdimall, int32_t acdim,
                     std::string_view coefname, bool dosets, std::span<const std::string> stname,
                     std::span<const std::string> stelst, std::span<const int32_t> elnum,
                     std::span<const int32_t> elad, int32_t mmel,
                     std::span<const std::string> ellist, int32_t writeflag, int32_t& numKnownSets,
                     int32_t& numElementNames, int32_t& maxSetNameLen, int32_t& maxElementNameLen,
                     Text status);

// Reads or passes over the set information of the array whose header records
// were just read, by HMTORD: 't' passes over the record (NUMKNOWNSETS and the
// filler only), 'b' passes over the NUMKNOWNSETS blocks, 'T' reads the record,
// 'B' reads the blocks (given back what 'T' returned). ELTRD, STNAME, STFIRST,
// RDELST and ELNUM hold DDSET entries (at least 7 in 'T' and 'B'), ELPOS and
// STSIZE at least 7, ELLIST MMEL names.
void RDHSE(int32_t unit, std::span<const int32_t, 7> ardim, const HAExtraInfo& extra, char hmtord,
           bool& acdimall, int32_t& acdim, Text coefname, int32_t& numKnownSets, int32_t& neltrd,
           std::span<std::string> eltrd, bool& dosets, int32_t ddset, std::span<std::string> stname,
           std::span<int32_t> stfirst, std::span<std::string> rdelst, std::span<int32_t> elnum,
           std::span<int32_t> elpos, int32_t& nstrd, std::span<int32_t> stsize, int32_t mmel,
           std::string_view mmelName, std::span<std::string> ellist, int32_t& tpstel, Text status);

// The set-and-element record: RDHSE in mode 'T' when READFLAG is non-zero,
// else 't'.
void RDHSET(int32_t unit, std::span<const int32_t, 7> ardim, int32_t readflag,
            const HAExtraInfo& extra, bool& acdimall, int32_t& acdim, Text coefname,
            int32_t& numKnownSets, int32_t& neltrd, std::span<std::string> eltrd, bool& dosets,
            int32_t ddset, std::span<std::string> stname, std::span<int32_t> stfirst,
            std::span<std::string> rdelst, std::span<int32_t> elnum, int32_t& tpstel, Text status);

// The element-name blocks: RDHSE in mode 'B' when READFLAG is non-zero, else
// 'b'; called after RDHSET with the values it returned.
void RDHSEB(int32_t unit, std::span<const int32_t, 7> ardim, int32_t readflag,
            const HAExtraInfo& extra, int32_t acdim, int32_t numKnownSets, int32_t neltrd,
            std::span<std::string> eltrd, bool dosets, int32_t ddset, std::span<std::string> stname,
            std::span<int32_t> stfirst, std::span<std::string> rdelst, std::span<int32_t> elnum,
            std::span<int32_t> elpos, int32_t& nstrd, std::span<int32_t> stsize, int32_t mmel,
            std::string_view mmelName, std::span<std::string> ellist, int32_t tpstel, Text status);

// Passes over the data records of COUNT arrays (each counted down by KREC),
// checking every record's filler against EXPECTED; FILLER receives each
// filler read (callers pass tfilpb).
void SKARB(int32_t unit, int32_t count, std::string_view expected, Text filler, Text status);

// Every logical of the set-and-element record passes through here just before
// it is written and just after it is read. The 32-bit build's library makes
// any non-zero value 1; the 64-bit build's leaves it alone.
void VMCLOG(int32_t& logical);

}  // namespace vm
