// Finding and listing the headers of a Header Array file, and closing a new
// one after a check for duplicate headers.
//
// Arrays of texts are spans of std::string whose sizes are the declared
// lengths; NELS is capacity x maxDim integers, entry number varying fastest
// (NELS(i, k) is nels[(k - 1) * capacity + (i - 1)]). Entry numbers are one-based.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Reads forward to the next header record. On a Header Array unit its
// information records are read as well (recordsRead of them).
void GETNEXTHEADERON4BFILE(int32_t unit, int32_t longHeadersAllowed, int32_t& found, Text header,
                           int32_t& recordsRead, int32_t& atEnd, Text status);

// Positions the file just after the header record of header (letter case
// ignored): found 1. Otherwise found 0 and the file is rewound.
void PS4BFS(int32_t unit, std::string_view header, int32_t& found, Text status);

// The 32-bit build's library takes headers of exactly four characters only:
// false, with "E-UNEXPECTED HEADER LENGTH" under name, when LENGTH is another
// in that build. Always true in the 64-bit build.
bool headerLengthOk(std::size_t length, std::string_view name, Text status);

// The refusal of a reader whose header is not on the file: the line saying
// so, then "E-HEADER NOT FOUND" under name (PERET under name when the line
// could not be written).
void headerNotFound(std::string_view header, std::string_view name, Text status);
// PS4BFS for a reader that needs the header: true when the file is positioned
// after it; otherwise the failure passed up, or headerNotFound, under name.
bool findHeader(int32_t unit, std::string_view header, std::string_view name, Text status);

// Counts the headers of the file and, unless countOnly, stores them in file order.
void LSTHD2(int32_t unit, int32_t countOnly, int32_t capacity, std::string_view capacityName,
            std::span<std::string> headers, int32_t& count, Text status);

// The list of arrays of the file: headers, data types, sizes, long names, the
// display names of RE arrays and one integer per entry; checked, optionally
// without "XX" headers, checked for duplicates and sorted.
void LSTHDS(int32_t unit, int32_t capacity, std::string_view capacityName,
            std::span<std::string> headers, int32_t firstEntry, int32_t& count,
            std::span<std::string> dataTypes, std::span<int32_t> nels, int32_t maxDim,
            std::span<std::string> longNames, int32_t sort, int32_t keepXX, int32_t dupCheck,
            std::span<std::string> displayTexts, std::span<int32_t> integers,
            std::string_view separator, Text status);

// distinct := 1 when no two of headers 1..count are equal apart from case;
// otherwise 0, the warning block, one warning and "W-Duplicate headers".
void DUPHD(int32_t count, std::span<const std::string> headers, int32_t& distinct, Text status);

// Sorts entries 1..count of the list arrays together by header.
void STHSAN(int32_t capacity, std::span<std::string> headers, int32_t count,
            std::span<std::string> dataTypes, std::span<int32_t> nels, int32_t maxDim,
            std::span<std::string> longNames, std::span<std::string> displayTexts,
            std::span<int32_t> integers, Text status);

// The sort key of a header text.
int64_t ANVAL(std::string_view text, Text status);

// Builds the display name of an RE array, coefficient(arg,arg,...), into
// display. Argument i (one-based) uses stname[stfirst[i-1]-1], the letter
// rdelst[i-1] (its first character) and the element number elnum[i-1]; eltrd
// holds the names of the single elements in order.
void GRVCNM(int32_t acdim, std::string_view coefficientName, std::span<const std::string> eltrd,
            std::span<const std::string> stname, std::span<const int32_t> stfirst,
            std::span<const std::string> rdelst, std::span<const int32_t> elnum,
            std::string_view separator, Text display, int32_t& usedLength, Text status);

// Closes the new Header Array file on unit with action "keep" or "delete",
// applying the duplicate-header policy first (unless deleting).
void CLNWHF(int32_t unit, std::string_view action, Text status);

}  // namespace vm
