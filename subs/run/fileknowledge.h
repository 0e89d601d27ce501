// What a unit keeps of its file between reads, so that walks over the same
// records do not read the file again:
//
//   known records  where records of the file start, with their lengths and
//                  first bytes (up to four), in file order;
//   read window    a run of the file's bytes, refilled with one read;
//   stamp          the file as the unit last found it (size, times of
//                  modification and change, identity).
//
// The first two are trusted only while the file matches the stamp: a header
// search and a rewind compare the file with it first (checkUnchanged), and a
// file another job changed has both forgotten.
//
// A file system keeps times in steps (whole seconds on ext4 with small
// inodes, two seconds on FAT), and the clock that stamps changes of files
// moves in steps too (the kernel's tick, a file server's timer): a rewrite
// that keeps the size and falls in the step of the file's last change leaves
// the stamp as it was. So a stamp taken while the file's last status change
// may still be the time a change gets is "racy": it proves nothing, and the
// next check reads the file's records again to confirm what is kept,
// whatever the stamp says. A stamp taken once the change is older is trusted
// as it is, with no more than the one status call.
//
// A file's change time tells when a write began, never when it ended: one
// large write keeps landing its bytes after its time was given, so a stamp
// that looks settled may belong to a file still changing under a command
// that reads it. An input (a file opened to be read only) therefore has a
// watch set on it (platform::FileWatch) before anything of it is read or
// relied on, whatever its file system: at each check, a write that ended
// since the last check counts as a change, whatever the stamp says. That
// only adds changes; a rewrite that keeps every time as it was is found
// too. A file without a watch (none could be had, the kernel ended it, or
// the file is the program's own: NEW, a log) is judged by its times alone,
// by the 3 s rule below, which holds for any write shorter than its window.
//
// Not every write is told (the kernel's asynchronous I/O, a shared memory
// mapping, a file server's own), and a report tells only that some write
// ended, never which change it made: a told write and an untold one still
// landing beside it leave the same trace. So once a check finds the file
// changed (its stamp, its watch or its records say so), its stamps are
// judged by the 3 s rule for as long as it stays open, whatever the watch
// tells: it is read again at each search until 3 s after its change time.
// The short window serves the stamp taken at the open, which is what it is
// for: a file written just before the run.
//
// On a file system whose times this kernel does not give (a share, FUSE),
// the file can be changed on another computer, or on the far side of FUSE,
// and this kernel may go on serving its cached pages of the version read
// before, also once the change shows in the file's times. There the cached
// pages are dropped (platform::File::dropCachedPages, which opens the file
// again for those some process holds mapped) before the file is read again
// after a change is found, and before the confirming reads of the 3 s rule,
// so that what finds or confirms a change comes from the file system. A
// file on an overlay is judged by the layer that holds it and by the upper
// layer (platform::File::stalePages): as a share or FUSE where one of them
// is, as a local file system where both are local. Where the layer that
// holds it cannot be told (its path no longer names the folder the overlay
// keeps, or cannot be looked at, or a local file found there has no birth
// time to tell it from a FUSE file's source), its times are taken for this
// kernel's, and its cached pages are dropped once a change is found, but
// not before the confirming reads, which on an overlay over a local disk
// would send every walk within the window to the disk. The local file
// systems keep their cache: every change of their files passes through it.
//
// The status-change time is the one judged: every change of a file moves it
// to the clock's time, and no tool can set it, while the modification time
// can be set to anything (a copy that keeps it, an archive made in a time
// zone ahead, `touch -d`). How long it stays racy depends on whose clock
// gives it and on what the watch told (isRacy):
//
//   short window    on a local file system, or an overlay whose file is
//                   not held on a share or FUSE
//                   (platform::File::stalePages), for a watched file not
//                   found changed since its open (the stamps taken until
//                   then), a change gets the time of the kernel's clock
//                   of changes (FileClock::Changes),
//                   no earlier than any reading of it before the change. A
//                   stamp is racy while its change time, with a fraction of
//                   a second, lies within a step of the file system's times
//                   of the clock read just before it, or after it. A file
//                   written just before the run is then racy for a tick at
//                   most: that is waited out (settle) where nothing of the
//                   file is relied on yet, at its first read, for at most
//                   kLongestWait, rather than walking the file at every
//                   search.
//   3 s rule        a network share, FUSE, a type not known, an overlay
//                   with a layer of those, a file without a watch, a file
//                   found changed since its open, and any time in whole
//                   seconds: the clock is a file server's, a daemon's or a
//                   coarse one, which this program cannot read, or which
//                   write made a change, and whether it ended, is not
//                   known. A stamp is racy for kFileTimeStep and
//                   kFileClockLag after its change time, by the real-time
//                   clock, and never waited for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/file.h"
#include "platform/filewatch.h"

