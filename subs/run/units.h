// The unit table: unit numbers mapped to open files.
//
// Units 0, 5 and 6 are standard error, standard input and standard output.
// Other units are connected to files by name, in one of three forms:
//
//   Formatted    sequential lines of text. A line read drops its line end and
//                one carriage return before it; a last line without a line end
//                is still a line. Each line written reaches the file at once.
//   Unformatted  sequential records, each framed as
//                  length (4-byte little-endian signed) | bytes | length again
//                and nothing else in the file. Records are written through a
//                buffer (or, once it would fill, together with it in one
//                gathered write from the callers' memory) and read in bulk: the
//                part of a record beyond the read window goes straight into the
//                caller's memory with one read, which also fetches the trailing
//                length and the records after it. Passing over a record reads
//                its lengths only.
//   Stream       bytes without framing (the record-layout converter).
//
// Sequential rules, as a run time of record files keeps them:
//  - A read at the end of the file returns kIostatEndOfFile (-1); a further read
//    without a rewind or backspace returns kIostatReadPastEnd.
//  - A write after reading or backspacing makes the record written the last one
//    of the file: whatever followed the position is cut off.
//  - Backspace moves back over one line or one record; at the start of the file
//    it does nothing; after the end of the file was met it only clears that state.
//
// A record length read from a file is checked against the bytes that remain
// before anything is allocated or read: a negative length, one that passes the
// end of the file or a trailing length that differs is kIostatCorruptRecord,
// and the file stays where it was. (A record read straight into the caller's
// memory has its trailing length checked with the same read: on
// kIostatCorruptRecord the caller's memory may hold bytes of the record.)
//
// One file, one unit: a file (same device and inode) connected to one unit is
// never opened on another; the open fails with kIostatFileInUse.
//
// Every operation returns an I/O status: 0 success, -1 end of file, a positive
// number for an error (an errno value, or one of the run-time codes below). A
// failed write is never lost: it is reported by the call that made it or, for
// buffered records, by the next call that pushes the buffer out (a later write,
// flush, rewind, backspace, read, or the close, which returns that error).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "subs/run/fileknowledge.h"

namespace vm {

inline constexpr int kStderrUnit = 0;
inline constexpr int kStdinUnit = 5;
inline constexpr int kStdoutUnit = 6;

// Run-time I/O status codes of our own, beside errno values.
inline constexpr int kIostatEndOfFile = -1;
inline constexpr int kIostatEndOfRecord = -2;
inline constexpr int kIostatWrongForm = 5001;       // formatted read of an unformatted file or back
inline constexpr int kIostatNotConnected = 5002;    // no file connected to the unit
inline constexpr int kIostatFileInUse = 5003;       // the file is already connected to another unit
inline constexpr int kIostatBadUnit = 5005;         // units 0, 5 and 6 cannot be connected to files
inline constexpr int kIostatReadPastEnd = 5008;     // read after the end of the file was met
inline constexpr int kIostatRecordTooShort = 5016;  // more data asked for than the record holds
inline constexpr int kIostatCorruptRecord = 5017;   // a record's framing does not hold together
inline constexpr int kIostatRecordTooLong = 5018;   // a record of 2^31 bytes or more cannot be framed

// Stream: a byte stream without record framing (the record-layout conversion reads and
// writes files byte by byte).
enum class UnitForm { Formatted, Unformatted, Stream };

// What an open of a file on a unit does with the name.
enum class UnitOpen {
  Old,        // existing file, read only
  OldUpdate,  // existing file, read and write
  New,        // file that must not exist yet; created
  Replace,    // created, or emptied when it exists
};

// A piece of a record to be written, and a place for a piece of a record read.
struct RecordPiece {
  const void* data;
  std::size_t size;
};
struct RecordSlot {
  void* data;
  std::size_t size;
};

// Where the standard streams' bytes go. Tests install their own.
class TerminalSink {
 public:
  virtual ~TerminalSink() = default;
  // Writes bytes to standard output (unit 6) or standard error (unit 0).
  virtual int write(int unit, std::string_view bytes) = 0;
  // Reads one line of standard input without its line end; -1 at the end.
  virtual int readLine(std::string& line) = 0;
};

class UnitConnection;

// Records gathered to be written with one call (UnitTable::writeRecords), so
// that many records go to the file together. Pieces shorter than
// kCopiedBelow bytes (lengths, fillers, counts, ranges) are copied into the
// batch as they are added; longer ones are written straight from the
// caller's memory, which must stay unchanged until the batch is written.
class RecordBatch {
 public:
  static constexpr std::size_t kCopiedBelow = 512;

