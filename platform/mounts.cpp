#include "platform/mounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/file.h"

namespace platform {

namespace {

const MountLookup* lookupForTests = nullptr;

// Overlays stacked deeper than this are not looked into: the kernel stacks
// them two deep at most, so a deeper chain is a loop of mounts this program
// misread.
constexpr int kDeepestStack = 4;

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// Undoes the escapes of /proc/self/mountinfo: a backslash and three octal
// digits stand for the byte they give.
std::string unescapeMountinfo(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
        isOctal(text[i + 3])) {
      out += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits the folders of `lowerdir` as the overlay reads them: ':' between
// folders ("::" before the folders that only hold data), a backslash taking
// the character after it as it is.
void splitLowerFolders(std::string_view value, std::vector<std::string>& folders) {
  std::string folder;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      folder += value[++i];
    } else if (value[i] == ':') {
      if (!folder.empty()) folders.push_back(std::move(folder));
      folder.clear();
    } else {
      folder += value[i];
    }
  }
  if (!folder.empty()) folders.push_back(std::move(folder));
}

// The fields of a mountinfo line, split at blanks.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) fields.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

// The id of the mount the open descriptor's file lies in: 0, or an errno
// value. By statx, or where the kernel does not give it there (before Linux
// 5.8), from the descriptor's fdinfo.
int mountIdOfDescriptor(int fd, int64_t& mountId) {
  struct statx stx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &stx) == 0 && (stx.stx_mask & STATX_MNT_ID) != 0) {
    mountId = static_cast<int64_t>(stx.stx_mnt_id);
    return 0;
  }
  std::ifstream in("/proc/self/fdinfo/" + std::to_string(fd));
  if (!in) return ENOENT;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("mnt_id:")) continue;
    std::istringstream value(line.substr(7));
    if (value >> mountId) return 0;
  }
  return ENOENT;
}

// The id of the mount a folder lies in: that of the folder opened as a path.
int mountIdOfFolder(const std::string& folder, int64_t& mountId) {
  const int fd = ::open(folder.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = mountIdOfDescriptor(fd, mountId);
  ::close(fd);
  return err;
}

StalePages judge(int64_t mountId, const MountLookup& look, int depth) {
  if (depth > kDeepestStack) return StalePages::AfterAChange;
  const std::optional<std::string> options = look.options(mountId);
  if (!options) return StalePages::AfterAChange;
  const std::vector<std::string> layers = overlayLayers(*options);
  if (layers.empty()) return StalePages::AfterAChange;
  bool unseen = false;
  for (const std::string& layer : layers) {
    int64_t type = 0;
    int64_t layerMount = 0;
    // A relative folder is the mounter's: from here it would name another.
    if (layer.front() != '/' || look.folder(layer, type, layerMount) != 0) {
      unseen = true;
      continue;
    }
    StalePages pages = StalePages::Never;
    if (stackedOnOtherFileSystems(type)) {
      pages = judge(layerMount, look, depth + 1);
    } else if (!stampedByThisKernel(type)) {
      pages = StalePages::Anytime;
    }
    // A layer whose pages may go stale at any read makes the file so,
    // whatever the others are.
    if (pages == StalePages::Anytime) return pages;
    if (pages == StalePages::AfterAChange) unseen = true;
  }
  return unseen ? StalePages::AfterAChange : StalePages::Never;
}

}  // namespace

std::vector<std::string> overlayLayers(std::string_view options) {
  std::vector<std::string> lower, upper;
  std::size_t at = 0;
  while (at <= options.size()) {
    const std::size_t end = std::min(options.find(',', at), options.size());
    const std::string_view option = options.substr(at, end - at);
    const std::size_t equals = option.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view name = option.substr(0, equals);
      const std::string value = unescapeMountinfo(option.substr(equals + 1));
      if (name == "lowerdir") {
        splitLowerFolders(value, lower);
      } else if ((name == "lowerdir+" || name == "datadir+") && !value.empty()) {
        lower.push_back(value);
      } else if (name == "upperdir" && !value.empty()) {
        upper.push_back(value);
      }
    }
    at = end + 1;
  }
  lower.insert(lower.end(), upper.begin(), upper.end());
  return lower;
}

std::optional<std::string> mountOptions(std::string_view mountinfo, int64_t mountId) {
  std::size_t at = 0;
  while (at < mountinfo.size()) {
    const std::size_t end = std::min(mountinfo.find('\n', at), mountinfo.size());
    const std::vector<std::string_view> fields = fieldsOf(mountinfo.substr(at, end - at));
    at = end + 1;
    int64_t id = -1;
    if (fields.empty()) continue;
    const auto [ptr, ec] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), id);
    if (ec != std::errc() || ptr != fields[0].data() + fields[0].size() || id != mountId) continue;
    // The optional fields end at a lone "-"; the type, the source and the
    // super options follow it.
    for (std::size_t i = 6; i < fields.size(); ++i) {
      if (fields[i] == "-") return i + 3 < fields.size() ? std::string(fields[i + 3]) : std::string();
    }
    return std::nullopt;
  }
  return std::nullopt;
}

StalePages judgeOverlay(int64_t mountId, const MountLookup& look) { return judge(mountId, look, 0); }

MountLookup systemMounts() {
  MountLookup look;
  look.options = [](int64_t mountId) -> std::optional<std::string> {
    // The mounts this thread sees: a thread may have a mount namespace of
    // its own (thread-self is there from Linux 3.17 on).
    std::ifstream in("/proc/thread-self/mountinfo", std::ios::binary);
    if (!in) in.open("/proc/self/mountinfo", std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return mountOptions(text.str(), mountId);
  };
  look.folder = [](const std::string& folder, int64_t& type, int64_t& mountId) {
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0) return errno;
    // The magic numbers are 32 bits, which f_type may hold sign-extended.
    type = static_cast<int64_t>(static_cast<uint32_t>(fs.f_type));
    return mountIdOfFolder(folder, mountId);
  };
  return look;
}

StalePages judgeOverlayFile(int fd) {
  int64_t mountId = 0;
  if (mountIdOfDescriptor(fd, mountId) != 0) return StalePages::AfterAChange;
  if (lookupForTests != nullptr) return judgeOverlay(mountId, *lookupForTests);
  return judgeOverlay(mountId, systemMounts());
}

void setMountLookupForTests(const MountLookup* look) { lookupForTests = look; }

}  // namespace platform