namespace vm {

// Bytes of a unit's read window (a run of the file's bytes refilled with one
// read) and of its write buffer. Transfers at least this large go straight
// between the caller's memory and the file.
inline constexpr std::size_t kReadWindowSize = 64 * 1024;

// A unit keeps where the records of its file start (with their lengths and
// first bytes), so that later walks pass over them without reading the file;
// it keeps at most kKnownRecordsFree records and one more for every
// kKnownRecordBytes bytes of the file up to the end of the record.
inline constexpr std::size_t kKnownRecordsFree = 4096;
inline constexpr int64_t kKnownRecordBytes = 1024;

// For file times in whole seconds, or given by a clock this program cannot
// read: the coarsest step a stamp is safe for, and how far that clock may
// lag our own (a file server's), in nanoseconds.
inline constexpr int64_t kFileTimeStep = 2'000'000'000;
inline constexpr int64_t kFileClockLag = 1'000'000'000;
// The longest that a racy stamp is waited out, in all, rather than confirmed
// by reading.
inline constexpr int64_t kLongestWait = 50'000'000;

// Whether a stamp, taken just after the clock read `takenAt`, cannot tell a
// later change of the file. `shortWindow`: this kernel's clock gives the
// file's times, its watch tells every write to it that ends, the file was
// not found changed since its open, and `takenAt` is a reading of that
// clock (FileClock::Changes); else `takenAt` is the real-time clock
// (FileClock::Wall), or the clock of changes, which reads no later.
bool isRacy(const platform::FileStamp& stamp, const platform::FileTime& takenAt, bool shortWindow);

// A record's length word: 4-byte little-endian, signed.
int32_t lengthWord(const char* in);

// Adds the first of the n bytes to `first` until it holds four; `have`
// counts those it holds.
void keepFirstBytes(std::array<char, 4>& first, uint8_t& have, const void* data, std::size_t n);

// A record of a file whose framing was found sound (or which the unit wrote):
// where it starts, its length and its first bytes.
struct KnownRecord {
  int64_t start;
  int32_t length;
  uint8_t firstBytes;  // how many of `first` hold the record's first bytes
  std::array<char, 4> first;

  // Where the record after it starts.
  int64_t end() const { return start + 8 + static_cast<int64_t>(length); }
};

// What one unit keeps of the file open on it. The file must outlive it.
class FileKnowledge {
 public:
  explicit FileKnowledge(const platform::File& file) : file_(file) {}
  FileKnowledge(const FileKnowledge&) = delete;
  FileKnowledge& operator=(const FileKnowledge&) = delete;

  // ---- The stamp.

  // Takes the file's stamp as the unit first finds it (at the open).
  // `ownContents`: the unit made the file's last change itself (created or
  // emptied it), so the stamp is not racy whatever its times. `watch`: the
  // file is an input, opened to be read only, and is watched for writes. A
  // racy stamp with a short window is waited out before the file is first
  // read (beforeReading).
  int takeStamp(bool ownContents, bool watch);
  // To be called before every read of the file (and made by a check): the
  // first read after the open finds whether the stamp is still racy, and
  // waits out a short window (settle), so that nothing read is taken within
  // it. A file only written (a log) never waits.
  int beforeReading();
  // The unit is about to write to the file: its own writes change the file's
  // size and times without making what it keeps of the file wrong.
  void noteOwnWrite() { wroteSinceSeen_ = true; }
  // Compares the file with the stamp, and asks the file's watch whether a
  // write to it ended since the last check. A file changed only by the
  // unit's own writes has its stamp taken again (`bytesPending`: some of
  // those writes are still buffered and change the file again when they go
  // out). A file changed otherwise (another job rewrote it in place, larger,
  // smaller or of the same size), or told written by its watch, has its
  // known records and its read window forgotten, `size` receives its size
  // and `changed` is set: the records are then found by reading the file
  // again (where the system's cached pages of the file may be stale, after
  // they are dropped). From then on its stamps are judged by the 3 s rule
  // and never waited for: a write still
  // landing may lie behind any change found, told or not. One status call
  // of the system, and one read of the watch's reports; made at the start
  // of a search or a rewind, never for each record.
  //
  // A file that matches a racy stamp has its window dropped and, in a file
  // of records (`records`), its records read from the start up to the
  // position `pos` or the end of the last known record, whichever is
  // further, each compared with what is kept (confirmRecords), read from
  // the file system as after a change (from the cache on an overlay whose
  // layers cannot be looked at, whose pages are dropped only once these
  // reads find a change). What does not hold is forgotten and `changed`
  // set, as for a changed file; `changed` is also set when `pos`
  // is not found to begin a record (or, in a file of lines, is not its
  // start). The unit's own writes never make a stamp racy: the unit knows
  // what it wrote, and another job writing the same file beside it is a
  // change no stamp tells apart from the unit's own. Buffered bytes must be
  // in the file before a racy stamp is checked.
  int checkUnchanged(bool bytesPending, int64_t pos, bool records, bool& changed, int64_t& size);
  // Whether the next check reads the file again (the stamp is racy).
  bool racy() const { return racy_; }

