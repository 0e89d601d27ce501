// The unit table: unit numbers mapped to open files.
//
// Units 0, 5 and 6 are standard error, standard input and standard output.
// Other units are connected to files by name: formatted sequential files (lines
// of text) or unformatted sequential files (records framed by a 4-byte
// little-endian length before and after). Every operation returns an I/O
// status: 0 success, -1 end of file, a positive number for an error (an errno
// value, or one of the run-time codes below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace vm {

inline constexpr int kStderrUnit = 0;
inline constexpr int kStdinUnit = 5;
inline constexpr int kStdoutUnit = 6;

// Run-time I/O status codes of our own, beside errno values.
inline constexpr int kIostatEndOfFile = -1;
inline constexpr int kIostatEndOfRecord = -2;
inline constexpr int kIostatWrongForm = 5001;       // formatted read of an unformatted file or back
inline constexpr int kIostatReadPastEnd = 5008;     // read after the end of the file was met
inline constexpr int kIostatRecordTooShort = 5016;  // more data asked for than the record holds
inline constexpr int kIostatNotConnected = 5002;    // no file connected to the unit
inline constexpr int kIostatFileInUse = 5003;       // the file is already connected to another unit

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

// Where the standard streams' bytes go. Tests install their own.
class TerminalSink {
 public:
  virtual ~TerminalSink() = default;
  // Writes bytes to standard output (unit 6) or standard error (unit 0).
  virtual int write(int unit, std::string_view bytes) = 0;
  // Reads one line of standard input without its line end; -1 at the end.
  virtual int readLine(std::string& line) = 0;
};

struct UnitConnection;

class UnitTable {
 public:
  UnitTable();
  ~UnitTable();

  // Connects the file `path` to `unit` (not 0, 5 or 6). `message` receives the
  // run time's words when the open fails.
  int open(int unit, std::string_view path, UnitOpen how, UnitForm form, std::string& message);
  // Disconnects the unit, deleting the file when `remove` is set.
  int close(int unit, bool remove);
  bool isConnected(int unit) const;
  // The name the unit's file was opened under; empty when not connected.
  std::string fileName(int unit) const;
  // The unit whose file has the same identity as `path`, or -1.
  int unitOfFile(std::string_view path) const;
  UnitForm form(int unit) const;

  // One line of text. Standard output and error go through the terminal sink.
  int writeLine(int unit, std::string_view line);
  // One line without its line end (one carriage return before it is dropped).
  int readLine(int unit, std::string& line);
  // Makes everything written to standard output visible (before reading standard input).
  int flushStandardOutput();

  // Positions the unit's file at its start.
  int rewind(int unit);
  // Moves back over the last record (line or unformatted record) read or written.
  int backspace(int unit);

  // Unformatted records: a 4-byte little-endian length, the bytes, the length again.
  int writeRecord(int unit, const void* data, std::size_t n);
  // Reads the next record whole.
  int readRecord(int unit, std::string& record);
  // Reads the next record straight into dst, which holds `capacity` bytes; `length`
  // receives the record's length. A record longer than capacity is kRecordTooShort's
  // opposite: only capacity bytes are stored and the rest is passed over.
  int readRecordInto(int unit, void* dst, std::size_t capacity, std::size_t& length);

  // Byte streams.
  int readBytes(int unit, void* dst, std::size_t n, std::size_t& got);
  int writeBytes(int unit, const void* data, std::size_t n);

  void setTerminalSink(std::shared_ptr<TerminalSink> sink);
  TerminalSink& terminal();
  // Closes every file unit without deleting and restores the real terminal (tests).
  void reset();

  UnitConnection* connection(int unit);
  const UnitConnection* connection(int unit) const;

 private:
  std::map<int, std::unique_ptr<UnitConnection>> units_;
  std::shared_ptr<TerminalSink> terminal_;
};

// The one unit table of the process.
UnitTable& units();

// A file connected to a unit.
struct UnitConnection {
  platform::File file;
  std::string name;
  UnitForm form = UnitForm::Formatted;
  bool writable = false;
  // Read-ahead of a formatted file: buffer[readPos, buffer.size()) is unread.
  std::string buffer;
  std::size_t readPos = 0;
  bool atEnd = false;  // the end of the file was met by a read
};

}  // namespace vm
