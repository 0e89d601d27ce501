// Not built yet.
#include "subs/run/ossvc.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void VMGETENV(std::string_view name, Text value, int32_t& length, Text status) { std::abort(); }
void GETVMDIR(Text value, int32_t& length, Text status) { std::abort(); }
void VMOSVERSION(int32_t& platform, int32_t& major, int32_t& minor, int32_t& build, int32_t& ok) { std::abort(); }
void VMGETPROGRAMPATHNAME(Text path, int32_t& found, int32_t& relative) { std::abort(); }
void VMGETCURRENTDIRECTORY(Text path, int32_t& ok) { std::abort(); }
void VMSLEEP(int32_t milliseconds) { std::abort(); }
void VMFILEEXISTS(std::string_view name, int32_t& ok, int32_t& exists, Text status) { std::abort(); }
void VMSYST(std::string_view command, Text status) { std::abort(); }
int32_t VMGETPHYSICALRAM() { std::abort(); }
void MEM_STAT(MemoryStatus& record) { std::abort(); }
void VMGETENVWIN32(std::string_view name, Text value, int32_t& length, int32_t& ok) { std::abort(); }
int32_t GETNUMLOGICALPROC() { std::abort(); }
int32_t VMLAUNCHJOB(std::string_view command, std::string_view directory, int32_t show,
                    int32_t& threadHandle, int32_t& processHandle) { std::abort(); }
int32_t WINEXECWAIT(std::string_view command, std::string_view directory, int32_t show) { std::abort(); }
int32_t VMISJOBDONE(int32_t threadHandle, int32_t processHandle, int32_t timeout,
                    int32_t& fourth) { std::abort(); }

}  // namespace vm
