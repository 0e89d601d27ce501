// The unit table. Each file connection keeps a logical position and two
// buffers: a read window (a run of the file's bytes, refilled with one read)
// and the pending writes (bytes not yet in the file, which always end at the
// position). All file transfers are positioned reads and writes, so reading,
// writing and moving never disagree about where the file stands.
#include "subs/run/units.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace vm {

namespace {

// The write buffer is as large as the read window.
constexpr std::size_t kBufferSize = kReadWindowSize;
// Bytes read after a record whose end lies beyond the window: its trailing
// length and the records that follow it, as far as they are short (the records
// around large data records: range records, headers and the heads of the next
// data records). Kept small so that passing over large records reads little
// more than their lengths.
constexpr std::size_t kTailRead = 1024;

// Length words of unformatted records: 4-byte little-endian, signed (read
// by lengthWord).
void putLength(char* out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  out[0] = static_cast<char>(u & 0xFF);
  out[1] = static_cast<char>((u >> 8) & 0xFF);
  out[2] = static_cast<char>((u >> 16) & 0xFF);
  out[3] = static_cast<char>((u >> 24) & 0xFF);
}

// The words for a file refused because it cannot be positioned.
constexpr std::string_view kNotPositionableText = "File cannot be positioned: it is a pipe, a socket or a terminal";

bool isStandardUnit(int unit) {
  return unit == kStderrUnit || unit == kStdinUnit || unit == kStdoutUnit;
}

// The process's real standard streams. Output is unbuffered at this level: each
// line is one write, so the library's and the program's lines keep their order.
class ProcessTerminal : public TerminalSink {
 public:
  ProcessTerminal() : out_(platform::File::borrow(1)), err_(platform::File::borrow(2)), in_(platform::File::borrow(0)) {}

  int write(int unit, std::string_view bytes) override {
    return (unit == kStderrUnit ? err_ : out_).write(bytes.data(), bytes.size());
  }

  int readLine(std::string& line) override {
    line.clear();
    for (;;) {
      if (pos_ == buffer_.size()) {
        if (eof_) return line.empty() && !partial_ ? kIostatEndOfFile : finish(line);
        buffer_.resize(65536);
        std::size_t got = 0;
        // What has arrived: a line typed at a terminal, or answered through a
        // pipe, is acted on as soon as its line end is here.
        const int err = in_.readSome(buffer_.data(), buffer_.size(), got);
        buffer_.resize(got);
        pos_ = 0;
        if (err != 0) return err;
        if (got == 0) {
          eof_ = true;
          continue;
        }
      }
      const std::size_t nl = buffer_.find('\n', pos_);
      if (nl == std::string::npos) {
        line.append(buffer_, pos_, std::string::npos);
        partial_ = true;
        pos_ = buffer_.size();
        continue;
      }
      line.append(buffer_, pos_, nl - pos_);
      pos_ = nl + 1;
      return finish(line);
    }
  }

 private:
  int finish(std::string& line) {
    partial_ = false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return 0;
  }

  platform::File out_, err_, in_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool partial_ = false;
};

}  // namespace

// A file connected to a unit.
class UnitConnection {
 public:
  platform::File file;
  platform::FileId id;
  std::string name;
  UnitForm form = UnitForm::Formatted;
  bool writable = false;

  int64_t size = 0;    // bytes of the file, pending writes included
  int64_t pos = 0;     // where the next read or write happens
  bool atEnd = false;  // a read met the end of the file
  bool writing = false;

  // What the unit keeps of the file: its known records, its read window and
  // its stamp.
  FileKnowledge kept{file};
  // Bytes for [pos - pending.size(), pos), not yet in the file.
  std::string pending;
  // The pieces of one gathered read (kept to spare an allocation per record).
  std::vector<platform::MutableSlice> gather;

  // The known record that starts at the position, or null.
  const KnownRecord* knownAtPosition() { return kept.recordAt(pos); }

  // Moves past the known record at the position.
  void passKnown(const KnownRecord& r) { pos = kept.pass(r); }

