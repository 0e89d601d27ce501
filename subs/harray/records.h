// Header Array file records: the header record and the information records
// that describe one array (version 1 or version 2), and HAExtraInfo, what a
// version-2 header adds. The record layouts are written down in FORMAT.md.
//
// The module settings that steer the writers live in the run state (module
// vmbas1): tfilpb (the filler of the last record read), writehav2char,
// writesparseha, sparsehamaxfraction and echosparseheaderreadswrites.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Longest header and long name a version-2 header may carry.
inline constexpr int32_t kMaxLenHeadHAFile = 40;
inline constexpr int32_t kMaxLenLongNameHAFile = 1024;

// What a version-2 header adds; the defaults describe a version-1 header.
struct HAExtraInfo {
  int32_t LenHeader = 4;
  int32_t LenLongName = 70;
  int32_t MaxSetNameLen = 12;
  int32_t InfoNameLen = 12;
  int32_t MaxElementNameLen = 12;
  int32_t Version = 1;
  std::string Header = std::string(40, ' ');
  int32_t EltSize = -1;
  // Information records after the first one: backspacing NumExtraRecords + 1
  // records returns the file to just after the header record.
  int32_t NumExtraRecords = 0;
  int32_t KnowNumSetAndElt = 0;  // logical: 1 true, 0 false
  int32_t NumKnownSets = 0;
  int32_t NumElementNames = 0;
};

// Sets every field of extra to its default. Never fails.
void INITHAEXTRAINFO(HAExtraInfo& extra, Text status);

// Writes the header record and the information records of one array; version
// receives the header version chosen (1 or 2). numDimToWrite is 2 or 7.
void WRITER2HA7(int32_t unit, std::string_view header, std::string_view dataType,
                std::string_view storage, std::string_view longName, int32_t numDimToWrite,
                int32_t d1, int32_t d2, int32_t d3, int32_t d4, int32_t d5, int32_t d6,
                int32_t d7, int32_t numKnownSets, int32_t numElementNames,
                int32_t maxSetNameLen, int32_t maxElementNameLen, int32_t infoNameLen,
                int32_t& version, Text status);

// WRITER2HA7 for a two-dimensional array ("1C", "2I", "2R").
void WRITER2HAM(int32_t unit, std::string_view header, std::string_view dataType,
                std::string_view storage, std::string_view longName, int32_t d1, int32_t d2,
                int32_t& version, Text status);

// Reads and checks the information records of the array whose header record
// was just read. dims must hold at least maxDim entries; the first
// min(ndim, maxDim) are set. thisHeader blank: no comparison of headers.
void RDR2HAV2(int32_t unit, Text dataType, Text storage, int32_t maxDim, int32_t& ndim,
              std::span<int32_t> dims, Text longName, std::string_view thisHeader,
              int32_t longHeaderOk, int32_t backspace, int32_t& isV2, HAExtraInfo& extra,
              Text status);

// RDR2HAV2 with a blank expected header, short headers only, no backspace.
void RDR2HA(int32_t unit, Text dataType, Text storage, int32_t maxDim, int32_t& ndim,
            std::span<int32_t> dims, Text longName, Text status);

// result := 1 when dataType is one of "2R", "2I", "1C", "RL", "RE", else 0.
void ISHAV1DTYPE(std::string_view dataType, int32_t& result, Text status);

// isDummy := 1 and version := the number when dataType is two decimal digits
// (a header version in the data-type field); otherwise 0 and -1099.
void ISDUMMYHAV2DTYPE(std::string_view dataType, int32_t& isDummy, int32_t& version,
                      Text status);

}  // namespace vm
