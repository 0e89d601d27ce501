#include "subs/run/units.h"

#include <cerrno>

namespace vm {

namespace {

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
        const int err = in_.read(buffer_.data(), buffer_.size(), got);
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

UnitTable::UnitTable() : terminal_(std::make_shared<ProcessTerminal>()) {}
UnitTable::~UnitTable() = default;

UnitTable& units() {
  static UnitTable table;
  return table;
}

void UnitTable::setTerminalSink(std::shared_ptr<TerminalSink> sink) { terminal_ = std::move(sink); }

TerminalSink& UnitTable::terminal() { return *terminal_; }

void UnitTable::reset() {
  units_.clear();
  terminal_ = std::make_shared<ProcessTerminal>();
}

UnitConnection* UnitTable::connection(int unit) {
  auto it = units_.find(unit);
  return it == units_.end() ? nullptr : it->second.get();
}

const UnitConnection* UnitTable::connection(int unit) const {
  auto it = units_.find(unit);
  return it == units_.end() ? nullptr : it->second.get();
}

int UnitTable::open(int unit, std::string_view path, UnitOpen how, UnitForm form, std::string& message) {
  message.clear();
  if (isConnected(unit)) close(unit, false);
  auto conn = std::make_unique<UnitConnection>();
  platform::OpenMode mode = platform::OpenMode::Read;
  switch (how) {
    case UnitOpen::Old: mode = platform::OpenMode::Read; break;
    case UnitOpen::OldUpdate: mode = platform::OpenMode::ReadWrite; break;
    case UnitOpen::New: mode = platform::OpenMode::CreateNew; break;
    case UnitOpen::Replace: mode = platform::OpenMode::CreateTruncate; break;
  }
  const int err = conn->file.open(path, mode);
  if (err != 0) {
    message = platform::errorText(err);
    return err;
  }
  conn->name = std::string(path);
  conn->form = form;
  conn->writable = how != UnitOpen::Old;
  units_[unit] = std::move(conn);
  return 0;
}

int UnitTable::close(int unit, bool remove) {
  auto it = units_.find(unit);
  if (it == units_.end()) return kIostatNotConnected;
  int err = it->second->file.close();
  if (remove) {
    const int rerr = platform::removeFile(it->second->name);
    if (err == 0) err = rerr;
  }
  units_.erase(it);
  return err;
}

bool UnitTable::isConnected(int unit) const {
  return unit == kStderrUnit || unit == kStdinUnit || unit == kStdoutUnit || units_.count(unit) != 0;
}

std::string UnitTable::fileName(int unit) const {
  const UnitConnection* c = connection(unit);
  return c ? c->name : std::string();
}

int UnitTable::unitOfFile(std::string_view path) const {
  platform::FileId id;
  if (platform::fileIdentity(path, id) != 0) return -1;
  for (const auto& [unit, conn] : units_) {
    platform::FileId other;
    if (conn->file.identity(other) == 0 && other == id) return unit;
  }
  return -1;
}

UnitForm UnitTable::form(int unit) const {
  const UnitConnection* c = connection(unit);
  return c ? c->form : UnitForm::Formatted;
}

int UnitTable::writeLine(int unit, std::string_view line) {
  std::string record(line);
  record.push_back('\n');
  if (unit == kStdoutUnit || unit == kStderrUnit) return terminal_->write(unit, record);
  UnitConnection* c = connection(unit);
  if (c == nullptr) return kIostatNotConnected;
  if (c->form != UnitForm::Formatted) return kIostatWrongForm;
  if (!c->writable) return EBADF;
  // A write after reading goes where the reading stopped.
  if (c->readPos != c->buffer.size()) {
    int64_t at = 0;
    if (const int err = c->file.tell(at); err != 0) return err;
    if (const int err = c->file.seek(at - static_cast<int64_t>(c->buffer.size() - c->readPos)); err != 0) return err;
  }
  c->buffer.clear();
  c->readPos = 0;
  return c->file.write(record.data(), record.size());
}

int UnitTable::readLine(int unit, std::string& line) {
  line.clear();
  if (unit == kStdinUnit) {
    if (const int err = flushStandardOutput(); err != 0) return err;
    return terminal_->readLine(line);
  }
  UnitConnection* c = connection(unit);
  if (c == nullptr) return kIostatNotConnected;
  if (c->form != UnitForm::Formatted) return kIostatWrongForm;
  if (c->atEnd) return kIostatReadPastEnd;
  bool any = false;
  for (;;) {
    if (c->readPos == c->buffer.size()) {
      c->buffer.resize(65536);
      c->readPos = 0;
      std::size_t got = 0;
      const int err = c->file.read(c->buffer.data(), c->buffer.size(), got);
      c->buffer.resize(got);
      if (err != 0) return err;
      if (got == 0) {
        if (!any) {
          c->atEnd = true;
          return kIostatEndOfFile;
        }
        break;
      }
    }
    any = true;
    const std::size_t nl = c->buffer.find('\n', c->readPos);
    if (nl == std::string::npos) {
      line.append(c->buffer, c->readPos, std::string::npos);
      c->readPos = c->buffer.size();
      continue;
    }
    line.append(c->buffer, c->readPos, nl - c->readPos);
    c->readPos = nl + 1;
    break;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return 0;
}

int UnitTable::flushStandardOutput() { return 0; }

int UnitTable::rewind(int unit) {
  UnitConnection* c = connection(unit);
  if (c == nullptr) return kIostatNotConnected;
  c->buffer.clear();
  c->readPos = 0;
  c->atEnd = false;
  return c->file.seek(0);
}

int UnitTable::readBytes(int unit, void* dst, std::size_t n, std::size_t& got) {
  got = 0;
  UnitConnection* c = connection(unit);
  if (c == nullptr) return kIostatNotConnected;
  if (c->form != UnitForm::Stream) return kIostatWrongForm;
  return c->file.read(dst, n, got);
}

int UnitTable::writeBytes(int unit, const void* data, std::size_t n) {
  UnitConnection* c = connection(unit);
  if (c == nullptr) return kIostatNotConnected;
  if (c->form != UnitForm::Stream) return kIostatWrongForm;
  if (!c->writable) return EBADF;
  return c->file.write(data, n);
}

int UnitTable::backspace(int) { return ENOSYS; }
int UnitTable::writeRecord(int, const void*, std::size_t) { return ENOSYS; }
int UnitTable::readRecord(int, std::string&) { return ENOSYS; }
int UnitTable::readRecordInto(int, void*, std::size_t, std::size_t&) { return ENOSYS; }

}  // namespace vm