  // Remembers the record of `length` bytes at the position, just transferred
  // into the slots with its framing found sound.
  void remember(int32_t length, std::span<const RecordSlot> slots) {
    if (!kept.mayRemember(pos, length)) return;
    KnownRecord r{pos, length, 0, {}};
    for (const RecordSlot& sl : slots) keepFirstBytes(r.first, r.firstBytes, sl.data, sl.size);
    kept.append(r);
  }

  // Compares the file with what the unit last found (FileKnowledge::checkUnchanged).
  // A racy stamp has the file's records read again: buffered records go out first.
  int checkUnchanged(bool& changed) {
    if (kept.racy()) {
      if (const int err = flushPending(); err != 0) return err;
    }
    return kept.checkUnchanged(!pending.empty(), pos, form == UnitForm::Unformatted, changed, size);
  }

  int flushPending() {
    if (pending.empty()) return 0;
    const int err = file.writeAt(pos - static_cast<int64_t>(pending.size()), pending.data(), pending.size());
    if (err != 0) return err;  // kept: a later flush writes the same bytes to the same place
    pending.clear();
    return 0;
  }

  int refreshSize() {
    int64_t bytes = 0;
    if (const int err = file.size(bytes); err != 0) return err;
    if (bytes != size) kept.forgetRecords();  // what was found of the file may no longer hold
    size = bytes;
    return 0;
  }

  // Before a read or a move: the pending writes go out, and a racy stamp
  // of the open may be waited out.
  int beginRead() {
    if (const int err = flushPending(); err != 0) return err;
    writing = false;
    return kept.beforeReading();
  }

  // Before a write. A write where reading stopped cuts the file there, as a
  // sequential write makes its record the last one of the file.
  int beginWrite() {
    if (!writable) return EBADF;
    kept.noteOwnWrite();
    if (pending.size() >= kBufferSize) {
      if (const int err = flushPending(); err != 0) return err;
    }
    if (writing) return 0;
    atEnd = false;
    kept.dropWindow();
    if (pos < size) {
      if (const int err = file.truncate(pos); err != 0) return err;
      size = pos;
      kept.forgetFrom(pos);
    }
    writing = true;
    return 0;
  }

  // Adds bytes at the position; a buffer that has filled goes out.
  int put(const void* data, std::size_t n) {
    if (n >= kBufferSize) {
      if (const int err = flushPending(); err != 0) return err;
      if (const int err = file.writeAt(pos, data, n); err != 0) return err;
    } else {
      pending.append(static_cast<const char*>(data), n);
    }
    pos += static_cast<int64_t>(n);
    size = std::max(size, pos);
    return pending.size() >= kBufferSize ? flushPending() : 0;
  }

  // Adds whole records at the position. While they fit in the buffer beside
  // what it holds they are buffered; otherwise the buffer and the records go
  // to the file together in one gathered write, straight from the callers'
  // memory. A failed write keeps the buffer and the records in it, so that the
  // failure is reported again by the next write, flush or close and a retry
  // writes the same bytes to the same place.
  int putRecords(std::span<const platform::ConstSlice> pieces, std::size_t total) {
    if (pending.size() + total < kBufferSize) {
      for (const platform::ConstSlice& p : pieces) pending.append(static_cast<const char*>(p.data), p.size);
    } else {
      std::vector<platform::ConstSlice> all;
      all.reserve(pieces.size() + 1);
      if (!pending.empty()) all.push_back({pending.data(), pending.size()});
      all.insert(all.end(), pieces.begin(), pieces.end());
      const int err = file.writeAtv(pos - static_cast<int64_t>(pending.size()), all);
      if (err != 0) {
        for (const platform::ConstSlice& p : pieces) pending.append(static_cast<const char*>(p.data), p.size);
        pos += static_cast<int64_t>(total);
        size = std::max(size, pos);
        return err;
      }
      pending.clear();
    }
    pos += static_cast<int64_t>(total);
    size = std::max(size, pos);
    return 0;
  }

