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

namespace {

// Bytes read where a walk passed over a long record: its trailing length and
// the head of the record after it.
constexpr std::size_t kHeadRead = 1024;
// A walk that goes on less than this beyond the window reads the next
// window-full; a longer jump reads kHeadRead bytes.
constexpr int64_t kNearBytes = 4096;

// The step that a time's nanoseconds show at least: the largest power of
// ten (up to a tenth of a second) that divides them. A file system that
// keeps its times in steps of a power of ten (whole nanoseconds on the
// local file systems, or coarser) gives fractions of whole steps; one
// keeping nanoseconds rarely gives a fraction of many trailing zeros, and
// then only a longer window than it needs.
int64_t decimalStep(int32_t nanoseconds) {
  int64_t step = 1;
  while (step < 100'000'000 && nanoseconds % (step * 10) == 0) step *= 10;
  return step;
}

}  // namespace

bool isRacy(const platform::FileStamp& stamp, const platform::FileTime& takenAt, bool shortWindow) {
  // How far the change time lies ahead of the clock, held within int64_t.
  const int64_t ahead = platform::nanosecondsBetween(takenAt, stamp.changed);
  if (shortWindow && stamp.changed.nanoseconds != 0) {
    // A change after the reading gets the clock's time, no earlier than the
    // reading, rounded down to the file system's step: a time later than
    // the file's last change unless that change lies within a step of the
    // reading, or after it.
    return ahead > -decimalStep(stamp.changed.nanoseconds);
  }
  return ahead >= -(kFileTimeStep + kFileClockLag);
}

int32_t lengthWord(const char* in) {
  const auto b = [in](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(in[i])); };
  return static_cast<int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
}

int FileKnowledge::takeStamp(bool ownContents, bool watch) {
  pages_.reset();
  // The watch is set before anything of the file is read or relied on, so
  // that a write ending after that is told, also one that began before.
  // It comes before the stamp too, since whether it could be had decides
  // which clock the stamp is read against. Whatever the file system: on a
  // share or through FUSE, writes made through this computer's kernel are
  // told as well.
  if (watch) watch_.set(file_);
  changedSinceOpen_ = false;
  platform::FileTime takenAt;
  if (const int err = file_.stamp(seen_, takenAt, clock()); err != 0) return err;
  racy_ = !ownContents && isRacy(seen_, takenAt, shortWindow());
  // Waited out only if the file is read: a file opened to be written to (a
  // log) never waits.
  settleFirst_ = racy_;
  return 0;
}

int FileKnowledge::beforeReading() {
  if (!settleFirst_) return 0;
  settleFirst_ = false;
  if (wroteSinceSeen_) return 0;
  platform::FileStamp now;
  platform::FileTime takenAt;
  if (const int err = file_.stamp(now, takenAt, clock()); err != 0) return err;
  // Changed since the open: the next check finds it, as any change.
  if (now != seen_) return 0;
  racy_ = isRacy(now, takenAt, shortWindow());
  return settle(takenAt);
}

int FileKnowledge::settle(platform::FileTime takenAt) {
  // Only a change time given by this kernel's clock, in a step finer than a
  // second, is known to be passed by that clock within a short wait.
  if (!shortWindow() || seen_.changed.nanoseconds == 0) return 0;
  const int64_t tick = platform::fileTimeTick();
  const int64_t step = decimalStep(seen_.changed.nanoseconds);
  int64_t waited = 0;
  while (racy_) {
    // How far the change time lies ahead of the clock: more than -step (the
    // stamp is racy), held within int64_t however far the two are apart.
    const int64_t ahead = platform::nanosecondsBetween(takenAt, seen_.changed);
    // A change time more than a tick ahead (a clock set back) stays racy,
    // as does one whose clock does not move within the longest wait (a
    // stalled tick).
    if (ahead > tick) return 0;
    // The clock must move a step past the change time; it moves at ticks, so
    // a tick after the moment it must reach, it reads no earlier than that.
    const int64_t pause = ahead + step + tick;
    if (pause > kLongestWait - waited) return 0;
    platform::waitFileClock(pause);
    waited += pause;
    platform::FileStamp again;
    if (const int err = file_.stamp(again, takenAt, clock()); err != 0) return err;
    // Changed during the wait: it stays racy, and the next check finds the change.
    if (again != seen_) return 0;
    racy_ = isRacy(again, takenAt, shortWindow());
  }
  return 0;
}

