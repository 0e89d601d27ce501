#include "subs/run/fileknowledge.h"

#include <algorithm>
#include <cstring>

#include "subs/run/units.h"

namespace vm {

void keepFirstBytes(std::array<char, 4>& first, uint8_t& have, const void* data, std::size_t n) {
  const std::size_t k = std::min<std::size_t>(n, first.size() - have);
  if (k == 0) return;
  std::memcpy(first.data() + have, data, k);
  have = static_cast<uint8_t>(have + k);
}

int FileKnowledge::takeStamp() { return file_.stamp(seen_); }

int FileKnowledge::checkUnchanged(bool bytesPending, bool& changed, int64_t& size) {
  changed = false;
  platform::FileStamp now;
  if (const int err = file_.stamp(now); err != 0) return err;
  if (now == seen_) return 0;
  seen_ = now;
  if (wroteSinceSeen_) {
    // Bytes still buffered change the file again when they go out.
    wroteSinceSeen_ = bytesPending;
    return 0;
  }
  forgetRecords();
  dropWindow();
  size = now.size;
  changed = true;
  return 0;
}

const KnownRecord* FileKnowledge::findRecord(int64_t pos) {
  const auto it = std::lower_bound(known_.begin(), known_.end(), pos,
                                   [](const KnownRecord& r, int64_t a) { return r.start < a; });
  knownNext_ = static_cast<std::size_t>(it - known_.begin());
  knownFrom_ = pos;
  knownAhead_ = it != known_.end() ? it->start : kNoneAhead;
  return pos == knownAhead_ ? &known_[knownNext_] : nullptr;
}

bool FileKnowledge::mayRemember(int64_t start, int32_t length) {
  if (knownFull_ || (!known_.empty() && known_.back().start >= start)) return false;
  const int64_t end = start + 8 + static_cast<int64_t>(length);
  knownFull_ = known_.size() >= kKnownRecordsFree + static_cast<std::size_t>(end / kKnownRecordBytes);
  return !knownFull_;
}

// The walk's place among the known records moves past the new one: no known
// record starts after it.
void FileKnowledge::append(const KnownRecord& r) {
  known_.push_back(r);
  knownFrom_ = r.start + 1;
}

void FileKnowledge::forgetRecords() {
  known_.clear();
  knownFull_ = false;
  knownFrom_ = knownAhead_ = kNoneAhead;
}

void FileKnowledge::forgetFrom(int64_t at) {
  const auto it = std::lower_bound(known_.begin(), known_.end(), at,
                                   [](const KnownRecord& r, int64_t a) { return r.start < a; });
  known_.erase(it, known_.end());
  knownFull_ = false;
  knownFrom_ = knownAhead_ = kNoneAhead;
}

char* FileKnowledge::windowBuffer() {
  if (!window_) window_ = std::make_unique_for_overwrite<char[]>(kReadWindowSize);
  return window_.get();
}

int FileKnowledge::fillWindow(int64_t start, std::size_t n, std::size_t& got) {
  char* buffer = windowBuffer();
  got = 0;
  const int err = file_.readAt(start, buffer, n, got);
  windowFilled(start, err == 0 ? got : 0);
  return err;
}

int FileKnowledge::loadWindow(int64_t at, std::size_t n, bool backward) {
  if (windowHoldsRange(at, n)) return 0;
  int64_t start = at;
  if (backward) start = std::max<int64_t>(0, at + static_cast<int64_t>(n) - static_cast<int64_t>(kReadWindowSize));
  std::size_t got = 0;
  if (const int err = fillWindow(start, kReadWindowSize, got); err != 0) return err;
  return windowHoldsRange(at, n) ? 0 : kIostatCorruptRecord;  // the file is shorter than it was
}

int FileKnowledge::readAt(int64_t at, void* dst, std::size_t n, bool backward) {
  char* out = static_cast<char*>(dst);
  if (n == 0) return 0;
  if (windowHolds(at)) {
    const auto k = std::min<std::size_t>(n, static_cast<std::size_t>(windowEnd() - at));
    std::memcpy(out, windowBytes() + (at - windowStart_), k);
    out += k;
    n -= k;
    at += static_cast<int64_t>(k);
    if (n == 0) return 0;
  }
  if (n >= kReadWindowSize) {
    std::size_t got = 0;
    if (const int err = file_.readAt(at, out, n, got); err != 0) return err;
    return got == n ? 0 : kIostatCorruptRecord;
  }
  if (const int err = loadWindow(at, n, backward); err != 0) return err;
  std::memcpy(out, windowBytes() + (at - windowStart_), n);
  return 0;
}

}  // namespace vm