  // A record is begun, given its pieces in order, and ended.
  void beginRecord();
  void add(const void* data, std::size_t n);
  // A piece copied whatever its size (bytes gathered from several places).
  void copy(const void* data, std::size_t n);
  void endRecord();

  std::size_t records() const { return records_; }
  // Bytes the records take in the file, and bytes copied into the batch.
  std::size_t bytes() const { return bytes_; }
  std::size_t copiedBytes() const { return own_.size(); }
  void clear();

 private:
  friend class UnitTable;
  // A piece of the caller's memory, or (data null) of own_ from offset.
  struct Piece {
    const char* data;
    std::size_t offset;
    std::size_t size;
  };
  void extendOwn(const void* data, std::size_t n);
  // Keeps the first bytes (up to four) of the open record.
  void keepFirst(const void* data, std::size_t n);

  // Each record of the batch: where it starts among the batch's bytes, its
  // length and its first bytes, for the unit's record of what it holds.
  struct Written {
    std::size_t offset;
    std::size_t length;
    uint8_t firstBytes;
    std::array<char, 4> first;
  };

  std::string own_;
  std::vector<Piece> pieces_;
  std::vector<Written> written_;
  std::size_t lengthAt_ = 0;     // where in own_ the open record's leading length lies
  std::size_t recordBytes_ = 0;  // bytes of the open record so far
  std::size_t bytes_ = 0;
  std::size_t records_ = 0;
  bool tooLong_ = false;  // a record of 2^31 bytes or more was added
};

class UnitTable {
 public:
  UnitTable();
  // Pushes out what is still buffered (errors can no longer be reported here).
  ~UnitTable();
  UnitTable(const UnitTable&) = delete;
  UnitTable& operator=(const UnitTable&) = delete;

  // Connects the file `path` to `unit` (not 0, 5 or 6), closing (keeping)
  // whatever the unit had. A file connected to another unit is refused
  // (kIostatFileInUse) before anything is done to it. `message` receives the
  // run time's words when the open fails.
  int open(int unit, std::string_view path, UnitOpen how, UnitForm form, std::string& message);
  // Disconnects the unit, deleting the file when `remove` is set. Closing with
  // keep pushes out the buffered records first; when that fails the unit stays
  // connected with its records still buffered (a retry may succeed) and the
  // error is returned. Only a regular file is deleted, and only while its name
  // still names it.
  int close(int unit, bool remove);
  // Disconnects the unit even when its buffered records cannot be written: they
  // are dropped (the caller has reported their failure). Returns the status of
  // the close itself.
  int discard(int unit, bool remove);
  bool isConnected(int unit) const;
  // Whether the unit's file was opened for writing (false when not connected).
  bool isWritable(int unit) const;
  // The name the unit's file was opened under; empty when not connected.
  std::string fileName(int unit) const;
  // The unit whose file has the same identity as `path`, or -1.
  int unitOfFile(std::string_view path) const;
  UnitForm form(int unit) const;
  // The byte offset where the next read or write happens; -1 when not connected.
  int64_t position(int unit) const;
  // How many records of its file the unit keeps (tests).
  std::size_t knownRecords(int unit) const;

  // One line of text. Standard output and error go through the terminal sink.
  int writeLine(int unit, std::string_view line);
  // One line without its line end (one carriage return before it is dropped).
  int readLine(int unit, std::string& line);
  // Makes everything written to standard output visible (before reading standard input).
  int flushStandardOutput();
  // Pushes the unit's buffered records out to its file.
  int flush(int unit);

