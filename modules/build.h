// Every fact that differs between the two builds of the library and program.
// VOSK_BUILD32 is set by the build: 0 for vosk64, 1 for vosk (the 32-bit build).
#pragma once

#include <cstdint>
#include <string_view>

#ifndef VOSK_BUILD32
#error "VOSK_BUILD32 must be defined to 0 or 1 by the build"
#endif

namespace vm {

inline constexpr bool kBuild32 = VOSK_BUILD32 != 0;

// Compiler identification: the name CMPILE and its two-letter code.
inline constexpr std::string_view kCompilerName = kBuild32 ? "IF32" : "GF64";
inline constexpr std::string_view kCompilerCode = kBuild32 ? "I3" : "G6";
// The 64-bit build's compiler version text; the 32-bit build builds its own from these.
inline constexpr std::string_view kCompilerVersion = "4.8.1";
inline constexpr std::string_view kCompilerVersion32 = "11.1";
inline constexpr std::string_view kCompilerBuildDate32 = "20090930";

// Library release.
inline constexpr int32_t kReleaseNumber = kBuild32 ? 100004 : 114004;
inline constexpr std::string_view kReleaseDate = "August 2016";
inline constexpr std::string_view kReleaseText32 =
    "<VELMORA  Release 10.0-001 (plus fixes)  September 2009>";

// Real-array capacity of the program's work arrays.
inline constexpr int64_t kMmreal = kBuild32 ? 20000000 : 90000000;
// The program's integer work array, its number of texts for string arrays (also the
// length of its weight vector) and the length of each of those texts.
inline constexpr int64_t kMmint = kBuild32 ? 200000 : 900000;
inline constexpr int64_t kMaxvec = kBuild32 ? 20000 : 90000;
inline constexpr int64_t kChrarrTextLength = kBuild32 ? 200 : 900;

}  // namespace vm
