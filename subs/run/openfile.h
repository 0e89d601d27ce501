// Opening files of a given kind by name or after a prompt, with the
// explanation of a failed open and, in recovery mode, another try.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Opens NAME on UNIT. OPENSTATUS "old", "new", "wro", "nwk"; TYPE "header",
// "formatted", "unformatted" or "print" (any case, exact length). A failed
// open is explained and gives OPENED 0 without an error status.
void OPSFPN(int32_t unit, std::string_view name, std::string_view openStatus,
            std::string_view type, int32_t requestedLength, int32_t& recordLength,
            int32_t& opened, Text status);
// OPSFPN with requested record length 0.
void OPFLPN(int32_t unit, std::string_view name, std::string_view openStatus,
            std::string_view type, int32_t& opened, Text status);
// Obtains a name (given, or asked for with an optional suffix and default) and
// opens it; in recovery mode the user may try another name. NAME receives the
// name as opened and NAMELENGTH its used length. Flags are non-zero for yes.
void OPSFL(int32_t unit, int32_t nameGiven, std::string_view givenName,
           std::string_view openStatus, std::string_view type, int32_t suffixFlag,
           std::string_view suffix, int32_t defaultFlag, std::string_view defaultName,
           int32_t requestedLength, int32_t& recordLength, Text name, int32_t& nameLength,
           int32_t essential, int32_t& opened, Text status);
// Asks for a name and opens it: OPSFL without given name, suffix or default.
void OPFILE(int32_t unit, std::string_view openStatus, std::string_view type, Text name,
            int32_t& opened, Text status);
// Asks whether to enter another file name; AGAIN is 1 for yes.
void VMDFNM(int32_t& again, Text status);

}  // namespace vm