  // The record at the position: its leading length, once it is found to be
  // neither negative nor to pass the end of the file. -1 at the end of the
  // file; kIostatCorruptRecord otherwise. The trailing length is checked by
  // the transfer (transferRecord).
  int frame(int32_t& length) {
    if (const int err = beginRead(); err != 0) return err;
    int64_t remaining = size - pos;
    if (remaining < 8) {
      if (const int err = refreshSize(); err != 0) return err;
      remaining = size - pos;
      if (remaining <= 0) return kIostatEndOfFile;
      if (remaining < 8) return kIostatCorruptRecord;
    }
    char word[4];
    if (const int err = kept.readAt(pos, word, 4); err != 0) return err;
    length = lengthWord(word);
    if (length < 0) return kIostatCorruptRecord;
    if (length > remaining - 8) {
      if (const int err = refreshSize(); err != 0) return err;
      if (length > size - pos - 8) return kIostatCorruptRecord;
    }
    return 0;
  }

  // frame() for the next record of a walk: a read after the end of the file
  // was met is kIostatReadPastEnd, and meeting the end is remembered.
  int frameNext(int32_t& length) {
    if (atEnd) return kIostatReadPastEnd;
    const int iostat = frame(length);
    if (iostat == kIostatEndOfFile) atEnd = true;
    return iostat;
  }

  // Transfers the first bytes of the framed record of `length` bytes at the
  // position into the slots, one after the other (together at most `length`
  // bytes), and checks the trailing length: kIostatCorruptRecord when it
  // differs. A record that lies in the window is copied from it after that
  // check. Otherwise the bytes beyond the window go straight into the slots
  // with one read, which also brings the trailing length and the bytes after
  // it (the next records' lengths) into the window; the slots may then hold
  // bytes of a record whose trailing length is found to differ. Passing over
  // a record whose end lies beyond the window reads only its trailing length
  // and what follows it.
  int transferRecord(int32_t length, std::span<const RecordSlot> slots) {
    const int64_t start = pos + 4;
    const int64_t trail = start + length;
    if (kept.windowHoldsRange(trail, 4)) {
      if (lengthWord(kept.windowBytes() + (trail - kept.windowStart())) != length) return kIostatCorruptRecord;
      int64_t at = start;
      for (const RecordSlot& s : slots) {
        if (const int err = kept.readAt(at, s.data, s.size); err != 0) return err;
        at += static_cast<int64_t>(s.size);
      }
      return 0;
    }
    // What the window holds is copied; the rest is read.
    gather.clear();
    int64_t at = start;
    int64_t directFrom = -1;
    std::size_t directBytes = 0;
    for (const RecordSlot& s : slots) {
      char* out = static_cast<char*>(s.data);
      std::size_t n = s.size;
      if (directFrom < 0 && kept.windowHolds(at)) {
        const auto k = std::min<std::size_t>(n, static_cast<std::size_t>(kept.windowEnd() - at));
        std::memcpy(out, kept.windowBytes() + (at - kept.windowStart()), k);
        out += k;
        n -= k;
        at += static_cast<int64_t>(k);
      }
      if (n == 0) continue;
      if (directFrom < 0) directFrom = at;
      gather.push_back({out, n});
      directBytes += n;
      at += static_cast<int64_t>(n);
    }
    char* const tail = kept.windowBuffer();
    std::size_t got = 0;
    if (directBytes > 0 && at == trail) {
      // The slots reach the end of the record: one read for them and the tail.
      gather.push_back({tail, kTailRead});
      const int err = file.readAtv(directFrom, gather, got);
      kept.windowFilled(trail, err == 0 && got > directBytes ? got - directBytes : 0);
      if (err != 0) return err;
    } else {
      if (directBytes > 0) {
        if (const int err = file.readAtv(directFrom, gather, got); err != 0) return err;
        if (got < directBytes) return kIostatCorruptRecord;
      }
      if (const int err = kept.fillWindow(trail, kTailRead, got); err != 0) return err;
    }
    if (!kept.windowHoldsRange(trail, 4)) return kIostatCorruptRecord;  // the file is shorter than it was
    return lengthWord(kept.windowBytes()) == length ? 0 : kIostatCorruptRecord;
  }

  // Moves past the record of `length` bytes at the position, whose bytes went
  // into the slots.
  void passRecord(int32_t length, std::span<const RecordSlot> slots = {}) {
    remember(length, slots);
    pos += 8 + static_cast<int64_t>(length);
  }
};

UnitTable::UnitTable() : terminal_(std::make_shared<ProcessTerminal>()) {}

UnitTable::~UnitTable() {
  for (auto& [unit, conn] : units_) conn->flushPending();
}

