// Fuzz target for the reader of the installed manual's catalogue: the input
// bytes are vmmanual.htm in the directory named by VMDIR. The catalogue is set
// up (the built-in rows, then the block of the file), and references are laid
// out for topics of both catalogues, so that whatever the block held is used
// (section numbers and titles of any bytes and lengths). A damaged block must
// give a warning and the built-in catalogue; a date that is not one, or a topic
// the block lacks, an error status; never a crash, a leak or a hang.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "manref/reflayout.h"
#include "manref/vmmanref.h"
#include "fuzz/scratch.h"
#include "modules/runstate.h"
#include "subs/run/status.h"
#include "subs/run/text.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace {

// Terminal lines go nowhere; standard input is empty.
class Silent : public vm::TerminalSink {
 public:
  int write(int, std::string_view) override { return 0; }
  int readLine(std::string&) override { return -1; }
};

std::string status() { return std::string(70, ' '); }

const std::filesystem::path& scratch() { return fuzz::scratch("manual-catalogue"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vm;
  static const std::string path = (scratch() / "vmmanual.htm").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  resetRunState();
  resetVmManRef();
  runState().vmrun.pos(13) = 'y';  // echo on: the echo lines are built too
  runState().vmrun.pos(19) = 'n';  // terminal only, no log
  Vmbas1& b = runState().vmbas1;
  b.envvaluevmdirknown = 1;
  b.envvaluevmdirasstring = fixed(scratch().string(), b.envvaluevmdirasstring.size());
  units().reset();
  units().setTerminalSink(std::make_shared<Silent>());
  std::string st = status();
  int32_t unused = 0;
  VMUNIT("begin", unused, st);

  VmManRef& m = vmmanref();
  VMIMANREFS(st);
  m.vmrefinitialised = !isError(st);

  // Topics: the first and last rows of each catalogue, and one that is in neither.
  std::vector<std::string> topics{"no-such-topic"};
  for (const int32_t i : {1, m.nmanref}) {
    if (i >= 1 && i <= kManRefCapacity) topics.emplace_back(m.manref_id.row(i).view());
  }
  for (const int32_t i : {1, 2, m.htm_nmanref}) {
    if (m.havehtmmanrefs && i >= 1 && i <= m.htm_nmanref && i <= kManRefCapacity) {
      topics.emplace_back(m.htm_manref_id.row(i).view());
    }
  }
  std::string line1(80, ' ');
  std::string line2(80, ' ');
  for (const std::string& topic : topics) {
    std::string s = status();
    MANREFTT(topic, "the old reference", s);
    for (const int32_t width : {0, 48}) {
      int32_t len1 = 0;
      int32_t len2 = 0;
      s = status();
      MANREFR2L(topic, "the old reference", width, 3, line1, len1, 21, line2, len2, s);
    }
  }
  units().reset();
  return 0;
}
