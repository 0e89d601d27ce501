// The options menu and its help: the menu shown by the option selection, the
// test whether a word is an option code, and the help screens on the options
// with their pause between topics and their references to the manual.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Rows of one help screen: the work array that VMBHOP fills and writes.
inline constexpr int32_t kHelpRows = 24;
inline constexpr int32_t kHelpWidth = 79;

// Writes the upper ("top", with TITLE) or the lower ("bot") half of the options
// menu. The flags are non-zero when in effect; STORED is the Stored-input state
// 'n', 'u' or 'a'.
void VMDBOP(std::string_view title, std::string_view part, int32_t batch, int32_t brief,
            char stored, int32_t storing, int32_t logOn, Text status);

// FOUND := 1 when CODE (lower case, trailing blanks ignored) is an option code.
void VMBOP(std::string_view code, int32_t& found);

// Help on what the user typed after a first '?'. TEXT may be replaced by a new
// answer when it holds no word; CODE receives the option code asked about.
void VMHOP(Text text, int32_t codeLength, Text code, Text status);

// Takes the first word of TEXT as the option code (its first CODELENGTH
// characters); ALL := 1 when the word is "?". Asks again while TEXT is blank.
void VMIBOP(Text text, int32_t codeLength, Text code, int32_t& found, int32_t& all, Text status);

// Writes the help screen of CODE, or every screen with a pause after each
// when ALL is non-zero, and then the line that returns to the menu.
void VMBHOP(std::string_view code, int32_t all, Text status);

// Builds the three heading rows of a help screen of WIDTH columns in ROWS[0..2].
void VMBHM(std::string_view code, std::string_view title, int32_t width, std::span<std::string> rows,
           Text status);

// The pause between help screens: STOP := 1 when the user typed anything.
void VMBBM(int32_t& stop, Text status);

// The two rows that end a help screen with its reference to the manual, for
// the topic TOPICID (OLDREF is the reference as older releases wrote it). Each
// build of the library supplies its own: the 64-bit build lays the reference
// out from the manual reference catalogue, the 32-bit build names the section
// of its document in fixed rows. ROW1 and ROW2 hold kHelpWidth characters.
void helpReferenceLines(std::string_view topicId, std::string_view oldRef, Text row1, Text row2,
                        Text status);

}  // namespace vm
