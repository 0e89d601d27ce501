// The temporary log of the start of a run, its copy into the named log file,
// and its end when no named log took it over.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Opens the temporary log (vmxx1.log, ...), routes output to the terminal and
// the log, and writes the log heading with BANNER.
void VMTLOG(std::string_view banner, Text status);
// Copies the temporary log into the named log just opened on UNIT and deletes
// the temporary log. The routing is left to the caller.
void VMPLOG(int32_t unit, Text status);
// Ends the temporary log when ACTIVE (deleted unless KEEP), then names the log
// file in the report file. ACTIVE becomes 0. A temporary log still active in a
// silent run tells why the silent log was not opened: it is kept as the run's
// log and the run stops being silent, so that the finish names it.
void VMTLG(int32_t& active, int32_t keep, Text status);

// The log heading, written to the log on UNIT: the time and date, BANNER and
// the library release text.
void writeLogHeading(int32_t unit, std::string_view banner, Text status);

}  // namespace vm
