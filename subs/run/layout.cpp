// Record layouts of unformatted files, and the conversion of a file in the
// other layout into a temporary copy of this build's layout.
//
// Layout B (this build's own; see the record frame of Header Array files):
//   per record: L as 4 bytes little-endian, the L bytes, L again.
// Layout A (Lahey F77L-EM/32 and LF90 run times):
//   the file mark 0xFD, then per record:
//   start marker  k+1 bytes: the value 4L+k little-endian, i.e. first
//                 (L mod 64)*4+k, then L/64 in k bytes, low byte first;
//   data          L bytes;
//   end marker    j+1 bytes: with V = L+k+1, the value 4V+j with its bytes in
//                 reverse order (highest first, (V mod 64)*4+j last).
//   k (and j) is 0 below 64, 1 below 16384, 2 below 4194304, else 3: the two
//   low bits of a marker's first-read byte say how many bytes follow. A record
//   length stays below 2^30.
//
// Lengths read from a file are never trusted: before a record is allocated or
// read, its length is checked against the bytes left in the file.
#include "subs/run/layout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "modules/runstate.h"
#include "platform/file.h"
#include "subs/run/constants.h"
#include "subs/run/errors.h"
#include "subs/run/filenames.h"
#include "subs/run/iofail.h"
#include "subs/run/linewriters.h"
#include "subs/run/ossvc.h"
#include "subs/run/runcontrol.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace vm {