  // ---- Known records.
  //
  // Records of the file whose framing an earlier pass found sound, or which
  // were written here, in file order. A run walks its files several times
  // (the header list of OLD, the search for the creation information, the
  // search for each array, the duplicate check of NEW at its close); a record
  // that is passed over again, or of which only its first bytes are wanted,
  // is taken from here without reading the file. Records from where a write
  // cuts the file are forgotten, and all of them when the file is found to
  // have changed otherwise.
  //
  // The list is kept small beside the file: past its first kKnownRecordsFree
  // records it holds at most one record for every kKnownRecordBytes bytes of
  // the file up to the end of the record, and it stops growing at the first
  // record that finds no room (until it is forgotten). Files of arrays
  // written by our writers (value records of up to 32 KB, each beside a
  // range record) have all their records here; in a file of many tiny
  // records the list stops early, and walks read the records beyond it from
  // the file, as they read any record not held here.

  // The known record that starts at `pos`, or null.
  const KnownRecord* recordAt(int64_t pos) {
    if (pos >= knownFrom_ && pos < knownAhead_) return nullptr;
    if (pos == knownAhead_ && pos >= knownFrom_) return &known_[knownNext_];
    return findRecord(pos);
  }
  // A walk moves past the known record that recordAt gave; returns where the
  // record after it starts.
  int64_t pass(const KnownRecord& r) {
    const int64_t next = r.end();
    ++knownNext_;
    knownFrom_ = next;
    knownAhead_ = knownNext_ < known_.size() ? known_[knownNext_].start : kNoneAhead;
    return next;
  }
  // Whether a record of `length` bytes at `start` is to be remembered: it
  // lies beyond every record remembered so far and the list has room for
  // it. The first record without room ends the list's growth.
  bool mayRemember(int64_t start, int32_t length);
  // Remembers the record when it may (mayRemember).
  void remember(const KnownRecord& r) {
    if (mayRemember(r.start, r.length)) append(r);
  }
  // Adds a record beyond every known one, once mayRemember allowed it.
  void append(const KnownRecord& r);
  // Forgets every known record.
  void forgetRecords();
  // Forgets the records from `at` on (the file is cut there).
  void forgetFrom(int64_t at);
  std::size_t recordCount() const { return known_.size(); }

  // ---- The read window: the file's bytes [windowStart, windowEnd), in a
  // buffer of kReadWindowSize bytes obtained at the first read.

  const char* windowBytes() const { return window_.get(); }
  int64_t windowStart() const { return windowStart_; }
  int64_t windowEnd() const { return windowStart_ + static_cast<int64_t>(windowLength_); }
  bool windowHolds(int64_t at) const { return at >= windowStart_ && at < windowEnd(); }
  bool windowHoldsRange(int64_t at, std::size_t n) const {
    return at >= windowStart_ && at + static_cast<int64_t>(n) <= windowEnd();
  }
  void dropWindow() { windowLength_ = 0; }
  // Reads up to n bytes (at most kReadWindowSize) at `start` into the window.
  int fillWindow(int64_t start, std::size_t n, std::size_t& got);
  // Makes the window hold the n bytes at `at` (n at most `readSize`, all
  // before the end of the file) with one read of `readSize` bytes (at most the
  // window's size): starting at them, or ending with them when reading
  // backwards. A window that holds only some of them is refilled.
  int loadWindow(int64_t at, std::size_t n, bool backward, std::size_t readSize = kReadWindowSize);
  // Reads n bytes at `at`, all of which lie before the end of the file. Large
  // reads go straight into dst with one read after what the window holds.
  int readAt(int64_t at, void* dst, std::size_t n, bool backward = false);
  // The window's buffer, for a read that fills it together with other
  // places; windowFilled then says which bytes of the file it holds.
  char* windowBuffer();
  void windowFilled(int64_t start, std::size_t length) {
    windowStart_ = start;
    windowLength_ = length;
  }