UnitTable& units() {
  static UnitTable table;
  return table;
}

std::string fileInUseText(int unit) {
  return "File is already open on unit " + std::to_string(unit) + " of this program";
}

void UnitTable::setTerminalSink(std::shared_ptr<TerminalSink> sink) { terminal_ = std::move(sink); }

TerminalSink& UnitTable::terminal() { return *terminal_; }

void UnitTable::reset() {
  for (auto& [unit, conn] : units_) conn->flushPending();
  lastConnection_ = nullptr;
  units_.clear();
  terminal_ = std::make_shared<ProcessTerminal>();
}

UnitConnection* UnitTable::connection(int unit) {
  // Walks ask for the same unit record after record.
  if (lastConnection_ != nullptr && lastUnit_ == unit) return lastConnection_;
  auto it = units_.find(unit);
  if (it == units_.end()) return nullptr;
  lastUnit_ = unit;
  lastConnection_ = it->second.get();
  return lastConnection_;
}

const UnitConnection* UnitTable::connection(int unit) const {
  auto it = units_.find(unit);
  return it == units_.end() ? nullptr : it->second.get();
}

UnitConnection* UnitTable::connectionOfForm(int unit, UnitForm form, int& iostat) {
  UnitConnection* c = connection(unit);
  iostat = c == nullptr ? kIostatNotConnected : c->form != form ? kIostatWrongForm : 0;
  return iostat == 0 ? c : nullptr;
}

int UnitTable::open(int unit, std::string_view path, UnitOpen how, UnitForm form, std::string& message) {
  message.clear();
  if (isStandardUnit(unit)) {
    message = "Unit " + std::to_string(unit) + " is a standard stream and cannot be connected to a file";
    return kIostatBadUnit;
  }
  platform::FileId existing;
  if (platform::fileIdentity(path, existing) == 0) {
    for (const auto& [other, conn] : units_) {
      if (other != unit && conn->id == existing) {
        message = fileInUseText(other);
        return kIostatFileInUse;
      }
    }
  }
  if (connection(unit) != nullptr) {
    // The unit's earlier file is closed first; records it cannot push out are
    // not dropped: the open fails and the earlier file stays connected.
    if (const int err = close(unit, false); err != 0) {
      message = platform::errorText(err);
      return err;
    }
  }
  auto conn = std::make_unique<UnitConnection>();
  platform::OpenMode mode = platform::OpenMode::Read;
  switch (how) {
    case UnitOpen::Old: mode = platform::OpenMode::Read; break;
    case UnitOpen::OldUpdate: mode = platform::OpenMode::ReadWrite; break;
    case UnitOpen::New: mode = platform::OpenMode::CreateNew; break;
    case UnitOpen::Replace: mode = platform::OpenMode::CreateTruncate; break;
  }
  int err = conn->file.open(path, mode);
  if (err == 0) err = conn->file.identity(conn->id);
  if (err == 0) err = conn->kept.takeStamp(how == UnitOpen::New || how == UnitOpen::Replace, how == UnitOpen::Old);
  if (err == 0) err = conn->refreshSize();
  if (err != 0) {
    message = err == ESPIPE ? std::string(kNotPositionableText) : platform::errorText(err);
    return err;
  }
  conn->name = std::string(path);
  conn->form = form;
  conn->writable = how != UnitOpen::Old;
  lastConnection_ = nullptr;
  units_[unit] = std::move(conn);
  return 0;
}

int UnitTable::close(int unit, bool remove) {
  auto it = units_.find(unit);
  if (it == units_.end()) return kIostatNotConnected;
  UnitConnection& c = *it->second;
  if (!remove) {
    if (const int err = c.flushPending(); err != 0) return err;
  }
  // Delete only what the name still names (never a file put in its place),
  // and only a regular file: a device or a pipe opened by name is left alone.
  platform::FileId now;
  const bool sameFile = remove && platform::fileIdentity(c.name, now) == 0 && now == c.id &&
                        platform::isRegularFile(c.name);
  int err = c.file.close();
  if (sameFile) {
    const int rerr = platform::removeFile(c.name);
    if (err == 0) err = rerr;
  }
  lastConnection_ = nullptr;
  units_.erase(it);
  return err;
}