namespace {

constexpr unsigned char kFileMark = 0xFD;
// The largest value a layout-A marker holds (30 bits).
constexpr int64_t kMaxMarkerValue = (int64_t{1} << 30) - 1;

// The two layouts in the words of the explanation and conversion lines.
constexpr std::string_view kLayoutA = "Lahey F77L-EM/32 / LF90 layout";
constexpr std::string_view kLayoutB = "standard unformatted (4-byte length) layout";

// Extra bytes of a marker holding the value v (0 to 3).
int32_t extraBytesFor(int64_t v) {
  if (v < 64) return 0;
  if (v < 16384) return 1;
  if (v < 4194304) return 2;
  return 3;
}

// Bytes of the end marker of a record of length L with a start marker of k
// extra bytes (V = L + k + 1).
int32_t endMarkerBytes(int64_t lengthPlusK) { return extraBytesFor(lengthPlusK + 1) + 1; }

int32_t littleEndian32(const unsigned char* b) {
  const uint32_t v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  return static_cast<int32_t>(v);
}

// Reads up to n bytes; `got` tells how many. 0 when all n were read,
// kIostatEndOfFile when the file ended first, or the I/O status of a failed read.
int readSome(int32_t unit, void* dst, std::size_t n, std::size_t& got) {
  got = 0;
  const int iostat = units().readBytes(unit, dst, n, got);
  if (iostat == kIostatEndOfFile || (iostat == 0 && got < n)) return kIostatEndOfFile;
  return iostat;
}

int readExactly(int32_t unit, void* dst, std::size_t n) {
  std::size_t got = 0;
  return readSome(unit, dst, n, got);
}

// The size of the file `name` (-1 when it cannot be told).
int64_t fileSize(const std::string& name) {
  platform::File file;
  int64_t size = -1;
  if (file.open(name, platform::OpenMode::Read) != 0 || file.size(size) != 0) return -1;
  return size;
}

// A failed read of `unit`: the end-of-file report when the file ended, the
// read-error report otherwise; then the trace of `name`.
void readFailed(int32_t unit, int iostat, Text status, std::string_view name) {
  if (iostat == kIostatEndOfFile) {
    VMEOFE(unit, status);
  } else {
    VMRERR(unit, iostat, status);
  }
  PERETM(name, status);
}

bool writeBytes(int32_t unit, const void* data, std::size_t n, Text status) {
  const int iostat = units().writeBytes(unit, data, n);
  if (iostat == 0) return true;
  VMWERR(unit, iostat, status);
  PERETM("VMTCLF", status);
  return false;
}

bool writeLength(int32_t unit, int32_t length, Text status) {
  const uint32_t v = static_cast<uint32_t>(length);
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return writeBytes(unit, b, 4, status);
}

// One copy or test between two open units.
struct Job {
  int32_t in = 0;
  int32_t out = 0;
  bool readA = false;   // the input is read in layout A
  bool test = false;    // only the first record's length is looked at
  bool output = false;  // records are written to `out`
  bool writeA = false;  // ... in layout A
  bool quiet = true;
  // The input's size, taken when it was opened, and the position reached.
  int64_t inSize = 0;
  int64_t inPos = 0;
};

enum class Outcome { Yes, No, Error };

// The lines written when a record of a layout-B input cannot be held in
// memory and the file began with the layout-A file mark.
void suggestLayoutA() {
  VMTOWE('t', 0, 'x', " ");
  VMTOWE('t', 0, 'x', " Is the file being read perhaps in the " + std::string(kLayoutA));
  VMTOWE('t', 0, 'x', "   rather than in the " + std::string(kLayoutB) + "?");
  VMTOWE('t', 0, 'x', " ");
}

// Reads the input record by record, copying each record when there is output.
// Yes: the input had the layout read (to its end, or as far as a test looks);
// No: it had not; Error: the status holds an error, already traced.
Outcome readRecords(Job& job, Text status) {
  unsigned char first = 0;
  if (readExactly(job.in, &first, 1) != 0) return Outcome::No;  // empty: of neither layout
  job.inPos = 1;
  const bool startsWithMark = first == kFileMark;
  if (job.readA) {
    if (!startsWithMark) return Outcome::No;
  } else if (const int iostat = units().rewind(job.in); iostat != 0) {
    VMTO2("\\n Error rewinding unit %i. IOSTAT=%i.", "\\x", " ", " ", job.in, iostat, status);
    if (failed(status, "VMTCLF")) return Outcome::Error;
    fail(status, "E-Rewind error", "VMTCLF");
    return Outcome::Error;
  } else {
    job.inPos = 0;
  }

  for (;;) {
    // The record's length.
    int32_t length = 0;
    int32_t k = 0;
    if (job.readA) {
      int32_t endOfFile = 0;
      GET_RL(job.in, 0, length, k, endOfFile, status);
      if (failed(status, "VMTCLF")) return Outcome::Error;
      if (endOfFile != 0) return Outcome::Yes;
      job.inPos += 1 + k;
    } else {
      unsigned char b[4];
      std::size_t got = 0;
      const int iostat = readSome(job.in, b, 4, got);
      if (iostat == kIostatEndOfFile && got == 0) return Outcome::Yes;
      if (iostat != 0) {  // a failed read, or a length cut short by the end of the file
        readFailed(job.in, iostat, status, "VMTCLF");
        return Outcome::Error;
      }
      job.inPos += 4;
      length = littleEndian32(b);
    }
    if (job.test) return length == 4 ? Outcome::Yes : Outcome::No;

    // The length must fit in what is left of the file, end of record included.
    const int64_t endBytes = job.readA ? endMarkerBytes(int64_t{length} + k) : 4;
    const int64_t remaining = job.inSize - job.inPos;
    if (length < 0 || int64_t{length} + endBytes > remaining) {
      readFailed(job.in, kIostatEndOfFile, status, "VMTCLF");
      return Outcome::Error;
    }

    // Start of the record in the output layout.
    int32_t kOut = 0;
    if (job.output) {
      if (job.writeA) {
        WR_LSE(job.out, "s", length, kOut, status);
        if (failed(status, "VMTCLF")) return Outcome::Error;
      } else if (!writeLength(job.out, length, status)) {
        return Outcome::Error;
      }
    }

    // The record's bytes, held only while it is copied.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[length > 0 ? length : 1]);
    if (!buffer) {
      VMAERR(ENOMEM, status);
      if (!job.quiet && !job.readA && startsWithMark) suggestLayoutA();
      PERETM("VMTCLF", status);
      return Outcome::Error;
    }
    if (const int iostat = readExactly(job.in, buffer.get(), static_cast<std::size_t>(length)); iostat != 0) {
      readFailed(job.in, iostat, status, "VMTCLF");
      return Outcome::Error;
    }
    job.inPos += length;
    if (job.output && !writeBytes(job.out, buffer.get(), static_cast<std::size_t>(length), status)) {
      return Outcome::Error;
    }
    buffer.reset();

    // End of the record: it must repeat the start.
    unsigned char e[4];
    const std::size_t n = static_cast<std::size_t>(endBytes);
    if (const int iostat = readExactly(job.in, e, n); iostat != 0) {
      readFailed(job.in, iostat, status, "VMTCLF");
      return Outcome::Error;
    }
    job.inPos += endBytes;
    if (job.readA) {
      if (static_cast<std::size_t>(e[n - 1] & 3) + 1 != n) return Outcome::No;
      uint32_t value = 0;
      for (std::size_t i = 0; i < n; ++i) value |= uint32_t{e[n - 1 - i]} << (8 * i);
      if (int64_t{value >> 2} - k - 1 != length) return Outcome::No;
    } else if (littleEndian32(e) != length) {
      return Outcome::No;
    }

    if (job.output) {
      if (job.writeA) {
        int32_t j = 0;
        WR_LSE(job.out, "e", length + kOut + 1, j, status);
        if (failed(status, "VMTCLF")) return Outcome::Error;
      } else if (!writeLength(job.out, length, status)) {
        return Outcome::Error;
      }
    }
  }
}

// Opens the output of a copy on `unit`. A name that exists is written into only
// when it is an empty file (the name reserved for the copy); a file with
// contents is not replaced. False when the output cannot be prepared (not an
// error: the copy answers no).
bool openOutput(int32_t unit, const std::string& name, bool quiet, Text status, bool& error) {
  error = false;
  int32_t ok = 0;
  int32_t exists = 0;
  VMFILEEXISTS(name, ok, exists, status);
  if (failed(status, "VMTCLF")) {
    error = true;
    return false;
  }
  std::string message;
  bool opened = false;
  if (ok != 0 && exists != 0) {
    if (fileSize(name) != 0) {
      // Someone else's file: it is not ours to delete.
      if (!quiet) {
        VMTO1("Unable to delete existing version of file \\b%t", name, 0, status);
        if (failed(status, "VMTCLF")) error = true;
      }
      return false;
    }
    opened = units().open(unit, name, UnitOpen::OldUpdate, UnitForm::Stream, message) == 0;
  } else {
    opened = units().open(unit, name, UnitOpen::New, UnitForm::Stream, message) == 0;
  }
  if (opened) return true;
  if (!quiet) {
    VMTO1("Unable to open new file \\b%t", name.empty() ? " " : name, 0, status);
    if (failed(status, "VMTCLF")) error = true;
  }
  return false;
}

// The name of the compiler that built this program (6 characters).
bool compilerName(std::string& cmpile, Text status, std::string_view trace) {
  cmpile.assign(6, ' ');
  VMCCMP(cmpile, status);
  return !failed(status, trace);
}

// Layout A is the own layout of "LF90" builds; layout B of the six others.
// 'A', 'B', or 0 for a compiler outside the seven.
char ownLayout(std::string_view cmpile) {
  const std::string_view name = trimRight(cmpile);
  if (name == "LF90") return 'A';
  for (std::string_view b : {"LF95", "IF32", "IF64", "GF32", "GF64", "IF64IT"}) {
    if (name == b) return 'B';
  }
  return 0;
}

// Whether `name` has the layout this build does not read: `own` receives this
// build's layout ('A' or 'B'), `other` the answer of the test. False when the
// caller must return (the status holds the error, traced with `trace`).
bool testOtherLayout(std::string_view name, std::string_view trace, Text status, char& own,
                     bool& other) {
  std::string cmpile;
  if (!compilerName(cmpile, status, trace)) return false;
  own = ownLayout(cmpile);
  if (own == 0) {
    failInternal(status, "E-Unexpected CMPILE", trace);
    return false;
  }
  int32_t done = 0;
  int32_t yes = 0;
  VMTCLF(own == 'A' ? "fuq" : "laq", name, " ", " ", 1, done, yes, status);
  if (failed(status, trace)) return false;
  other = done == 1 && yes == 1;
  return true;
}

}  // namespace