int FileKnowledge::checkUnchanged(bool bytesPending, int64_t pos, bool records, bool& changed, int64_t& size) {
  changed = false;
  if (const int err = beforeReading(); err != 0) return err;
  // A watch the kernel ended leaves the file's times alone to tell its
  // changes, by the 3 s rule. Asked before the stamp is taken, since a write
  // told is a change found: the stamp is then read against the real-time
  // clock, by which the 3 s rule judges it.
  const bool written = watch_.writtenSinceAsked();
  if (written) changedSinceOpen_ = true;
  platform::FileStamp now;
  platform::FileTime takenAt;
  if (const int err = file_.stamp(now, takenAt, clock()); err != 0) return err;
  if (now == seen_ && !written) {
    if (!racy_) return 0;
    // The file may have been rewritten within the window of its last
    // change: what is kept is read again.
    dropWindow();
    // Where another computer may have changed the file, the reads that
    // confirm what is kept must come from the file system.
    if (pages() == platform::StalePages::Anytime) dropCachedPages();
    bool confirmed = pos == 0;
    if (records) {
      if (const int err = confirmRecords(pos, now.size, confirmed); err != 0) return err;
    }
    if (!confirmed) {
      forgetRecords();
      changed = true;
      changedSinceOpen_ = true;
      // Those reads came through the cache: on an overlay where the layer
      // that holds the file cannot be told, what that layer changed may be
      // cached only in part.
      if (pages() == platform::StalePages::AfterAChange) dropCachedPages();
    }
    racy_ = isRacy(now, takenAt, shortWindow());
    return 0;
  }
  seen_ = now;
  if (wroteSinceSeen_ && !written) {
    // Bytes still buffered change the file again when they go out. A racy
    // stamp stays racy: what was read before the writes is still unconfirmed.
    wroteSinceSeen_ = bytesPending;
    return 0;
  }
  // Changed by another writer, or a write to it ended since the last check
  // (which the stamp, given when the write began, need not show): nothing is
  // kept of it. Whether told or not, another write may still be landing
  // behind the change (one the watch is not told of, or one that began
  // before the told one ended), and a report does not say which change it
  // made: from now on the file's stamps are judged by the 3 s rule and
  // never waited for. A stamp read against the clock of changes (the short
  // window held until now) reads no later than the real-time clock, so the
  // rule holds against it.
  changedSinceOpen_ = true;
  forgetRecords();
  dropWindow();
  if (pages() != platform::StalePages::Never) dropCachedPages();
  changed = true;
  racy_ = isRacy(now, takenAt, shortWindow());
  size = now.size;
  return 0;
}

platform::StalePages FileKnowledge::pages() const {
  if (!pages_) {
    platform::StalePages judged = platform::StalePages::Anytime;
    if (file_.stalePages(judged) != 0) judged = platform::StalePages::Anytime;
    pages_ = judged;
  }
  return *pages_;
}

void FileKnowledge::dropCachedPages() {
  // Only advice: where the system does not take it, the reads are what they
  // would have been without it.
  (void)file_.dropCachedPages();
}

int FileKnowledge::confirmRecords(int64_t pos, int64_t fileSize, bool& confirmed) {
  confirmed = false;
  const int64_t until = std::max(pos, known_.empty() ? 0 : known_.back().end());
  bool metPos = pos == 0;
  std::size_t next = 0;  // the next known record to meet
  int64_t at = 0;
  while (at < until) {
    if (next < known_.size() && known_[next].start < at) return 0;  // passed over a known record's start
    const KnownRecord* kept = next < known_.size() && known_[next].start == at ? &known_[next] : nullptr;
    if (fileSize - at < 8) return 0;
    const std::size_t head = 4 + (kept != nullptr ? kept->firstBytes : 0);
    if (const int err = bring(at, head); err != 0) return err == kIostatCorruptRecord ? 0 : err;
    const char* word = windowBytes() + (at - windowStart_);
    const int32_t length = lengthWord(word);
    if (length < 0 || length > fileSize - at - 8) return 0;
    if (kept != nullptr) {
      if (kept->length != length || std::memcmp(kept->first.data(), word + 4, kept->firstBytes) != 0) return 0;
      ++next;
    }
    const int64_t trail = at + 4 + length;
    if (const int err = bring(trail, 4); err != 0) return err == kIostatCorruptRecord ? 0 : err;
    if (lengthWord(windowBytes() + (trail - windowStart_)) != length) return 0;
    at = trail + 4;
    if (at == pos) metPos = true;
  }
  confirmed = metPos && next == known_.size();
  return 0;
}

int FileKnowledge::bring(int64_t at, std::size_t n) {
  const bool near = at >= windowStart_ && at - windowEnd() < kNearBytes;
  return loadWindow(at, n, false, near ? kReadWindowSize : kHeadRead);
}

std::vector<KnownRecord>::iterator FileKnowledge::firstFrom(int64_t pos) {
  return std::lower_bound(known_.begin(), known_.end(), pos,
                          [](const KnownRecord& r, int64_t a) { return r.start < a; });
}

const KnownRecord* FileKnowledge::findRecord(int64_t pos) {
  const auto it = firstFrom(pos);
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
  known_.erase(firstFrom(at), known_.end());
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

int FileKnowledge::loadWindow(int64_t at, std::size_t n, bool backward, std::size_t readSize) {
  if (windowHoldsRange(at, n)) return 0;
  int64_t start = at;
  if (backward) start = std::max<int64_t>(0, at + static_cast<int64_t>(n) - static_cast<int64_t>(readSize));
  std::size_t got = 0;
  if (const int err = fillWindow(start, readSize, got); err != 0) return err;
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
