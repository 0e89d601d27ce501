// The library's shared state: the global blocks (VMRUN with the run-control
// string VMRCON, VMRUNI, VMTOXX, OSEQ) and the module vmbas1, held together in
// one run-state object. Only the routines meant to touch a block touch it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vm {

// VMRUN: the 128-character run-control string, one letter per setting.
struct VmrunBlock {
  std::array<char, 128> VMRCON{};  // the character of code 0 at process start
  // One-based position, as the settings are numbered.
  char& pos(int p) { return VMRCON[static_cast<std::size_t>(p - 1)]; }
};

// VMRUNI: the 56 run integers.
struct VmruniBlock {
  std::array<int32_t, 56> words{};
  int32_t& word(int i) { return words[static_cast<std::size_t>(i - 1)]; }
};

// VMTOXX: word 1 counts control characters replaced during one formatter call.
struct VmtoxxBlock {
  std::array<int32_t, 4> words{};
  int32_t& word(int i) { return words[static_cast<std::size_t>(i - 1)]; }
};

// OSEQ: why the last open by OPSEQ2 failed.
struct OseqBlock {
  int32_t OMESS = 0;
  int32_t IOSTAT = 0;
  int32_t IOSTATKNOWN = 0;
  int32_t INQUIREFAILED = 0;
};

inline constexpr int kPoolSize = 240;
inline constexpr int kFirstPoolUnit = 51;

// Module vmbas1.
struct Vmbas1 {
  int32_t vminternalerroroccurred = 0;
  std::string iomsgstring = std::string(1024, ' ');

  // Unit-number pool: slot k (0-based) belongs to unit 51 + k.
  std::array<int32_t, kPoolSize> vmunitnumber{};
  std::array<int32_t, kPoolSize> unitalloc{};
  std::array<int32_t, kPoolSize> unitwidth{};
  std::array<std::string, kPoolSize> undsc{};  // 6 characters each once set
  std::array<char, kPoolSize> istempcopyopen{};
  std::array<int32_t, kPoolSize> vmishafile{};

  // Environment caches.
  int32_t envvaluevmdirknown = 0;
  std::string envvaluevmdirasstring = std::string(512, ' ');
  int32_t envvaluetempknown = 0;
  std::string envvaluetempasstring = std::string(512, ' ');

  // Start stamp of the run for the elapsed time.
  int32_t runstartyear = 0;
  int32_t runstartdayno = 0;
  int32_t runstartsecondsno = 0;

  // Names of the files registered for deletion at the finish (VMDFRO).
  std::string drofl = std::string(512, ' ');
  std::string drefl = std::string(512, ' ');

  // Header Array files: the filler of the last record read, and the writing
  // settings (set by the start-up options).
  std::string tfilpb = std::string(4, ' ');
  char writehav2char = 'n';               // 'n' never, 'y' when needed, 'a' always version 2
  int32_t writesparseha = 1;              // choose sparse storage when it pays
  float sparsehamaxfraction = 0.4f;       // most non-zero fraction stored sparse
  int32_t echosparseheaderreadswrites = 0;
};

// Module kldebg: the debug switches.
struct Kldebg {
  std::array<int32_t, 400> debg{};
};

// Module xr_random_number: the generator state s(1), s(2).
struct XrRandomNumber {
  std::array<int64_t, 2> s{};
};

struct RunState {
  VmrunBlock vmrun;
  VmruniBlock vmruni;
  VmtoxxBlock vmtoxx;
  OseqBlock oseq;
  Vmbas1 vmbas1;
  XrRandomNumber xrRandom;
  Kldebg kldebg;
  // The library's operating-system word, 7 characters. "unix   " on this
  // platform; tests inject "windows" to exercise the other branches.
  std::string operatingSystemWord = "unix   ";
};

RunState& runState();
// Puts the whole state back as it is at process start (for tests).
void resetRunState();

}  // namespace vm