int UnitTable::discard(int unit, bool remove) {
  UnitConnection* c = connection(unit);
  if (c == nullptr) return kIostatNotConnected;
  c->pending.clear();
  return close(unit, remove);
}

bool UnitTable::isConnected(int unit) const {
  return isStandardUnit(unit) || units_.count(unit) != 0;
}

bool UnitTable::isWritable(int unit) const {
  const UnitConnection* c = connection(unit);
  return c != nullptr && c->writable;
}

std::string UnitTable::fileName(int unit) const {
  const UnitConnection* c = connection(unit);
  return c ? c->name : std::string();
}

int UnitTable::unitOfFile(std::string_view path) const {
  platform::FileId id;
  if (platform::fileIdentity(path, id) != 0) return -1;
  for (const auto& [unit, conn] : units_) {
    if (conn->id == id) return unit;
  }
  return -1;
}

std::size_t UnitTable::knownRecords(int unit) const {
  const UnitConnection* c = connection(unit);
  return c ? c->kept.recordCount() : 0;
}

UnitForm UnitTable::form(int unit) const {
  const UnitConnection* c = connection(unit);
  return c ? c->form : UnitForm::Formatted;
}

int64_t UnitTable::position(int unit) const {
  const UnitConnection* c = connection(unit);
  return c ? c->pos : -1;
}

int UnitTable::writeLine(int unit, std::string_view line) {
  if (unit == kStdoutUnit || unit == kStderrUnit) {
    std::string record(line);
    record.push_back('\n');
    return terminal_->write(unit, record);
  }
  int err = 0;
  UnitConnection* c = connectionOfForm(unit, UnitForm::Formatted, err);
  if (c == nullptr) return err;
  if ((err = c->beginWrite()) != 0) return err;
  // Lines go out at once, so a log or an answer file shows every line written
  // even when the run is cut short.
  c->pending.append(line);
  c->pending.push_back('\n');
  c->pos += static_cast<int64_t>(line.size()) + 1;
  c->size = std::max(c->size, c->pos);
  return c->flushPending();
}

int UnitTable::readLine(int unit, std::string& line) {
  line.clear();
  if (unit == kStdinUnit) {
    if (const int err = flushStandardOutput(); err != 0) return err;
    return terminal_->readLine(line);
  }
  int err = 0;
  UnitConnection* c = connectionOfForm(unit, UnitForm::Formatted, err);
  if (c == nullptr) return err;
  if (c->atEnd) return kIostatReadPastEnd;
  if ((err = c->beginRead()) != 0) return err;
  int64_t at = c->pos;
  bool ended = false;  // a line end was found
  for (;;) {
    if (!c->kept.windowHolds(at)) {
      std::size_t got = 0;
      if ((err = c->kept.fillWindow(at, kReadWindowSize, got)) != 0) return err;
      if (got == 0) break;
    }
    const char* from = c->kept.windowBytes() + (at - c->kept.windowStart());
    const auto avail = static_cast<std::size_t>(c->kept.windowEnd() - at);
    const void* nl = std::memchr(from, '\n', avail);
    if (nl != nullptr) {
      const auto k = static_cast<std::size_t>(static_cast<const char*>(nl) - from);
      line.append(from, k);
      at += static_cast<int64_t>(k) + 1;
      ended = true;
      break;
    }
    line.append(from, avail);
    at += static_cast<int64_t>(avail);
  }
  if (!ended && at == c->pos) {
    c->atEnd = true;
    return kIostatEndOfFile;
  }
  c->pos = at;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return 0;
}

int UnitTable::flushStandardOutput() { return 0; }

int UnitTable::flush(int unit) {
  if (unit == kStdoutUnit || unit == kStderrUnit) return flushStandardOutput();
  UnitConnection* c = connection(unit);
  return c == nullptr ? kIostatNotConnected : c->flushPending();
}

int UnitTable::rewind(int unit) {
  UnitConnection* c = connection(unit);
  if (c == nullptr) return kIostatNotConnected;
  if (const int err = c->beginRead(); err != 0) return err;
  // A walk from the start follows: it trusts what the unit keeps of the file
  // only when the file is as the unit last found it.
  bool changed = false;
  if (const int err = c->checkUnchanged(changed); err != 0) return err;
  c->pos = 0;
  c->atEnd = false;
  return 0;
}

