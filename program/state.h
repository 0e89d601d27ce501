// The program's state for a whole run: its limits, its work arrays (VOSK1), the
// header list of OLD with its processed flags, the three files, the words of the
// current command line and the status text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "modules/build.h"

namespace vosk {

// ---- Limits ----
// Elements of each real work array, and the capacity passed to every read of a
// real array into one of them (named "mmreal").
inline constexpr int64_t kMmreal = vm::kMmreal;
// Elements of the integer work array.
inline constexpr int64_t kMmint = vm::kMmint;
// Texts of the string work array, and the length of the weight vector.
inline constexpr int64_t kMaxvec = vm::kMaxvec;
// Length of each text of the string work array: the longest string of a "1C"
// array that can be copied.
inline constexpr int64_t kChrarrTextLength = vm::kChrarrTextLength;
// Entries of the header list.
inline constexpr int32_t kMmhead = 500;
// Most dimensions of an array.
inline constexpr int32_t kMaxDimensions = 7;
// Words kept from one command line.
inline constexpr int32_t kMxword = 15;
// One command line as read, and each word of it.
inline constexpr std::size_t kCommandLineLength = 80;
// The name kept for each of the three files. Longer answers are refused.
inline constexpr std::size_t kFileNameLength = 512;
// The status text of the program.
inline constexpr std::size_t kProgramStatusLength = 70;
// Header, data type and long name as the header list holds them.
inline constexpr std::size_t kHeaderLength = 4;
inline constexpr std::size_t kDataTypeLength = 2;
inline constexpr std::size_t kLongNameLength = 70;
// A dimension expression as a command takes it from its word.
inline constexpr std::size_t kExpressionLength = 60;

// A dimension list: the seven sizes of a real array, 1 beyond its last dimension.
using DimensionList = std::array<int32_t, kMaxDimensions>;

// ---- Work arrays ----
// The six arrays of the run, allocated once for the whole run. They are never
// value-initialised by the program: a page is committed only when a command
// touches it, so a run with small arrays uses little memory.
struct Vosk1 {
  float OLDARR[kMmreal];  // the array read from OLD
  float NEWARR[kMmreal];  // results written to NEW; the buffer of COPY for real arrays
  float SUPARR[kMmreal];  // arrays read from SUP
  int32_t INTARR[kMmint];  // integer arrays read from SUP; the buffer of COPY for "2I"
  char CHRARR[kMaxvec][kChrarrTextLength];  // the buffer of COPY for "1C" arrays
  float WGTVEC[kMaxvec];  // the weight vector of MATAGG
};

// The one block of work arrays.
Vosk1& workArrays();

// ---- Header list ----
// The headers of OLD, filled once at the start of the run and then changed only
// by upper-casing and the processed flags.
struct HeaderList {
  HeaderList();
  std::array<std::string, kMmhead> HEDLST;  // headers, 4 characters, upper-cased
  std::array<std::string, kMmhead> TYPLST;  // data types, 2 characters
  std::array<std::string, kMmhead> LNMLST;  // long names, 70 characters
  std::array<int32_t, kMmhead> DONE{};      // processed flags: 0 until a command claims the array
  int32_t NHEAD = 0;                        // entries in use
};

// ---- Files ----
// One of OLD, NEW and SUP: its unit, whether it is open, and its name as given.
struct ProgramFile {
  int32_t unit = 0;
  int32_t opened = 0;
  std::string name = std::string(kFileNameLength, ' ');
};

// ---- Command line ----
// The words of the current command line (see language.h).
struct CommandWords {
  CommandWords();
  std::array<std::string, kMxword> WORDS;  // the words, 80 characters each
  std::array<int32_t, kMxword> IVALS{};    // integer value of each integer word, else 0
  std::string TYPES;                       // one letter per word: 'N' integer, 'S' other
  int32_t nint = 0;                        // integer words
  int32_t nstr = 0;                        // other words
  int32_t nwords = 0;                      // all words
};

// Everything the main routine owns apart from the work arrays.
struct ProgramState {
  ProgramState();
  std::string status;  // the program's status text, 70 characters
  ProgramFile oldFile, newFile, supFile;
  HeaderList headers;
  std::string CMDLIN;  // the command line, 80 characters
  std::string CMDWRD;  // the first word, upper-cased, 80 characters
  CommandWords words;
};

// The one program state of the process.
ProgramState& programState();
// Back to the state at the start of a run (tests).
void resetProgramState();

}  // namespace vosk
