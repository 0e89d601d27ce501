// The writer of creation information (32-bit build only): which program made
// a file, with which library release, when, and (on a Header Array file) with
// which compiler. RCREPW of the Header Array library reads it back.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Writes the creation information to the file on UNIT, open for writing, in
// the form of FILETYPE: "header" (arrays XXCR, XXCD and XXCP), "formatted"
// (lines "CREI", program text, release text), "unformatted" (records "CREI"
// and four blanks with the program, release and time-and-date texts) or
// "print" (comment lines through the message formatter). FILETYPE matches
// only at the word's exact length, letter case aside. PROGRAM gives the
// first text, cut or blank-padded to 70 characters. Every write is checked;
// a failed one is reported as a write failure ("E-WRITE ERROR").
void WRCREF(int32_t UNIT, std::string_view PROGRAM, std::string_view FILETYPE, Text STATUS);

}  // namespace vm
