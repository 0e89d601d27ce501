// The start of a run.
//
// VMSTRT is called once, first. After every step that takes the status, an
// error ends the start with the trace line of VMSTRT; the program then ends
// the run with VMSTOP. Floating-point problems become fatal only in the very
// last step, so that a run whose start failed reports them as a warning.
#include "subs/harray/duplicates.h"
#include "subs/run/start.h"

#include <omp.h>

#include <algorithm>
#include <string>

#include "modules/build.h"
#include "modules/runstate.h"
#include "modules/xr_random_number.h"
#include "subs/dialogue/answers.h"
#include "subs/dialogue/cmdline.h"
#include "subs/dialogue/logs.h"
#include "subs/dialogue/options.h"
#include "subs/run/constants.h"
#include "subs/run/conversions.h"
#include "subs/run/dates.h"
#include "subs/run/filenames.h"
#include "subs/run/linewriters.h"
#include "subs/run/ossvc.h"
#include "subs/run/runcontrol.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"

namespace vm {

namespace {

constexpr std::size_t kLongText = 512;

// Words 49 and 50: day of the year and year of the start date, when the
// date can be read; otherwise both stay -1.
void recordStartDate(Text status) {
  std::string date(11, ' ');
  VMDATE(date, status);
  if (isError(status)) return;
  const std::string_view d = date;
  int32_t dayOk = 0, day = 0, yearOk = 0, year = 0, monthOk = 0, month = 0;
  VMCTIP(d.substr(0, 2), dayOk, day, status);
  if (isError(status)) return;
  VMCTIP(d.substr(7, 4), yearOk, year, status);
  if (isError(status)) return;
  VMCMN(d.substr(3, 3), month, monthOk);
  if (dayOk == 0 || yearOk == 0 || monthOk == 0) return;
  runState().vmruni.word(49) = VMDNO(month, day, year);
  runState().vmruni.word(50) = year;
}

struct OsName {
  int32_t platform, major, minor;
  const char* name;
};

// The names of the operating systems this library knows, by platform
// identifier and version.
constexpr OsName kOsNames[] = {
    {2, 3, 51, "Windows NT 3.51"}, {2, 4, 0, "Windows NT 4.0"},
    {2, 5, 0, "Windows 2000"},     {2, 5, 1, "Windows XP"},
    {2, 5, 2, "Windows Server 2003"}, {2, 6, 0, "Windows Vista"},
    {2, 6, 1, "Windows 7"},        {2, 6, 2, "Windows 8"},
    {2, 6, 3, "Windows 8.1"},      {1, 4, 0, "Windows 95"},
    {1, 4, 10, "Windows 98"},      {1, 4, 90, "Windows Me"},
};

// The name of a Windows version, or empty when it has none.
std::string windowsName(int32_t platform, int32_t major, int32_t minor) {
  if (platform == 2 && major == 6 && minor > 0 && kBuild32) return "a succesor to Windows Vista";
  if (platform == 2 && major == 6 && minor > 3) return "a successor to Windows 8.1";
  for (const OsName& os : kOsNames) {
    if (os.platform == platform && os.major == major && os.minor == minor) return os.name;
  }
  return "";
}

}  // namespace

void setRunControlStartValues(std::string_view programName, int32_t version, Text status) {
  RunState& rs = runState();
  for (int i = 1; i <= 50; ++i) rs.vmruni.word(i) = -1;
  rs.vmrun.VMRCON.fill('?');
  VMSPVI(version);
  VMSAPN(" ");
  VMSPRN(programName, status);
  if (failed(status, "VMSTRT")) return;
  VMSSTP(0);
  int32_t none = 0;
  VMWRN("st", none);

  VMSLOG(0, 0, "n", status);
  VMSREC(1, status);
  VMSSCC(0, status);
  VMSFPR(1, status);
  VMSCMF(0, status);
  VMSSTI("n", 0, status);
  VMSSIF(0, 0);
  VMSEHA("on", status);
  VMSEFO(1);
  VMSECI(1, status);
  VMSRPT(0, 0);
  VMSWER(0, status);
  VMSTLF(1, status);
  VMSCLF(1, 1);
  if (failed(status, "VMSTRT")) return;

  // No file is registered for deletion at the finish.
  for (const char* action : {"so", "se"}) {
    int32_t flag = 0;
    int32_t unit = -100;
    std::string name = " ";
    VMDFRO(action, flag, unit, name, status);
    if (failed(status, "VMSTRT")) return;
  }
}

// A new Header Array file with duplicate headers is deleted when it is closed,
// and the run fails; no duplicates have occurred yet.
void setDuplicateHeaderPolicyAtStart(Text status) {
  std::string dupfat = "d";
  std::string dupocc = "n";
  VMDPHS("s", dupfat, dupocc, 0, status);
}

void VMSTRT(std::string_view banner, std::string_view years, int32_t show, int32_t menu,
            std::string_view programName, int32_t version, Text status) {
  fill(status, "");
  setRunControlStartValues(programName, version, status);
  if (isError(status)) return;  // traced there
  if constexpr (!kBuild32) SEED_RANDOM();

  std::string character(1, ' ');
  int32_t line = 0, column = 0, count = 0;
  VMSTIL('b', 'n', character, line, column, count, status);
  if (failed(status, "VMSTRT")) return;

  recordStartDate(status);
  if (failed(status, "VMSTRT")) return;
  Vmbas1& b = runState().vmbas1;
  VMIELAPS(b.runstartyear, b.runstartdayno, b.runstartsecondsno, status);
  if (failed(status, "VMSTRT")) return;

  int32_t unit = 0;
  VMUNIT("begin", unit, status);
  if (failed(status, "VMSTRT")) return;
  VMSCMP(status);
  if (failed(status, "VMSTRT")) return;
  setDuplicateHeaderPolicyAtStart(status);
  if (failed(status, "VMSTRT")) return;

  VMTLOG(banner, status);
  if (failed(status, "VMSTRT")) return;
  VMPCML(programName, status);
  if (failed(status, "VMSTRT")) return;

  if (menu != 0 || b.sticml || b.logcml || b.loncml) {
    int32_t noMenu = menu == 0 ? 1 : 0;
    if (b.pgnuminfiles > 0 || b.pgnumoutfiles > 0 || b.pgnumotherwordscommandline > 0) noMenu = 1;
    VMCBOP(banner, 1, noMenu, status);
    if (failed(status, "VMSTRT")) return;
  }

  ECHPRV(banner, status);
  if (failed(status, "VMSTRT")) return;
  if (show != 0) {
    VMTO1("\\n    <<Copyright (C) %t, the makers of the VELMORA software>>", years, 0, status);
    if (failed(status, "VMSTRT")) return;
  }
  VMPNCD(status);
  if (failed(status, "VMSTRT")) return;

  std::string cmpile(6, ' ');
  VMCCMP(cmpile, status);
  if (failed(status, "VMSTRT")) return;
  std::string compilerVersion(50, ' ');
  VMCCVER(compilerVersion, status);
  if (failed(status, "VMSTRT")) return;
  // CMPILE is six characters: "GF64" and two blanks before the version.
  VMTO1(" Fortran compiler = %t", cmpile.substr(0, 50) + compilerVersion, 0, status);
  if (failed(status, "VMSTRT")) return;

  if constexpr (!kBuild32) {
    VM_ECHO_OMP_INFO(status);
    if (failed(status, "VMSTRT")) return;
  }
  VMEOPSYS(status);
  if (failed(status, "VMSTRT")) return;

  b.arithmeticproblemfatal = 1;
  b.numberarithmeticproblemsfound = 0;
}

void ECHPRV(std::string_view banner, Text status) {
  const std::string banner70 = fixed(banner, 70);
  std::string release(70, ' ');
  RELINF(release, status);
  if (failed(status, "ECHPRV")) return;
  VMTO1("\\n%t", banner70, 0, status);
  if (failed(status, "ECHPRV")) return;
  VMTO1("  This program accesses some of the routines in the %s%t\\n", "VELMORA software release",
        0, status);
  if (failed(status, "ECHPRV")) return;
  VMTO1("%t\\n", release, 0, status);
  if (failed(status, "ECHPRV")) return;
}

void VMPNCD(Text status) {
  Vmbas1& b = runState().vmbas1;
  b.programfullpathnameknown = 0;
  b.currentdirectoryknown = 0;
  b.programfullpathname = blanks(kLongText);
  b.currentdirectory = blanks(kLongText);

  std::string directory(kLongText, ' ');
  int32_t ok = 0;
  VMGETCURRENTDIRECTORY(directory, ok);
  if (ok != 0) {
    b.currentdirectoryknown = 1;
    b.currentdirectory = directory;
    VMTO1("\\n Current directory is: %t\\n", directory, 0, status);
  } else {
    VMTO("\\n Cannot find current directory.\\n", status);
  }
  if (failed(status, "VMPNCD")) return;

  std::string path(kLongText, ' ');
  int32_t full = 0, relative = 0;
  VMGETPROGRAMPATHNAME(path, full, relative);
  if (full != 0) {
    b.programfullpathnameknown = 1;
    b.programfullpathname = path;
  } else if (relative != 0 && b.currentdirectoryknown == 1) {
    std::string joined(kLongText, ' ');
    VMFLPN(b.currentdirectory, path, joined, status);
    if (failed(status, "VMPNCD")) return;
    b.programfullpathnameknown = 1;
    b.programfullpathname = joined;
  }
  if (b.programfullpathnameknown == 1) {
    VMTO1("\\n Full path name of running EXE is: %t", b.programfullpathname, 0, status);
  } else {
    VMTO("\\n Cannot find full pathname of running EXE.", status);
  }
  if (failed(status, "VMPNCD")) return;
}

// The number of threads a parallel region of the default size would have. It is
// read from the threading run time's settings (the thread count asked for,
// capped by the limit on threads) without opening a region: a region would
// leave its team of threads behind, waiting for work that never comes, and
// they would spin on the other processors for a while after every run's start.
// Only when the run time is asked to choose the size of each region itself
// (dynamic adjustment) does the count come from a region, as then only a
// region can tell it.
int32_t defaultTeamSize() {
  if (omp_get_dynamic() == 0) {
    return std::max(1, std::min(omp_get_max_threads(), omp_get_thread_limit()));
  }
  int32_t threads = 0;
#pragma omp parallel default(none) shared(threads)
  {
    const int32_t n = omp_get_num_threads();
#pragma omp atomic write
    threads = n;
  }
  return threads;
}

void VM_ECHO_OMP_INFO(Text status) {
  VMTO1(" OPENMP number of threads: %i", " ", defaultTeamSize(), status);
  if (failed(status, "vm_echo_omp_info")) return;
}

void VMEOPSYS(Text status) {
  std::string word(7, ' ');
  VMWOPSYS(word, status);
  if (failed(status, "VMEOPSYS")) return;
  if (blankEqual(word, "unix")) {
    VMTO(" Operating system is Unix", status);
    if (failed(status, "VMEOPSYS")) return;
    return;
  }
  if (!blankEqual(word, "windows")) {
    failInternal(status, "E-Unexpected OpSystem:" + word, "VMEOPSYS");
    return;
  }
  int32_t platform = 0, major = 0, minor = 0, build = 0, ok = 0;
  VMOSVERSION(platform, major, minor, build, ok);
  if (ok == 0) return;
  if constexpr (kBuild32) {
    const std::string numbers = decimal(platform) + ":" + decimal(major) + ":" + decimal(minor) +
                                ":" + decimal(build);
    VMTO1(" Op system is: [%t]", numbers, 0, status);
    if (failed(status, "VMEOPSYS")) return;
  }
  const std::string name = windowsName(platform, major, minor);
  if (name.empty()) return;
  VMTO1(" Operating system is %t", name, 0, status);
  if (failed(status, "VMEOPSYS")) return;
}

}  // namespace vm
