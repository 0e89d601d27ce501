#include "platform/mounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/file.h"

namespace platform {

namespace {

const MountLookup* lookupForTests = nullptr;
std::atomic<bool> tableOnlyForTests{false};
std::atomic<int64_t> mountTableReads{0};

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
// folders, "::" before the folders that only hold data, a backslash taking
// the character after it as it is.
void splitLowerFolders(std::string_view value, OverlayLayers& layers) {
  std::vector<std::string>* into = &layers.lower;
  std::string folder;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      folder += value[++i];
    } else if (value[i] == ':') {
      if (!folder.empty()) into->push_back(std::move(folder));
      folder.clear();
      if (i + 1 < value.size() && value[i + 1] == ':') {
        into = &layers.data;
        ++i;
      }
    } else {
      folder += value[i];
    }
  }
  if (!folder.empty()) into->push_back(std::move(folder));
}

// The fields of a mountinfo line, split at each blank: a field may be empty
// (a mount made with an empty source).
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) {
      fields.push_back(line.substr(at));
      return fields;
    }
    fields.push_back(line.substr(at, end - at));
    at = end + 1;
  }
}

StalePages worse(StalePages a, StalePages b) { return std::max(a, b); }

// How a file system of this type keeps the pages of what it holds, as far
// as its type alone tells.
StalePages pagesOfType(int64_t type) {
  if (stampedByThisKernel(type)) return StalePages::Never;
  // An overlay named as a folder (an upper layer, a layer below the file)
  // says nothing of which of its own layers holds what.
  if (stackedOnOtherFileSystems(type)) return StalePages::AfterAChange;
  return StalePages::Anytime;
}

// A folder judged by its file system's type; one that cannot be looked at
// (a relative name is the mounter's, and from here would name another) as
// a layer that cannot be.
StalePages pagesOfFolder(const std::string& folder, const MountLookup& look) {
  PathSeen seen;
  if (folder.empty() || folder.front() != '/' || look.look(folder, seen) != 0) return StalePages::AfterAChange;
  return pagesOfType(seen.type);
}