// Reads the file `inputName` in the layout of `readCode`, testing it ("laq",
// "fuq") or copying it record by record ("lah", "fuj") into `outputName` in the
// layout of `writeCode` (blank: no output). done and yes are both 1 when the
// input has the layout read, or was copied to its end. A copy that stopped
// early is deleted.
void VMTCLF(std::string_view readCode, std::string_view inputName, std::string_view writeCode,
            std::string_view outputName, int32_t quiet, int32_t& done, int32_t& yes,
            Text status) {
  done = 0;
  yes = 0;
  const std::string_view rc = trimRight(readCode);
  const std::string_view wc = trimRight(writeCode);
  Job job;
  job.readA = rc == "laq" || rc == "lah";
  job.test = rc == "laq" || rc == "fuq";
  job.output = !wc.empty();
  job.writeA = wc == "lah";
  job.quiet = quiet != 0;
  if (!job.readA && rc != "fuq" && rc != "fuj") {
    failInternal(status, "E-Unexpected RDFLTP", "VMTCLF");
    return;
  }
  if (job.output && wc != "lah" && wc != "fuj") {
    failInternal(status, "E-Unexpected WRFLTP", "VMTCLF");
    return;
  }

  VMUNIT("new", job.in, status);
  if (failed(status, "VMTCLF")) return;
  VMUNIT("new", job.out, status);
  if (failed(status, "VMTCLF")) return;

  const std::string inName(trimRight(inputName));
  const std::string outName(trimRight(outputName));
  bool outputOpen = false;
  // A copy that fails part-way (a write error, a damaged input) leaves nothing
  // behind: both files are let go of, the partial output (ours: made here, or
  // the empty name reserved for it) is deleted and the units go back to the pool.
  const auto abandon = [&] {
    if (units().isConnected(job.in)) units().close(job.in, false);
    if (outputOpen && units().isConnected(job.out)) units().discard(job.out, true);
    std::string own = blanks(kStatusLength);
    VMUNIT("end", job.in, own);
    VMUNIT("end", job.out, own);
  };
  Outcome outcome = Outcome::No;
  bool noted = false;  // the input turned out not to be of the layout read
  std::string message;
  if (units().open(job.in, inName, UnitOpen::Old, UnitForm::Stream, message) != 0 ||
      (job.inSize = fileSize(inName)) < 0) {
    if (!job.quiet) {
      VMTO1("Unable to open old file \\b%t", inName.empty() ? " " : inName, 0, status);
      if (failed(status, "VMTCLF")) return abandon();
    }
  } else {
    bool error = false;
    if (job.output) {
      outputOpen = openOutput(job.out, outName, job.quiet, status, error);
      if (error) return abandon();
      if (outputOpen && job.writeA && !writeBytes(job.out, &kFileMark, 1, status)) return abandon();
    }
    if (!job.output || outputOpen) {
      outcome = readRecords(job, status);
      if (outcome == Outcome::Error) return abandon();
      noted = outcome == Outcome::No;
    }
  }

  done = 1;
  yes = outcome == Outcome::Yes ? 1 : 0;
  if (yes == 0 && !job.quiet && noted) {
    const std::string note =
        "The file is not in the " + std::string(job.readA ? kLayoutA : kLayoutB);
    VMTO1("\\n %t.", note, 0, status);
    if (failed(status, "VMTCLF")) return abandon();
  }
  if (units().isConnected(job.in)) units().close(job.in, false);
  if (outputOpen) {
    const int iostat = units().close(job.out, yes == 0);
    if (iostat != 0 && yes != 0) {
      // The bytes still buffered could not be written: the copy is incomplete.
      VMWERR(job.out, iostat, status);
      PERETM("VMTCLF", status);
      return abandon();
    }
  }
  VMUNIT("end", job.in, status);
  if (failed(status, "VMTCLF")) return;
  VMUNIT("end", job.out, status);
  if (failed(status, "VMTCLF")) return;
}

