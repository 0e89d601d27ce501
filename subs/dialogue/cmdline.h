// The command line: rebuilding it from the program's arguments, finding its
// words, removing and adding enclosing double quotes, and the parse that
// records -sti, -log, -lon, -los, -cmf, -in=, -out= and further words in the
// run state (module vmbas1) for the start of a run and the start-up options.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Parses the command line once, at the start of a run, right after the
// temporary log has been opened. PROGRAMNAME is the short name the program
// gave the start of the run ("VOSK  "); only "VELSIM", "QUARN" and "KLPROG"
// may use -cmf.
void VMPCML(std::string_view programName, Text status);

// LINE := blanks, then for each argument a blank and the argument (in double
// quotes when it holds a blank), starting after position 1. An argument of
// more than 512 characters, or arguments that do not fit into LINE, are an
// error: nothing is cut.
void VMCML(Text line, Text status);

// The next word of LINE at or after the one-based position START: FOUND 1 or
// 0, FIRST and LAST its one-based positions. Blanks and tabs separate words;
// with USESEPARATORS each character of SEPARATORS is a word by itself; with
// QUOTES a double quote opens a word that ends at the next double quote.
void VMGNW3(std::string_view line, int32_t start, int32_t useSeparators,
            std::string_view separators, int32_t quotes, int32_t& found, int32_t& first,
            int32_t& last, Text status);
void VMGNW2(std::string_view line, int32_t start, int32_t useSeparators,
            std::string_view separators, int32_t& found, int32_t& first, int32_t& last,
            Text status);
void VMGNWL(std::string_view line, int32_t start, int32_t& found, int32_t& first, int32_t& last,
            Text status);

// Removes one pair of enclosing double quotes: "a b" becomes a b (blank-padded).
void VMOMQ(Text text, Text status);
// RESULT := TEXT enclosed in double quotes unless it already begins and ends with one.
void VMADQN(std::string_view text, Text result, Text status);
// RESULT := TEXT enclosed in double quotes when it holds a blank, else TEXT.
void VMADQN1(std::string_view text, Text result, Text status);

}  // namespace vm
