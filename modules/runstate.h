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

// VMCVNM: the last open by name (OPSFPN). flag 'y' when the file opened is a
// converted temporary copy; the name opened (the copy's for a converted file)
// and the name the caller gave, 512 characters each.
struct VmcvnmBlock {
  char flag = 'n';
  std::string opened = std::string(512, ' ');
  std::string given = std::string(512, ' ');
};

inline constexpr int kPoolSize = 240;
inline constexpr int kFirstPoolUnit = 51;

// N blank texts of the given length.
template <std::size_t N>
std::array<std::string, N> blankTexts(std::size_t length) {
  std::array<std::string, N> a;
  a.fill(std::string(length, ' '));
  return a;
}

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

  // Header Array files: the filler of the last record read.
  std::string tfilpb = std::string(4, ' ');

  // Where the run started: the current directory and the running program's
  // full path, each with a known flag (set by the start of a run).
  std::string currentdirectory = std::string(512, ' ');
  int32_t currentdirectoryknown = 0;
  std::string programfullpathname = std::string(512, ' ');
  int32_t programfullpathnameknown = 0;

  // Floating-point problems make the run fail only once its start completed.
  int32_t arithmeticproblemfatal = 0;
  int32_t numberarithmeticproblemsfound = 0;

  // Command-line results (VMPCML). The three limits are set by a program
  // before the start of a run; this program leaves them at 0.
  std::string vmcommandline = std::string(2048, ' ');
  bool donovmparsecommandline = false;
  bool sticml = false;
  std::string stifil = std::string(512, ' ');
  bool logcml = false;
  bool loncml = false;
  std::string logfil = std::string(512, ' ');
  bool cmfcml = false;
  std::string cmdfil = std::string(512, ' ');
  std::array<std::string, 4> pginfiles = blankTexts<4>(512);
  int32_t pgnuminfiles = 0;
  int32_t pgmaxallowedinfiles = 0;
  std::array<std::string, 3> pgoutfiles = blankTexts<3>(512);
  int32_t pgnumoutfiles = 0;
  int32_t pgmaxallowedoutfiles = 0;
  std::array<std::string, 20> pgotherwordscommandline = blankTexts<20>(512);
  std::array<int32_t, 20> lenpgotherwordscmdline{};
  int32_t pgnumotherwordscommandline = 0;
  int32_t pgmaxotherwordscommandline = 0;

  // Writing settings of Header Array files, set by the start-up options.
  int32_t writesparseha = 1;
  char writehav2char = 'n';
  int32_t echosparseheaderreadswrites = 0;
  float sparsehamaxfraction = 0.4f;
};

// Units that the start-up options keep between their calls: the Stored-input
// file, the log file and the store-inputs file.
struct OptionUnits {
  int32_t stiun = 0;
  int32_t logun = 0;
  int32_t sifun = 0;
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
  VmcvnmBlock vmcvnm;
  Vmbas1 vmbas1;
  XrRandomNumber xrRandom;
  OptionUnits optionUnits;
  Kldebg kldebg;
  // The library's operating-system word, 7 characters. "unix   " on this
  // platform; tests inject "windows" to exercise the other branches.
  std::string operatingSystemWord = "unix   ";
};

RunState& runState();
// Puts the whole state back as it is at process start (for tests).
void resetRunState();

}  // namespace vm
