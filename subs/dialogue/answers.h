// Answer reading: one answer line from the terminal or the Stored-input file,
// the prompt marker, comment stripping, the per-source line counters and the
// one-letter choice.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Reads one answer line (the dialogue, unit 0) into ANSWER, without its
// comment, cut or blank-padded to ANSWER's length.
void VMINCS(Text answer, Text status);
// The reader itself: unit 0 is the dialogue; another unit is a plain text file.
// DONE is 1 when an answer was delivered.
void VMINC2(int32_t unit, Text answer, int32_t& done, Text status);
// The prompt marker written before an answer is read.
void VMCPMT(Text status);
// Strips a '!' comment from LINE(1:LENGTH) in place ("!!" stands for one '!');
// LENGTH becomes the number of characters before the comment.
void VMISEX(Text line, int32_t& length, Text status);
// Line counters and the saved Control-Z of the two input sources. ACTION is
// 'b', 's', 'i', '?' or 'L'; SOURCE is the Stored-input state ('n' terminal).
void VMSTIL(char action, char source, Text character, int32_t& line, int32_t& column,
            int32_t& count, Text status);
// Reads a one-character ANSWER until it is one of CHOICES (a blank among them
// allows the empty answer).
void ANSCK(Text answer, std::string_view choices, Text status);

}  // namespace vm
