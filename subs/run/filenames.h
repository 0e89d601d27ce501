// Full path names, suffixes and temporary names.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Joins RELATIVENAME to DIRECTORYNAME using the separator that the run's operating-system word
// selects, and resolves '.' and '..'. A result longer than 512 characters leaves FULLNAME blank.
void VMFLPN(std::string_view directoryName, std::string_view relativeName, Text fullName,
            Text status);
void VMFLFN(std::string_view directory, std::string_view fileName, Text fullName, Text status);
void VMSUF(std::string_view codeWord, Text suffix, int32_t& suffixLength, Text status);
void VMCFE(std::string_view fileName, std::string_view newSuffix, Text newFileName, Text status);
// Creates an empty file in the current directory under the first free candidate name that differs
// from AVOID.
void VMTMN2(std::string_view suffix, std::string_view avoid, Text name, Text status);
void VMTMPN(std::string_view suffix, Text name, Text status);
void VMLAHTMN(std::string_view suffix, Text name, Text status);

}  // namespace vm