// Where `path` lies within the file system a mount shows: the path less the
// mount's point, under the mount's root. Nothing where the path does not
// lie under the point.
std::optional<std::string> placeInMount(const std::string& path, const MountSeen& mount) {
  std::string_view rest = path;
  if (mount.point != "/") {
    if (!rest.starts_with(mount.point)) return std::nullopt;
    rest.remove_prefix(mount.point.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
  }
  std::string place = mount.root == "/" ? std::string() : mount.root;
  place += rest;
  return place;
}

// Whether a file found without a birth time, where the open file shows
// none either, may be taken for it: only off a local file system. FUSE
// gives no birth time, and where its source's file system gives none either
// (ramfs, ext4 of small inodes, xfs v4), the source's file shows the same
// number, change time and no birth time, as the FUSE file the overlay reads
// does: a layer's path that has come to name that source would judge the
// file local. Found on FUSE or a share, it is judged as such; found on an
// overlay, by the layer of that overlay that holds it, by the same rule.
bool unbornMayBeTheFile(const PathSeen& found) { return !stampedByThisKernel(found.type); }

// Whether `found` gives the birth time the open file showed at a look,
// `seen`: the same one, or neither gives one and `found` is off a local
// file system (unbornMayBeTheFile).
bool bornAlike(const PathSeen& found, const PathSeen& seen) {
  return found.born == seen.born && (found.born || unbornMayBeTheFile(found));
}

// Whether what a layer holds at the file's place, `found`, is the open file
// as the system showed it at some moment from `before` to `after` (two looks
// at it, the same one where it was not looked at again). The overlay shows
// a file's own inode number (unless it remaps them), change time and birth
// time. The number alone names a file only within one file system: FUSE
// that passes its source's numbers on (bindfs) shows the same number as
// its source folder, which the layer's path may come to name, and a fresh
// file system's first files have the same numbers as another's. The change
// time to the nanosecond and the birth time tell those apart: a file made
// or copied since has a change time of its own, and FUSE gives no birth
// time where its source's file system gives one.
//
// In the upper layer a copy-up keeps its origin's number, which the
// overlay goes on showing, not the copy's: there the number is set aside,
// and the rest holds as in every layer. The overlay shows the copy's birth
// time from the copy-up on, so the file found gives the birth time of the
// look that followed the copy-up: the first, or the second where the copy
// was made while the file was judged. Its size and times to the nanosecond
// are the open file's too; a write between the looks may leave it any size
// there. Bound or linked in at the upper folder's path, a FUSE layer's own
// source shows the FUSE file's size and times: only its birth time, or its
// being local where neither gives one, tells it from the copy.
bool isTheFile(const PathSeen& found, const PathSeen& before, const PathSeen& after, bool upper) {
  if (!found.regular || found.changed < before.changed || after.changed < found.changed) return false;
  if (found.inode == before.inode && bornAlike(found, before)) return true;
  if (!upper || !(bornAlike(found, before) || bornAlike(found, after))) return false;
  if (found.modified < before.modified || after.modified < found.modified) return false;
  const bool writtenBetween = before.changed < found.changed && found.changed < after.changed;
  return found.size == before.size || found.size == after.size || writtenBetween;
}

// The same, the open file looked at again only where the file found has a
// later change time than the open file showed before: it may have been
// written while it was judged.
bool isTheFile(const PathSeen& found, const PathSeen& file, const SeeAgain& again, bool upper) {
  if (isTheFile(found, file, file, upper)) return true;
  if (!again || !(file.changed < found.changed)) return false;
  PathSeen now;
  return again(now) == 0 && isTheFile(found, file, now, upper);
}

StalePages judge(const PathSeen& file, const MountLookup& look, const SeeAgain& again, std::vector<int64_t>& mounts) {
  if (mounts.size() > static_cast<std::size_t>(kDeepestStack) ||
      std::find(mounts.begin(), mounts.end(), file.mountId) != mounts.end()) {
    return StalePages::AfterAChange;
  }
  mounts.push_back(file.mountId);
  const std::optional<MountSeen> mount = look.mount(file.mountId);
  if (!mount) return StalePages::AfterAChange;
  const OverlayLayers layers = overlayLayers(mount->options);
  const std::optional<std::string> place = placeInMount(file.path, *mount);
  if (!place || (layers.upper.empty() && layers.lower.empty())) return StalePages::AfterAChange;
  // The upper layer, where the file's data goes when it is copied up;
  // where the file lies there, it is judged by the file itself.
  const auto upperPages = [&] {
    return layers.upper.empty() ? StalePages::Never : pagesOfFolder(layers.upper, look);
  };
  // The layers from the top down, up to the first that has the file's name.
  std::vector<const std::string*> order;
  if (!layers.upper.empty()) order.push_back(&layers.upper);
  for (const std::string& layer : layers.lower) order.push_back(&layer);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string& layer = *order[i];
    const bool upper = i == 0 && !layers.upper.empty();
    if (layer.front() != '/') return worse(upperPages(), StalePages::AfterAChange);
    const std::string at = layer + *place;
    PathSeen found;
    const int err = look.look(at, found);
    if (err == ENOENT || err == ENOTDIR) continue;
    if (err != 0 || !isTheFile(found, file, again, upper)) return worse(upperPages(), StalePages::AfterAChange);
    StalePages pages = pagesOfType(found.type);
    if (stackedOnOtherFileSystems(found.type)) {
      const SeeAgain foundAgain = [&](PathSeen& seen) { return look.look(at, seen); };
      pages = judge(found, look, foundAgain, mounts);
    }
    if (!upper) pages = worse(pages, upperPages());
    if (layers.metacopy) {
      for (std::size_t j = i + 1; j < order.size(); ++j) pages = worse(pages, pagesOfFolder(*order[j], look));
      for (const std::string& data : layers.data) pages = worse(pages, pagesOfFolder(data, look));
    }
    return pages;
  }
  // In no layer: its name changed in a way the layers do not show (a folder
  // renamed through the overlay), or a layer is not the folder it was.
  return worse(upperPages(), StalePages::AfterAChange);
}

// ---- The system's lookups.

constexpr unsigned kStatxMountId = 0x1000;        // STATX_MNT_ID
constexpr unsigned kStatxUniqueMountId = 0x4000;  // STATX_MNT_ID_UNIQUE

