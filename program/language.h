// The command language: cleaning a command line, splitting it into words with
// their integer values and type letters, matching a line against a command's
// word pattern, and the small routines the main routine and the operations share.
//
// A command line is 80 characters; "!" starts a comment; words are runs of
// non-blank characters. A word is an integer word ('N') when its first eight
// characters, the rest of that field taken as blanks, read as an integer with
// blanks ignored: an optional sign and digits (a sign alone reads as 0).
// Every other word is an 'S' word. A pattern has one letter per word of the
// line, the command word included: 'N' where an integer word is required, 'S'
// where any word is accepted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "subs/run/text.h"

namespace vosk {

// Cleans a line in place: a comment from the first "!" on becomes blanks, every
// character outside the codes 32 to 126 becomes a blank, and the line is shifted
// left to its first non-blank character.
void SPREP(vm::Text line);

// Splits the line into words (the line is blank on return). WORDS receives at
// most mxword words (each blank-padded or cut to its entry's length) and IVALS
// their values; TYPES receives one letter for every word of the line, also for
// words beyond mxword, so that a line of too many words fails its pattern.
// Entries of WORDS and IVALS beyond the line's words keep what they held, apart
// from the first entry, which is cleared first.
void PARSLN(vm::Text line, std::span<std::string> WORDS, std::span<int32_t> IVALS, vm::Text TYPES,
            int32_t mxword, int32_t& nint, int32_t& nstr, int32_t& nwords);

// Reads the first eight characters of field (the rest taken as blanks) as an
// integer with blanks ignored: an optional sign and digits; a field of blanks or
// a sign alone reads as 0. False when any other character stands within them.
bool readIntegerField(std::string_view field, int32_t& value);

// True when the line's type letters do not fit the pattern; the status then says
// why ("E-Command has wrong number of arguments", "E-Programming Error found by
// BADARG", "E- Non-integer argument where integer required"). Blank status and
// false when they fit.
bool BADARG(vm::Text status, std::string_view TYPES, std::string_view pattern);

// Position of the last non-blank character; 1 for a text that is blank or empty.
int32_t ACTLEN(std::string_view text);
// a..z become A..Z; every other character stays.
void UPCASE(vm::Text text);
void SWPINT(int32_t& a, int32_t& b);
// dividend / divisor, or the default when the divisor is 0.0 or -0.0.
float MYDIV(float dividend, float divisor, float fallback);
// Copies the seven integers into the list, in order.
void SETDIM(std::span<int32_t, 7> list, int32_t d1, int32_t d2, int32_t d3, int32_t d4,
            int32_t d5, int32_t d6, int32_t d7);

}  // namespace vosk