  // Checks that the unit's file is as the unit last found it (size, times of
  // modification and change, identity): what the unit keeps of a file (where
  // its records start, their first bytes, the read window) is trusted only
  // then. When another job changed the file (rewrote it in place), that is
  // forgotten, the file's records are found by reading it again and
  // `changed` is set; the position stays where it was. The unit's own writes
  // do not count as a change. While the file's last change is too recent for
  // its times to tell a later one (FileKnowledge), the check reads the
  // file's records again instead, and sets `changed` when they are not as
  // kept or the position no longer begins one. A header search or array read
  // calls it once before its walk (rewind does too); a unit without a file
  // gives 0.
  int checkFile(int unit, bool& changed);
  // Positions the unit's file at its start, after checking it (checkFile).
  int rewind(int unit);
  // Moves back over the last record (line or unformatted record) read or written.
  int backspace(int unit);
  // Returns the unit to `offset`, a position (as position() gave it) where a
  // record read earlier begins, to read the records from there again; their
  // framing is checked again as they are read.
  int reposition(int unit, int64_t offset);

  // Unformatted records: a 4-byte little-endian length, the bytes, the length again.
  int writeRecord(int unit, const void* data, std::size_t n);
  // One record made of the pieces one after the other (no copy of large pieces).
  int writeRecordParts(int unit, std::span<const RecordPiece> pieces);
  // Writes the batch's records one after the other and empties the batch.
  // A batch holding a record too long to frame is refused whole
  // (kIostatRecordTooLong) before anything is written.
  int writeRecords(int unit, RecordBatch& batch);
  // Reads the next record whole.
  int readRecord(int unit, std::string& record);
  // Reads the next record straight into dst, which holds `capacity` bytes; `length`
  // receives the record's length. A record longer than capacity has only its first
  // capacity bytes stored and the rest passed over (the caller compares length).
  int readRecordInto(int unit, void* dst, std::size_t capacity, std::size_t& length);
  // Reads the next record into the slots one after the other, passing over what
  // follows them; a record holding fewer bytes than the slots together is
  // kIostatRecordTooShort (the record is passed over). `length` receives the
  // record's length.
  int readRecordParts(int unit, std::span<const RecordSlot> slots, std::size_t& length);
  // Passes over the next record without transferring anything.
  int skipRecord(int unit);
  // Copies the first bytes of the next record (at most n; `got` tells how
  // many) without moving past it; `length` receives the record's length. The
  // leading length is checked as a read checks it; the trailing length is
  // checked by the read that follows.
  int peekRecord(int unit, void* dst, std::size_t n, std::size_t& got, std::size_t& length);
  // Bytes from the position to the end of the file (what any record still to
  // be read can hold at most); -1 when not connected.
  int64_t bytesLeft(int unit);

  // Byte streams. readBytes returns -1 when the file ended before n bytes
  // (`got` tells how many were read).
  int readBytes(int unit, void* dst, std::size_t n, std::size_t& got);
  int writeBytes(int unit, const void* data, std::size_t n);

  void setTerminalSink(std::shared_ptr<TerminalSink> sink);
  TerminalSink& terminal();
  // Closes every file unit without deleting and restores the real terminal (tests).
  void reset();

 private:
  UnitConnection* connection(int unit);
  const UnitConnection* connection(int unit) const;
  // The connection when it has the given form; otherwise status in `iostat`.
  UnitConnection* connectionOfForm(int unit, UnitForm form, int& iostat);
  // The unformatted unit positioned at a record whose sound length is `length`;
  // null with the I/O status in iostat otherwise (end of file is remembered).
  UnitConnection* nextRecord(int unit, int32_t& length, int& iostat);

  std::map<int, std::unique_ptr<UnitConnection>> units_;
  // The connection looked up last and its unit (null: none).
  int lastUnit_ = -1;
  UnitConnection* lastConnection_ = nullptr;
  std::shared_ptr<TerminalSink> terminal_;
};

// The one unit table of the process.
UnitTable& units();

// The run time's words for a file refused because it is open on `unit`.
std::string fileInUseText(int unit);

}  // namespace vm
