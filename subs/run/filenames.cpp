// Not built yet.
#include "subs/run/filenames.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void VMFLPN(std::string_view directoryName, std::string_view relativeName, Text fullName,
            Text status) { std::abort(); }
void VMFLFN(std::string_view directory, std::string_view fileName, Text fullName, Text status) { std::abort(); }
void VMSUF(std::string_view codeWord, Text suffix, int32_t& suffixLength, Text status) { std::abort(); }
void VMCFE(std::string_view fileName, std::string_view newSuffix, Text newFileName, Text status) { std::abort(); }
void VMTMN2(std::string_view suffix, std::string_view avoid, Text name, Text status) { std::abort(); }
void VMTMPN(std::string_view suffix, Text name, Text status) { std::abort(); }
void VMLAHTMN(std::string_view suffix, Text name, Text status) { std::abort(); }

}  // namespace vm