// Writes a layout-A length marker of `value`: form "s" a start marker (value L),
// "e" an end marker (value L + k + 1). extraBytes receives the marker's extra
// bytes. A value the marker cannot hold (below 0, or 2^30 or more) is refused.
void WR_LSE(int32_t unit, std::string_view form, int32_t value, int32_t& extraBytes, Text status) {
  const bool start = blankEqual(form, "s");
  if (!start && !blankEqual(form, "e")) {
    failInternal(status, "E-Unexpected ACTION", "WR_LSE");
    return;
  }
  if (value < 0 || value > kMaxMarkerValue) {
    fail(status, "E-Record too long for the " + std::string(kLayoutA), "WR_LSE");
    return;
  }
  const int32_t k = extraBytesFor(value);
  unsigned char bytes[4];
  bytes[0] = static_cast<unsigned char>((value % 64) * 4 + k);
  for (int32_t j = 1; j <= k; ++j) bytes[j] = static_cast<unsigned char>((value / 64) >> (8 * (j - 1)));
  const std::size_t n = static_cast<std::size_t>(k) + 1;
  if (!start) std::reverse(bytes, bytes + n);
  if (const int iostat = units().writeBytes(unit, bytes, n); iostat != 0) {
    VMWERR(unit, iostat, status);
    PERETM("WR_LSE", status);
    return;
  }
  extraBytes = k;
}