int UnitTable::checkFile(int unit, bool& changed) {
  changed = false;
  UnitConnection* c = connection(unit);
  return c == nullptr ? 0 : c->checkUnchanged(changed);
}

int UnitTable::reposition(int unit, int64_t offset) {
  UnitConnection* c = connection(unit);
  if (c == nullptr) return kIostatNotConnected;
  if (const int err = c->beginRead(); err != 0) return err;
  if (offset < 0 || offset > c->size) return EINVAL;
  c->pos = offset;
  c->atEnd = false;
  return 0;
}

int UnitTable::backspace(int unit) {
  UnitConnection* c = connection(unit);
  if (c == nullptr) return kIostatNotConnected;
  if (c->form == UnitForm::Stream) return EINVAL;
  if (const int err = c->beginRead(); err != 0) return err;
  // After the end was met the file is at its end already: only that state goes.
  if (c->atEnd) {
    c->atEnd = false;
    return 0;
  }
  const int64_t p = c->pos;
  if (p == 0) return 0;
  if (c->form == UnitForm::Unformatted) {
    // The trailing length of the record before the position leads to its start.
    if (p < 8) return kIostatCorruptRecord;
    char word[4];
    if (const int err = c->kept.readAt(p - 4, word, 4, true); err != 0) return err;
    const int32_t length = lengthWord(word);
    if (length < 0 || length > p - 8) return kIostatCorruptRecord;
    const int64_t start = p - 8 - length;
    if (const int err = c->kept.readAt(start, word, 4, true); err != 0) return err;
    if (lengthWord(word) != length) return kIostatCorruptRecord;
    c->pos = start;
    return 0;
  }
  // A line: back over its line end, then to just after the line end before it.
  int64_t q = p;
  char last = 0;
  if (const int err = c->kept.readAt(q - 1, &last, 1, true); err != 0) return err;
  if (last == '\n') --q;
  while (q > 0) {
    if (const int err = c->kept.loadWindow(q - 1, 1, true); err != 0) return err;
    const char* base = c->kept.windowBytes();
    const auto upto = static_cast<std::size_t>(q - c->kept.windowStart());
    for (std::size_t i = upto; i > 0; --i) {
      if (base[i - 1] == '\n') {
        c->pos = c->kept.windowStart() + static_cast<int64_t>(i);
        return 0;
      }
    }
    q = c->kept.windowStart();
  }
  c->pos = 0;
  return 0;
}

int UnitTable::writeRecord(int unit, const void* data, std::size_t n) {
  const RecordPiece piece{data, n};
  return writeRecordParts(unit, std::span<const RecordPiece>(&piece, 1));
}

int UnitTable::writeRecordParts(int unit, std::span<const RecordPiece> pieces) {
  int err = 0;
  UnitConnection* c = connectionOfForm(unit, UnitForm::Unformatted, err);
  if (c == nullptr) return err;
  std::size_t total = 0;
  for (const RecordPiece& p : pieces) {
    if (p.size > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) - total) return kIostatRecordTooLong;
    total += p.size;
  }
  if ((err = c->beginWrite()) != 0) return err;
  char word[4];
  putLength(word, static_cast<int32_t>(total));
  std::vector<platform::ConstSlice> slices;
  slices.reserve(pieces.size() + 2);
  slices.push_back({word, 4});
  KnownRecord written{c->pos, static_cast<int32_t>(total), 0, {}};
  for (const RecordPiece& p : pieces) {
    slices.push_back({p.data, p.size});
    keepFirstBytes(written.first, written.firstBytes, p.data, p.size);
  }
  slices.push_back({word, 4});
  if ((err = c->putRecords(slices, total + 8)) != 0) return err;
  c->kept.remember(written);
  return 0;
}

void RecordBatch::extendOwn(const void* data, std::size_t n) {
  if (n == 0) return;
  if (pieces_.empty() || pieces_.back().data != nullptr) pieces_.push_back({nullptr, own_.size(), 0});
  own_.append(static_cast<const char*>(data), n);
  pieces_.back().size += n;
}

void RecordBatch::beginRecord() {
  lengthAt_ = own_.size();
  recordBytes_ = 0;
  written_.push_back({bytes_, 0, 0, {}});
  extendOwn("\0\0\0\0", 4);
}