 private:
  static constexpr int64_t kNoneAhead = std::numeric_limits<int64_t>::max();
  // The known record at `pos`, found by a search of the known records.
  const KnownRecord* findRecord(int64_t pos);
  // The first known record that starts at or after `pos`.
  std::vector<KnownRecord>::iterator firstFrom(int64_t pos);
  // Reads the records of the file (of `fileSize` bytes) from its start up to
  // `pos` or the end of the last known record, whichever is further, checking
  // the framing of each: `confirmed` tells whether every known record was met
  // as it is kept and `pos` begins a record (or is the end of the last one).
  // Leaves the window holding the bytes read last.
  int confirmRecords(int64_t pos, int64_t fileSize, bool& confirmed);
  // Where nothing of the file is relied on yet (its first read): a racy
  // stamp of this kernel's clock, taken at `takenAt`, whose change time is
  // at most a tick ahead of the clock, is waited out until the clock passes
  // it, for at most kLongestWait in all, the stamp taken again after each
  // wait; it is trusted once the clock has passed and the file is still as
  // it was.
  int settle(platform::FileTime takenAt);
  // Whether the file's stamp is judged by the short window: this kernel's
  // clock gives its times, its watch tells every write to it that ends, and
  // no change of it was found since the open.
  // Asked of a watched file only: where the short window cannot serve,
  // where the file's pages go stale is not asked either.
  bool shortWindow() const { return watch_.active() && !changedSinceOpen_ && stampedLocally(); }
  // This kernel's clock gives the file's times: every file system but a
  // share, FUSE, a type not known, or an overlay whose layer that holds the
  // file, or whose upper layer, is one of those.
  bool stampedLocally() const { return pages() != platform::StalePages::Anytime; }
  // Where the system's cached pages of the file may go stale (pages_),
  // judged the first time it is asked: only an input's stamp, a found
  // change or a racy stamp ask, so a file only written (NEW, a log) is
  // never judged, which on an overlay would look at its layers for
  // nothing. A file system whose type cannot be told is taken for one whose
  // clock is not known.
  platform::StalePages pages() const;
  // The clock the file's stamps are read against.
  platform::FileClock clock() const {
    return shortWindow() ? platform::FileClock::Changes : platform::FileClock::Wall;
  }
  // Drops the system's cached pages of the file, so that the next reads
  // come from the file system: another computer, or the far side of FUSE,
  // may have changed it (pages() says where and when).
  void dropCachedPages();
  // Makes the window hold the n bytes at `at` for confirmRecords: the next
  // window-full when the walk goes on through short records, a short read
  // where it passed over a long one.
  int bring(int64_t at, std::size_t n);

  const platform::File& file_;

  platform::FileStamp seen_;
  // Where the system's cached pages of the file may go stale: never on a
  // local file system, whose every change passes through them; at any read
  // after a change made elsewhere on a share, through FUSE, or on an
  // overlay whose layer that holds the file is such; once a change is found
  // on an overlay where that layer cannot be told. Nothing until judged.
  mutable std::optional<platform::StalePages> pages_;
  // Told of writes to the file as they end, when set (an input).
  platform::FileWatch watch_;
  // A check found the file changed since the open: which write made the
  // change, and whether another is still landing, is not known.
  bool changedSinceOpen_ = false;
  // The unit wrote to the file since `seen_` was taken.
  bool wroteSinceSeen_ = false;
  // `seen_` was taken within the window of the file's last change by
  // another writer: the file may have changed since without changing the
  // stamp.
  bool racy_ = false;
  // The stamp taken at the open is racy and nothing has been read since: the
  // first read may wait its window out.
  bool settleFirst_ = false;

  std::vector<KnownRecord> known_;
  bool knownFull_ = false;  // a record found no room: the list grows no more
  // Where a walk stands among the known records: known_[knownNext_], which
  // starts at knownAhead_ (kNoneAhead when there is none), is the first that
  // starts at or after knownFrom_, a position passed by the walk. A walk moves
  // forwards, so a record at a position between knownFrom_ and knownAhead_ is
  // not held (beyond the list, or in a gap of it) and costs two compares; a
  // move back (a rewind, a backspace) or past knownAhead_ searches again.
  std::size_t knownNext_ = 0;
  int64_t knownFrom_ = kNoneAhead;
  int64_t knownAhead_ = kNoneAhead;

  std::unique_ptr<char[]> window_;
  std::size_t windowLength_ = 0;
  int64_t windowStart_ = 0;
};

}  // namespace vm
