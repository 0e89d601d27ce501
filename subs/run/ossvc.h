// Environment and operating-system services (module vmjobs, VMGETENV, GETVMDIR, VMSYST),
// and starting a command line as a process and waiting for it (VMLAUNCHJOB,
// WINEXECWAIT, VMISJOBDONE).
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// The memory status record of MEM_STAT.
struct MemoryStatus {
  int64_t totalPhysical = 0;
  int64_t availablePhysical = 0;
};

void VMGETENV(std::string_view name, Text value, int32_t& length, Text status);
void GETVMDIR(Text value, int32_t& length, Text status);
void VMOSVERSION(int32_t& platform, int32_t& major, int32_t& minor, int32_t& build, int32_t& ok);
void VMGETPROGRAMPATHNAME(Text path, int32_t& found, int32_t& relative);
void VMGETCURRENTDIRECTORY(Text path, int32_t& ok);
void VMSLEEP(int32_t milliseconds);
void VMFILEEXISTS(std::string_view name, int32_t& ok, int32_t& exists, Text status);
// ok := 1; exists := 1 when the name (its used part) exists and is a directory.
void VMDIREXISTS(std::string_view name, int32_t& ok, int32_t& exists);
void VMSYST(std::string_view command, Text status);
int32_t VMGETPHYSICALRAM();
void MEM_STAT(MemoryStatus& record);
void VMGETENVWIN32(std::string_view name, Text value, int32_t& length, int32_t& ok);
int32_t GETNUMLOGICALPROC();
int32_t VMLAUNCHJOB(std::string_view command, std::string_view directory, int32_t show,
                    int32_t& threadHandle, int32_t& processHandle);
int32_t WINEXECWAIT(std::string_view command, std::string_view directory, int32_t show);
int32_t VMISJOBDONE(int32_t threadHandle, int32_t processHandle, int32_t timeout,
                    int32_t& code, Text status);

}  // namespace vm