void RecordBatch::keepFirst(const void* data, std::size_t n) {
  Written& w = written_.back();
  keepFirstBytes(w.first, w.firstBytes, data, n);
}

void RecordBatch::add(const void* data, std::size_t n) {
  if (n < kCopiedBelow) {
    copy(data, n);
    return;
  }
  keepFirst(data, n);
  pieces_.push_back({static_cast<const char*>(data), 0, n});
  recordBytes_ += n;
}

void RecordBatch::copy(const void* data, std::size_t n) {
  keepFirst(data, n);
  extendOwn(data, n);
  recordBytes_ += n;
}

void RecordBatch::endRecord() {
  written_.back().length = recordBytes_;
  if (recordBytes_ > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) tooLong_ = true;
  char word[4];
  putLength(word, static_cast<int32_t>(std::min<std::size_t>(recordBytes_, std::numeric_limits<int32_t>::max())));
  std::memcpy(own_.data() + lengthAt_, word, 4);
  extendOwn(word, 4);
  bytes_ += recordBytes_ + 8;
  ++records_;
}

void RecordBatch::clear() {
  own_.clear();
  pieces_.clear();
  bytes_ = 0;
  records_ = 0;
  tooLong_ = false;
  written_.clear();
}

int UnitTable::writeRecords(int unit, RecordBatch& batch) {
  int err = 0;
  UnitConnection* c = connectionOfForm(unit, UnitForm::Unformatted, err);
  if (c == nullptr || batch.tooLong_) {
    batch.clear();
    return c == nullptr ? err : kIostatRecordTooLong;
  }
  if (batch.records_ == 0) return 0;
  if ((err = c->beginWrite()) != 0) {
    batch.clear();
    return err;
  }
  std::vector<platform::ConstSlice> slices;
  slices.reserve(batch.pieces_.size());
  for (const RecordBatch::Piece& p : batch.pieces_) {
    slices.push_back({p.data != nullptr ? p.data : batch.own_.data() + p.offset, p.size});
  }
  const int64_t start = c->pos;
  err = c->putRecords(slices, batch.bytes_);
  if (err == 0) {
    for (const RecordBatch::Written& w : batch.written_) {
      c->kept.remember({start + static_cast<int64_t>(w.offset), static_cast<int32_t>(w.length), w.firstBytes, w.first});
    }
  }
  batch.clear();
  return err;
}

UnitConnection* UnitTable::nextRecord(int unit, int32_t& length, int& iostat) {
  UnitConnection* c = connectionOfForm(unit, UnitForm::Unformatted, iostat);
  if (c == nullptr) return nullptr;
  if ((iostat = c->frameNext(length)) != 0) return nullptr;
  return c;
}

int UnitTable::readRecord(int unit, std::string& record) {
  record.clear();
  int err = 0;
  int32_t length = 0;
  UnitConnection* c = nextRecord(unit, length, err);
  if (c == nullptr) return err;
  // Sized only now that the length is known to be sound.
  record.resize(static_cast<std::size_t>(length));
  const RecordSlot slot{record.data(), record.size()};
  if ((err = c->transferRecord(length, std::span<const RecordSlot>(&slot, 1))) != 0) {
    record.clear();
    return err;
  }
  c->passRecord(length, std::span<const RecordSlot>(&slot, 1));
  return 0;
}

int UnitTable::readRecordInto(int unit, void* dst, std::size_t capacity, std::size_t& length) {
  length = 0;
  int err = 0;
  int32_t n = 0;
  UnitConnection* c = nextRecord(unit, n, err);
  if (c == nullptr) return err;
  const RecordSlot slot{dst, std::min(capacity, static_cast<std::size_t>(n))};
  if ((err = c->transferRecord(n, std::span<const RecordSlot>(&slot, 1))) != 0) return err;
  length = static_cast<std::size_t>(n);
  c->passRecord(n, std::span<const RecordSlot>(&slot, 1));
  return 0;
}

