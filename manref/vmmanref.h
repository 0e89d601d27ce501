// Module vmmanref: the manual reference catalogue and its lookup.
//
// A topic identifier (such as "vmd1.5.3") names a section of the VELMORA
// Manual. The built-in catalogue (vmref1) gives each topic's section number and
// title. When the manual's HTML file vmmanual.htm is installed, the catalogue
// block inside it is read once and compared with the built-in one, so that a
// reference follows the installed manual's numbering, or carries note lines
// saying for which version of the manual it holds and where to get it.
//
// The block in vmmanual.htm is looked for after the first line containing
// "BeginHelpIDs" and is, line by line (each line taken as 200 characters):
//
//   nnnn  yyyymmdd  ww  ww  ww      row count, date, three field widths
//                                   (columns 1-4, 7-14, 17-18, 21-22, 25-26)
//   identifier (1-20) section (21-32) title (33-102)   one line per row
//   ... a line containing "EndHelpIDs"
//
// A damaged block is a warning, not an error: the built-in catalogue is used.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "manref/vmref1.h"
#include "subs/run/text.h"

namespace vm {

inline constexpr int32_t kManRefCapacity = 2000;
inline constexpr std::size_t kManRefIdLength = 20;
inline constexpr std::size_t kManRefSectionLength = 12;
inline constexpr std::size_t kManRefTextLength = 70;
// "17 September 2016", the longest date text.
inline constexpr std::size_t kManRefDateTextLength = 17;
inline constexpr std::size_t kManRefFileNameLength = 260;
inline constexpr std::string_view kManualArchiveAddress = "www.velmora.com/manual/archive";

// A table of the module: 2000 texts of Width characters, all NUL at load.
template <std::size_t Width>
struct ManRefTable {
  std::array<char, kManRefCapacity * Width> chars{};
  TextRows rows() { return TextRows(chars.data(), kManRefCapacity, Width); }
  Text row(int32_t i) { return rows().row(i); }
  void clear() { chars.fill('\0'); }
};

struct VmManRef {
  // Settings.
  bool use_vmmanref = true;           // the catalogue is in use
  bool vmmanref_writetopicid = true;  // references end with "[TopicID:...]"
  // The web page from which every version of the manual can be downloaded,
  // printed in the note lines and in the damage warning.
  std::string manual_archive_address = std::string(kManualArchiveAddress);

  bool vmrefinitialised = false;  // the set-up has succeeded

  // Built-in catalogue.
  int32_t nmanref = 0;
  ManRefTable<kManRefIdLength> manref_id;
  ManRefTable<kManRefSectionLength> manref_sectionno;
  ManRefTable<kManRefTextLength> manref_text;
  int32_t manref_creation_date = 0;
  std::string mr_cd_pstring = std::string(kManRefDateTextLength, ' ');
  int32_t len_mr_cd_pstring = 0;

  // Local catalogue from vmmanual.htm.
  bool havehtmmanrefs = false;
  int32_t htm_nmanref = 0;
  ManRefTable<kManRefIdLength> htm_manref_id;
  ManRefTable<kManRefSectionLength> htm_manref_sectionno;
  ManRefTable<kManRefTextLength> htm_manref_text;
  int32_t htm_manref_creation_date = 0;
  std::string htm_mr_cd_pstring = std::string(kManRefDateTextLength, ' ');
  int32_t len_htm_mr_cd_pstring = 0;
  // Field widths of the block's header line; the columns are fixed whatever they say.
  int32_t htm_manref_id_fwidth = 0;
  int32_t htm_manref_sectionno_fwidth = 0;
  int32_t htm_manref_text_fwidth = 0;
  std::string fullnamevmhtmmanfile = fixed("???", kManRefFileNameLength);
  int32_t lenfullnamevmhtm = 0;
};

// The one module object (static storage).
VmManRef& vmmanref();
// Puts the module back as it is at load (for tests).
void resetVmManRef();

// The set-up: the built-in catalogue, its date text and the local catalogue.
void VMIMANREFS(Text status);
// Reads the block of vmmanual.htm into the local tables; found := 1 when a
// block was read whole. A joined file name longer than the 260 characters of
// its text is never used: "E-Output name too long".
void VMREADHTMMANREFS(int32_t& found, Text status);
// The date YYYYMMDD as "31 January 2016" in pString (at least 17 characters).
void VMMRCDPS(int32_t dateInt, Text pString, int32_t& lenPString, Text status);
// Row of the topic in the built-in, or the local, catalogue. Trailing blanks
// do not matter; case does.
void VMFINDMANREFID(std::string_view topicId, int32_t& index, Text status);
void VMFINDHTMMANREFID(std::string_view topicId, int32_t& index, Text status);
// Section number (12) and title (70) of the topic. haveNotes := 1 when note
// lines were written into the first lines of noteLines (nLines of them are
// blanked first; at least six are needed for the longest notes).
void VMWHICHMANREF(std::string_view topicId, Text sectionNo, Text title, int32_t& haveNotes,
                   int32_t nLines, std::span<std::string> noteLines, Text status);

}  // namespace vm
