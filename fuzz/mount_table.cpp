// Fuzz target for the reader of the mount table and of an overlay's options.
// The input is the text of /proc/self/mountinfo. Every mount it names is
// read from it, its options split into layers, and a file on it judged by
// lookups that answer from the same text: a path that begins with a mount's
// point lies on that mount, holds a file whose inode number is taken from
// the path's bytes (as are its type, size, times and whether it has a birth
// time), and is on an overlay where the mount's options name a layer; the
// open file, looked at again, shows times that the text's last byte moves.
// Any text must give a mount or none and a judgement, never a crash, a leak
// or a hang (a loop of overlays included).
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mounts.h"

namespace {

constexpr int64_t kExt4 = 0xEF53, kFuse = 0x65735546, kOverlay = 0x794C7630;
constexpr platform::FileTime kMoment = {1700000000, 5};

// The ids of the table's lines, in order (what begins each line).
std::vector<int64_t> idsOf(std::string_view text) {
  std::vector<int64_t> ids;
  std::size_t at = 0;
  while (at < text.size() && ids.size() < 64) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    int64_t id = 0;
    for (std::size_t i = at; i < end && text[i] >= '0' && text[i] <= '9' && i - at < 12; ++i) {
      id = id * 10 + (text[i] - '0');
    }
    ids.push_back(id);
    at = end + 1;
  }
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<int64_t> ids = idsOf(text);
  platform::MountLookup look;
  look.mount = [&text](int64_t id) { return platform::mountFromTable(text, id); };
  look.look = [&text, &ids](const std::string& path, platform::PathSeen& seen) {
    if (path.empty()) return ENOENT;
    std::size_t sum = 0;
    for (const char c : path) sum = sum * 31 + static_cast<unsigned char>(c);
    if (sum % 5 == 0) return ENOENT;
    if (sum % 7 == 0) return EACCES;
    seen = {};
    seen.inode = sum % 3;
    seen.regular = sum % 11 != 0;
    seen.path = path;
    seen.type = sum % 2 == 0 ? kExt4 : kFuse;
    // Times a few nanoseconds either side of the open file's, the same in
    // most paths; a birth time or none.
    seen.size = static_cast<int64_t>(sum / 13 % 2);
    seen.modified = kMoment.plus(static_cast<int64_t>(sum / 17 % 4) - 1);
    seen.changed = kMoment.plus(static_cast<int64_t>(sum / 19 % 4) - 1);
    if (sum / 23 % 3 != 0) seen.born = kMoment.plus(static_cast<int64_t>(sum / 29 % 2));
    // The mount whose point begins the path, if any: an overlay where its
    // options name a layer.
    for (const int64_t id : ids) {
      const std::optional<platform::MountSeen> mount = platform::mountFromTable(text, id);
      if (!mount || !path.starts_with(mount->point)) continue;
      const platform::OverlayLayers layers = platform::overlayLayers(mount->options);
      seen.mountId = id;
      if (!layers.upper.empty() || !layers.lower.empty()) seen.type = kOverlay;
      break;
    }
    return 0;
  };
  for (const int64_t id : ids) {
    const std::optional<platform::MountSeen> mount = platform::mountFromTable(text, id);
    if (!mount) continue;
    (void)platform::overlayLayers(mount->options);
    platform::PathSeen file;
    file.type = kOverlay;
    file.mountId = id;
    file.inode = 1;
    file.regular = true;
    file.path = mount->point + "/f";
    file.modified = kMoment;
    file.changed = kMoment;
    if (size % 2 == 0) file.born = kMoment;
    const platform::SeeAgain again = [&](platform::PathSeen& seen) {
      if (size % 3 == 0) return EIO;
      seen = file;
      seen.changed = kMoment.plus(size == 0 ? 0 : data[size - 1] % 4);
      seen.modified = seen.changed;
      return 0;
    };
    (void)platform::judgeOverlay(file, look);
    (void)platform::judgeOverlay(file, look, again);
  }
  return 0;
}
