// Arrays of character strings of a Header Array file ("1C", storage "FULL"),
// the string block records under them (also the element-name blocks of set
// information), and the search for any two-dimensional array by header.
//
// An array of texts is a span of std::string, all of one size, the declared
// length of its elements; DIMARR of them are used, START is one-based.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Reads the "1C" array under HEADER into ARRAY from START; NSTR, STRLEN and
// LONGNAME receive the number of strings, their length and the long name.
void GETCVN(int32_t unit, std::string_view header, std::span<std::string> array, int64_t dimarr,
            int64_t start, int32_t& nstr, int32_t& strlength, Text longname, Text status);
// Reads the "1C" array under HEADER, which must hold exactly NSTR strings of
// STRLEN characters, searching from where the file stands.
void GETCVC(int32_t unit, std::string_view header, std::span<std::string> array, int64_t dimarr,
            int64_t start, int32_t nstr, int32_t strlength, Text longname, Text status);
// Writes NSTR strings (the first STRLEN characters of ARRAY's elements from
// START) as a "1C" "FULL" array, then the echo line.
void PUTCV(int32_t unit, std::string_view header, std::span<const std::string> array,
           int64_t dimarr, int64_t start, int32_t nstr, int32_t strlength,
           std::string_view longname, Text status);

// Finds a "FULL" array of type "2I", "2R" or "1C" by header: DATATYPE, D1, D2
// and LONGNAME out, FOUND 1 and the file just after its header record; FOUND 0
// (no error) when the header is not on the file.
void FNDARR(int32_t unit, std::string_view header, Text datatype, int32_t& d1, int32_t& d2,
            Text longname, int32_t& found, Text status);

// Reads the string block records of one array into ARRAY from START, taking
// LENTOREAD characters of each string; NREAD receives the array's number of
// strings. NAME names DIMARR when the array does not fit. Only the first
// LENTOREAD characters of each element are set.
void XMRCBD(int32_t unit, int64_t dimarr, std::string_view name, std::span<std::string> array,
            int64_t start, int32_t lentoread, int32_t& nread, std::string_view filler,
            Text fillerread, Text status);
// Writes NSTR strings of STRLEN characters (elements START on) as string block
// records, (RECBOUND - 4) / element length strings to a record.
void XMPWCB(int32_t unit, int64_t dimarr, std::span<const std::string> array, int64_t start,
            int32_t nstr, int32_t strlength, int32_t recbound, std::string_view filler,
            Text status);

}  // namespace vm