// Reads a layout-A start marker. At the end of the file: length and extraBytes
// -1 and endOfFile 1. A marker cut short by the end of the file is a read failure.
void GET_RL(int32_t unit, int32_t /*spare*/, int32_t& length, int32_t& extraBytes,
            int32_t& endOfFile, Text status) {
  endOfFile = 0;
  unsigned char first = 0;
  std::size_t got = 0;
  int iostat = readSome(unit, &first, 1, got);
  // 80 is an end-of-file status of one run time.
  if (iostat < 0 || iostat == 80) {
    length = -1;
    extraBytes = -1;
    endOfFile = 1;
    return;
  }
  if (iostat != 0) {
    readFailed(unit, iostat, status, "GET_RL");
    return;
  }
  const int32_t k = first & 3;
  unsigned char more[3];
  if (iostat = readExactly(unit, more, static_cast<std::size_t>(k)); iostat != 0) {
    readFailed(unit, iostat, status, "GET_RL");
    return;
  }
  uint32_t value = first;
  for (int32_t j = 1; j <= k; ++j) value |= uint32_t{more[j - 1]} << (8 * j);
  length = static_cast<int32_t>(value >> 2);
  extraBytes = k;
}

// The test made while an old unformatted file is opened: reason becomes 21 for
// a layout-B file where layout A is read, 22 for a layout-A file where layout B
// is read, and is otherwise left alone.
void VMLAHTBF(std::string_view name, int32_t& reason, Text status) {
  int32_t test = 0;
  VMTLF(test, status);
  if (failed(status, "VMLAHTBF")) return;
  if (test == 0) return;
  char own = 0;
  bool other = false;
  if (!testOtherLayout(name, "VMLAHTBF", status, own, other)) return;
  if (other) reason = own == 'A' ? 21 : 22;
}

// Whether an old file is to be converted before it is opened: nameToOpen is the
// converted copy's name when one was made (converted 1), else the name itself.
void VMCVBF(std::string_view name, int32_t& converted, Text nameToOpen, Text status) {
  converted = 0;
  if (name.size() > nameToOpen.size()) {
    failInternal(status, "E-CONVNM not long enough", "VMCVBF");
    return;
  }
  fill(nameToOpen, name);
  std::string cmpile;
  if (!compilerName(cmpile, status, "VMCVBF")) return;
  if (ownLayout(cmpile) == 0) return;
  int32_t convert = 0;
  int32_t report = 0;
  VMCLF(convert, report, status);
  if (failed(status, "VMCVBF")) return;
  if (convert == 0) return;
  VMLAHCVB(name, report, converted, nameToOpen, status);
  if (failed(status, "VMCVBF")) return;
}

// Converts a file of the other layout into a temporary copy (suffix ".tmg" in
// the TEMP directory) of this build's layout. A file of this build's layout is
// left alone (converted 0, nameToOpen the name itself).
void VMLAHCVB(std::string_view name, int32_t report, int32_t& converted, Text nameToOpen,
              Text status) {
  converted = 0;
  if (name.size() > nameToOpen.size()) {
    failInternal(status, "E-CONVNM not long enough", "VMLAHCVB");
    return;
  }
  fill(nameToOpen, name);
  char own = 0;
  bool other = false;
  if (!testOtherLayout(name, "VMLAHCVB", status, own, other)) return;
  if (!other) return;

  const std::string_view readCode = own == 'A' ? "fuj" : "lah";
  const std::string_view writeCode = own == 'A' ? "lah" : "fuj";
  const std::string_view ownWords = own == 'A' ? kLayoutA : kLayoutB;
  const std::string_view otherWords = own == 'A' ? kLayoutB : kLayoutA;
  int32_t done = 0;
  int32_t yes = 0;
  for (int32_t attempt = 1; attempt <= 30; ++attempt) {
    std::string temporary(512, ' ');
    VMLAHTMN(".tmg", temporary, status);
    if (failed(status, "VMLAHCVB")) return;
    VMTCLF(readCode, name, writeCode, temporary, 1, done, yes, status);
    if (failed(status, "VMLAHCVB")) return;
    if (done == 1 && yes == 1) {
      converted = 1;
      fill(nameToOpen, temporary);
      if (report != 0) {
        VMTO2(" [File \"%t\"\\n   in the " + std::string(otherWords) + "\\n",
              "   was converted to \"%t\"\\n   in the " + std::string(ownWords) + ".]",
              usedPart(name), usedPart(temporary), 0, 0, status);
        if (failed(status, "VMLAHCVB")) return;
      }
      return;
    }
    // The name reserved for this attempt is not kept.
    platform::removeFile(trimRight(temporary));
  }
  VMTO1("ThisTry=%i", " ", 31, status);
  if (failed(status, "VMLAHCVB")) return;
  failInternal(status, "E-Could not do file conversion", "VMLAHCVB");
}

}  // namespace vm