// statmount(2), by the kernel's interface (Linux 6.8; the options from 6.11).
#if defined(__x86_64__) || defined(__aarch64__) || defined(__i386__) || defined(__riscv)
constexpr long kStatmountCall = 457;
#else
constexpr long kStatmountCall = -1;
#endif
struct MountIdRequest {
  uint32_t size;
  uint32_t spare;
  uint64_t mountId;
  uint64_t param;
};
struct StatmountHead {
  uint32_t size;
  uint32_t mountOptions;
  uint64_t mask;
  uint32_t deviceMajor;
  uint32_t deviceMinor;
  uint64_t magic;
  uint32_t superFlags;
  uint32_t fileSystemType;
  uint64_t mountId;
  uint64_t parentId;
  uint32_t oldMountId;
  uint32_t oldParentId;
  uint64_t attributes;
  uint64_t propagation;
  uint64_t peerGroup;
  uint64_t master;
  uint64_t propagateFrom;
  uint32_t mountRoot;
  uint32_t mountPoint;
  uint64_t namespaceId;
  uint64_t spare[49];
};
static_assert(sizeof(StatmountHead) == 512);
constexpr uint64_t kStatmountBasic = 0x02, kStatmountRoot = 0x08, kStatmountPoint = 0x10, kStatmountOptions = 0x80;

// Whether mounts are read by statmount: the kernel gives a unique mount id
// in statx and answers statmount. Asked once a process.
bool statmountUsable() {
  static const bool usable = [] {
    if (kStatmountCall < 0) return false;
    struct statx stx {};
    if (::statx(AT_FDCWD, "/", 0, kStatxUniqueMountId, &stx) != 0 || (stx.stx_mask & kStatxUniqueMountId) == 0) {
      return false;
    }
    MountIdRequest request{sizeof request, 0, stx.stx_mnt_id, kStatmountBasic};
    alignas(8) char buffer[sizeof(StatmountHead) + 64];
    return ::syscall(kStatmountCall, &request, buffer, sizeof buffer, 0) == 0;
  }();
  return usable;
}

bool byStatmount() { return !tableOnlyForTests.load(std::memory_order_relaxed) && statmountUsable(); }

// A file on an overlay as the system shows it, by which its judgement is
// kept: while all of this is as it was, the layer that holds it is too.
struct JudgedKey {
  uint64_t mountNamespace = 0;  // where mount ids are the table's; 0 where they are unique
  int64_t mountId = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  FileTime modified;
  FileTime changed;
  std::optional<FileTime> born;
  std::string path;
  auto operator<=>(const JudgedKey&) const = default;
};

// What the system's lookups have read this run: the mount table of each
// mount namespace, and each mount; and how each file judged was judged.
struct Known {
  std::mutex lock;
  std::map<uint64_t, std::string> tables;
  std::map<std::pair<uint64_t, int64_t>, std::optional<MountSeen>> mounts;
  std::map<JudgedKey, StalePages> judged;
};
Known& known() {
  static Known k;
  return k;
}

// The mount namespace of this thread (a thread may have one of its own),
// or 0 where it cannot be told.
uint64_t mountNamespace() {
  struct stat ns {};
  return ::stat("/proc/thread-self/ns/mnt", &ns) == 0 ? static_cast<uint64_t>(ns.st_ino) : 0;
}

// The mount table this thread sees (thread-self is there from Linux 3.17
// on), read once for each mount namespace, and again when `again` (a mount
// made since the last read).
std::optional<std::string> mountTable(uint64_t ns, bool again) {
  Known& k = known();
  if (ns != 0 && !again) {
    const std::lock_guard<std::mutex> hold(k.lock);
    if (const auto it = k.tables.find(ns); it != k.tables.end()) return it->second;
  }
  std::ifstream in("/proc/thread-self/mountinfo", std::ios::binary);
  if (!in) in.open("/proc/self/mountinfo", std::ios::binary);
  if (!in) return std::nullopt;
  mountTableReads.fetch_add(1, std::memory_order_relaxed);
  std::ostringstream text;
  text << in.rdbuf();
  if (ns == 0) return text.str();
  const std::lock_guard<std::mutex> hold(k.lock);
  return k.tables[ns] = text.str();
}

// A mount's line in the table read before, or where it has none (a mount
// made since), in the table read again.
std::optional<MountSeen> mountFromSystemTable(uint64_t ns, int64_t mountId) {
  for (const bool again : {false, true}) {
    const std::optional<std::string> table = mountTable(ns, again);
    if (!table) return std::nullopt;
    if (std::optional<MountSeen> mount = mountFromTable(*table, mountId)) return mount;
    if (ns == 0) break;
  }
  return std::nullopt;
}