int UnitTable::readRecordParts(int unit, std::span<const RecordSlot> slots, std::size_t& length) {
  length = 0;
  int err = 0;
  std::size_t wanted = 0;
  for (const RecordSlot& s : slots) wanted += s.size;
  UnitConnection* c = connectionOfForm(unit, UnitForm::Unformatted, err);
  if (c == nullptr) return err;
  if (c->atEnd) return kIostatReadPastEnd;
  // A record the unit knows is given from what was kept of it, when that is
  // enough: its first bytes, or its length only.
  if (const KnownRecord* known = c->knownAtPosition();
      known != nullptr && (wanted <= known->firstBytes || wanted > static_cast<std::size_t>(known->length))) {
    // Buffered records go out first, as before any read.
    if ((err = c->beginRead()) != 0) return err;
    const KnownRecord& r = *known;
    length = static_cast<std::size_t>(r.length);
    if (wanted <= length) {
      std::size_t at = 0;
      for (const RecordSlot& s : slots) {
        std::memcpy(s.data, r.first.data() + at, s.size);
        at += s.size;
      }
    }
    c->passKnown(r);
    return wanted > length ? kIostatRecordTooShort : 0;
  }
  int32_t n = 0;
  if ((err = c->frameNext(n)) != 0) return err;
  length = static_cast<std::size_t>(n);
  if (wanted > length) {
    // Passed over, once its framing is found sound.
    if ((err = c->transferRecord(n, {})) != 0) return err;
    c->passRecord(n);
    return kIostatRecordTooShort;
  }
  if ((err = c->transferRecord(n, slots)) != 0) return err;
  c->passRecord(n, slots);
  return 0;
}

int UnitTable::peekRecord(int unit, void* dst, std::size_t n, std::size_t& got, std::size_t& length) {
  got = 0;
  length = 0;
  int err = 0;
  UnitConnection* c = connectionOfForm(unit, UnitForm::Unformatted, err);
  if (c == nullptr) return err;
  if (c->atEnd) return kIostatReadPastEnd;
  int32_t size = 0;
  if ((err = c->frame(size)) != 0) return err;
  const std::size_t k = std::min(n, static_cast<std::size_t>(size));
  if ((err = c->kept.readAt(c->pos + 4, dst, k)) != 0) return err;
  got = k;
  length = static_cast<std::size_t>(size);
  return 0;
}

int64_t UnitTable::bytesLeft(int unit) {
  UnitConnection* c = connection(unit);
  if (c == nullptr) return -1;
  // The file's own size, unless buffered records still have to reach it.
  if (c->pending.empty()) c->refreshSize();
  return std::max<int64_t>(0, c->size - c->pos);
}

int UnitTable::skipRecord(int unit) {
  int err = 0;
  UnitConnection* c = connectionOfForm(unit, UnitForm::Unformatted, err);
  if (c == nullptr) return err;
  if (c->atEnd) return kIostatReadPastEnd;
  if (const KnownRecord* known = c->knownAtPosition()) {
    // Buffered records go out first, as before any read.
    if ((err = c->beginRead()) != 0) return err;
    c->passKnown(*known);
    return 0;
  }
  int32_t n = 0;
  if ((err = c->frameNext(n)) != 0) return err;
  if ((err = c->transferRecord(n, {})) != 0) return err;
  c->passRecord(n);
  return 0;
}

int UnitTable::readBytes(int unit, void* dst, std::size_t n, std::size_t& got) {
  got = 0;
  int err = 0;
  UnitConnection* c = connectionOfForm(unit, UnitForm::Stream, err);
  if (c == nullptr) return err;
  if ((err = c->beginRead()) != 0) return err;
  if (c->size - c->pos < static_cast<int64_t>(n) && (err = c->refreshSize()) != 0) return err;
  const auto take = static_cast<std::size_t>(std::clamp<int64_t>(c->size - c->pos, 0, static_cast<int64_t>(n)));
  if ((err = c->kept.readAt(c->pos, dst, take)) != 0) return err;
  got = take;
  c->pos += static_cast<int64_t>(take);
  return take == n ? 0 : kIostatEndOfFile;
}

int UnitTable::writeBytes(int unit, const void* data, std::size_t n) {
  int err = 0;
  UnitConnection* c = connectionOfForm(unit, UnitForm::Stream, err);
  if (c == nullptr) return err;
  if ((err = c->beginWrite()) != 0) return err;
  return c->put(data, n);
}

}  // namespace vm