// The mount of that unique id, by statmount; from the mount table where the
// kernel gives no options there.
std::optional<MountSeen> mountFromStatmount(int64_t mountId) {
  std::vector<uint64_t> buffer(1024);
  for (;;) {
    MountIdRequest request{sizeof request, 0, static_cast<uint64_t>(mountId),
                           kStatmountBasic | kStatmountRoot | kStatmountPoint | kStatmountOptions};
    const std::size_t bytes = buffer.size() * sizeof(uint64_t);
    if (::syscall(kStatmountCall, &request, buffer.data(), bytes, 0) == 0) break;
    if (errno != EOVERFLOW || bytes >= (1u << 24)) return std::nullopt;
    buffer.resize(buffer.size() * 4);
  }
  StatmountHead head;
  std::memcpy(&head, buffer.data(), sizeof head);
  const char* strings = reinterpret_cast<const char*>(buffer.data()) + sizeof head;
  if ((head.mask & kStatmountOptions) == 0) {
    // A kernel before Linux 6.11, or a mount with no options of its own (no
    // overlay): the table's line of the same mount.
    if ((head.mask & kStatmountBasic) == 0) return std::nullopt;
    return mountFromSystemTable(mountNamespace(), head.oldMountId);
  }
  if ((head.mask & kStatmountRoot) == 0 || (head.mask & kStatmountPoint) == 0) return std::nullopt;
  return MountSeen{strings + head.mountOptions, strings + head.mountPoint, strings + head.mountRoot};
}

// Each mount is read once a run; a loop or a fan of mounts costs each once.
// A mount's options never change, nor its root; where it was moved since,
// the file is not found at its place and is judged as in no layer. The ids
// of the mount table are those of mounts that are there now, and may be
// given again to another mount later: they are kept for each namespace.
std::optional<MountSeen> systemMount(int64_t mountId) {
  Known& k = known();
  const bool unique = byStatmount();
  const std::pair<uint64_t, int64_t> key{unique ? 0 : mountNamespace(), mountId};
  {
    const std::lock_guard<std::mutex> hold(k.lock);
    if (const auto it = k.mounts.find(key); it != k.mounts.end()) return it->second;
  }
  std::optional<MountSeen> mount = unique ? mountFromStatmount(mountId) : mountFromSystemTable(key.first, mountId);
  const std::lock_guard<std::mutex> hold(k.lock);
  return k.mounts[key] = std::move(mount);
}

FileTime timeOf(const statx_timestamp& t) { return FileTime{static_cast<int64_t>(t.tv_sec), static_cast<int32_t>(t.tv_nsec)}; }

// The id of the mount the descriptor's file lies in, from its fdinfo.
bool mountIdFromFdinfo(int fd, int64_t& mountId) {
  std::ifstream in("/proc/self/fdinfo/" + std::to_string(fd));
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("mnt_id:")) continue;
    std::istringstream value(line.substr(7));
    return static_cast<bool>(value >> mountId);
  }
  return false;
}

int lookAtPath(const std::string& path, PathSeen& seen) {
  const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = seeOpenFile(fd, seen);
  ::close(fd);
  return err;
}

}  // namespace

OverlayLayers overlayLayers(std::string_view options) {
  OverlayLayers layers;
  std::vector<std::string> added;
  std::size_t at = 0;
  while (at <= options.size()) {
    const std::size_t end = std::min(options.find(',', at), options.size());
    const std::string_view option = options.substr(at, end - at);
    const std::size_t equals = option.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view name = option.substr(0, equals);
      const std::string value = unescapeMountinfo(option.substr(equals + 1));
      if (name == "lowerdir") {
        splitLowerFolders(value, layers);
      } else if (name == "lowerdir+" && !value.empty()) {
        added.push_back(value);
      } else if (name == "datadir+" && !value.empty()) {
        layers.data.push_back(value);
      } else if (name == "upperdir") {
        layers.upper = value;
      } else if (name == "metacopy") {
        layers.metacopy = value == "on";
      }
    }
    at = end + 1;
  }
  layers.lower.insert(layers.lower.end(), added.begin(), added.end());
  return layers;
}

std::optional<MountSeen> mountFromTable(std::string_view mountinfo, int64_t mountId) {
  std::size_t at = 0;
  while (at < mountinfo.size()) {
    const std::size_t end = std::min(mountinfo.find('\n', at), mountinfo.size());
    const std::vector<std::string_view> fields = fieldsOf(mountinfo.substr(at, end - at));
    at = end + 1;
    int64_t id = -1;
    const auto [ptr, ec] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), id);
    if (ec != std::errc() || ptr != fields[0].data() + fields[0].size() || id != mountId) continue;
    // The id, the parent's, the device, the root, the point and the mount
    // options; optional fields up to a lone "-"; the type, the source and
    // the super options.
    for (std::size_t i = 6; i < fields.size(); ++i) {
      if (fields[i] == "-") {
        if (i + 3 >= fields.size()) return std::nullopt;
        return MountSeen{std::string(fields[i + 3]), unescapeMountinfo(fields[4]), unescapeMountinfo(fields[3])};
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

StalePages judgeOverlay(const PathSeen& file, const MountLookup& look, const SeeAgain& again) {
  std::vector<int64_t> mounts;
  return judge(file, look, again, mounts);
}

int seeOpenFile(int fd, PathSeen& seen) {
  const unsigned idMask = byStatmount() ? kStatxUniqueMountId : kStatxMountId;
  struct statx stx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME | idMask, &stx) != 0) {
    return errno;
  }
  int64_t mountId = static_cast<int64_t>(stx.stx_mnt_id);
  // A kernel before Linux 5.8 gives no mount id in statx (nor statmount):
  // the descriptor's fdinfo gives the mount table's.
  if ((stx.stx_mask & idMask) == 0 && !mountIdFromFdinfo(fd, mountId)) return ENOSYS;
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return errno;
  char name[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), name, sizeof name);
  if (n < 0) return errno;
  if (static_cast<std::size_t>(n) == sizeof name) return ENAMETOOLONG;
  // The magic numbers are 32 bits, which f_type may hold sign-extended.
  seen.type = static_cast<int64_t>(static_cast<uint32_t>(fs.f_type));
  seen.mountId = mountId;
  seen.inode = stx.stx_ino;
  seen.size = static_cast<int64_t>(stx.stx_size);
  seen.modified = timeOf(stx.stx_mtime);
  seen.changed = timeOf(stx.stx_ctime);
  seen.born.reset();
  if ((stx.stx_mask & STATX_BTIME) != 0) seen.born = timeOf(stx.stx_btime);
  seen.regular = S_ISREG(stx.stx_mode);
  seen.path.assign(name, static_cast<std::size_t>(n));
  return 0;
}

MountLookup systemMounts() { return {systemMount, lookAtPath}; }

StalePages judgeOverlayFile(int fd) {
  PathSeen file;
  if (seeOpenFile(fd, file) != 0) return StalePages::AfterAChange;
  Known& k = known();
  const JudgedKey key{.mountNamespace = byStatmount() ? 0 : mountNamespace(),
                      .mountId = file.mountId,
                      .inode = file.inode,
                      .size = file.size,
                      .modified = file.modified,
                      .changed = file.changed,
                      .born = file.born,
                      .path = file.path};
  {
    const std::lock_guard<std::mutex> hold(k.lock);
    if (const auto it = k.judged.find(key); it != k.judged.end()) return it->second;
  }
  // The open file is looked at again where it may have been written while
  // its layers were looked at.
  const SeeAgain again = [fd](PathSeen& seen) { return seeOpenFile(fd, seen); };
  const StalePages pages =
      judgeOverlay(file, lookupForTests != nullptr ? *lookupForTests : systemMounts(), again);
  const std::lock_guard<std::mutex> hold(k.lock);
  k.judged[key] = pages;
  return pages;
}

void setMountLookupForTests(const MountLookup* look) {
  lookupForTests = look;
  Known& k = known();
  const std::lock_guard<std::mutex> hold(k.lock);
  k.judged.clear();
}
void setMountTableOnlyForTests(bool tableOnly) {
  tableOnlyForTests.store(tableOnly, std::memory_order_relaxed);
  Known& k = known();
  const std::lock_guard<std::mutex> hold(k.lock);
  k.tables.clear();
  k.mounts.clear();
  k.judged.clear();
}
int64_t mountTableReadsForTests() { return mountTableReads.load(std::memory_order_relaxed); }

}  // namespace platform
