// Dates, clock times and elapsed time: the date and time texts that stamp a
// run, the day of the year, the elapsed-time stamp taken at the start of a run
// and the " Total elapsed time is:" line written at its end.
//
// The stamping routines (VMDATE, VMIELAPS, VMRELAPS2, VMRELAPS, VMTDC) are
// tolerant when the status already holds an error on entry or the run is
// stopping: they then carry on past a failure of a routine they call, with the
// values they have, so that the finish of a run still prints its closing lines.
#include "subs/run/dates.h"

#include <array>
#include <climits>
#include <string>

#include "platform/os.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/formatter.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/status.h"

namespace vm {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {
    "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::array<std::string_view, 12> kMonthCodes = {
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12"};
// Days of the months before each month in a year of 365 days.
constexpr std::array<int32_t, 12> kDaysBefore = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// The date text before the clock is read (written in pieces: "??-" would be
// a trigraph to older compilers).
constexpr std::string_view kUnknownDate = "??" "-???" "-????";

constexpr std::string_view kTotalCaption = " Total elapsed time is:";

// Whether the run is stopping (run-control position 21).
bool stopping() {
  int32_t flag = 0;
  VMISTP(flag);
  return flag != 0;
}

// Tolerant mode: the status held an error on entry, or the run is stopping.
bool tolerant(bool errorOnEntry) { return errorOnEntry || stopping(); }

// After a call of another routine: true (with the trace line written) when it
// failed and the caller must return; false when it succeeded or the caller is
// tolerant and carries on.
bool mustReturn(std::string_view status, bool errorOnEntry, std::string_view name) {
  if (!isError(status) || tolerant(errorOnEntry)) return false;
  PERET(name);
  return true;
}

// v with `width` digits, leading zeros included (so the day and the year never
// begin with a blank); asterisks when it does not fit or is negative.
std::string zeroPadded(int v, std::size_t width) {
  std::string s = rightAligned(v, width);
  if (v < 0) return std::string(width, '*');
  for (char& c : s) {
    if (c == ' ') c = '0';
  }
  return s;
}

// The month's place in the table (0 to 11), or -1.
int monthIndex(std::string_view name) {
  for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
    if (blankEqual(name, kMonthNames[i])) return static_cast<int>(i);
  }
  return -1;
}

// The elapsed text of S seconds; the parts that are zero are left out.
std::string elapsedText(int64_t seconds) {
  if (seconds <= 0) return "less than one second.";
  const int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  const int64_t hours = rest / 3600;
  rest %= 3600;
  const int64_t minutes = rest / 60;
  const int64_t secs = rest % 60;
  std::string text;
  if (days != 0) text += rightAligned(days, 4) + " days, ";
  if (hours != 0) text += rightAligned(hours, 2) + " hours, ";
  if (minutes != 0) text += rightAligned(minutes, 2) + " minutes, ";
  if (secs != 0) text += rightAligned(secs, 2) + " seconds.";
  return text;
}

int32_t clampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

// Today's date as "DD-MMM-YYYY", for example "03-MAR-2016".
void VMDATE(Text date, Text status) {
  const bool errorOnEntry = isError(status);
  fill(date, kUnknownDate);
  const platform::LocalDateTime now = platform::localNow();

  std::string monthName(3, ' ');
  VMMNTH(zeroPadded(now.month, 2), monthName, status);
  if (mustReturn(status, errorOnEntry, "VMDATE")) return;

  std::string work = zeroPadded(now.day, 2) + "-" + monthName + "-" + zeroPadded(now.year, 4);
  TBTRCS(Text(work).sub(3, 3), "UPPER", status);
  if (mustReturn(status, errorOnEntry, "VMDATE")) return;
  fill(date, work);
}

// The clock time as "HH:MM:SS" on the 24-hour clock. Never fails.
void VMTIME(Text time, Text /*status*/) {
  fill(time, "??:??:??");
  const platform::LocalDateTime now = platform::localNow();
  fill(time, zeroPadded(now.hour, 2) + ":" + zeroPadded(now.minute, 2) + ":" +
                 zeroPadded(now.second, 2));
}

// Month digits "01" to "12" to the month name JAN to DEC.
void VMMNTH(std::string_view monthDigits, Text monthName, Text status) {
  for (std::size_t i = 0; i < kMonthCodes.size(); ++i) {
    if (monthDigits == kMonthCodes[i]) {
      fill(monthName, kMonthNames[i]);
      return;
    }
  }
  fill(monthName, "???");
  if (isError(status)) return;
  failInternal(status, "E-Unexpected MM", "VMMNTH");
}

// Month name JAN to DEC (upper case only) to its number; ok 0 and the number
// unchanged for anything else.
void VMCMN(std::string_view monthName, int32_t& month, int32_t& ok) {
  const int i = monthIndex(monthName);
  ok = i >= 0 ? 1 : 0;
  if (i >= 0) month = i + 1;
}

// Day of the year of the given date; every year divisible by 4 is a leap
// year. Callers pass months 1 to 12 (from VMCMN); another month gives -1.
int32_t VMDNO(int32_t month, int32_t day, int32_t year) {
  if (month < 1 || month > 12) return -1;
  int32_t dayNo = day + kDaysBefore[static_cast<std::size_t>(month - 1)];
  if (month >= 3 && year % 4 == 0) ++dayNo;
  return dayNo;
}

// The elapsed-time stamp of now: year, day of the year and second of the day.
void VMIELAPS(int32_t& year, int32_t& dayOfYear, int32_t& secondOfDay, Text status) {
  const bool errorOnEntry = isError(status);
  year = -1;
  dayOfYear = -1;
  secondOfDay = -1;

  std::string date(11, ' ');
  std::string time(8, ' ');
  VMDATE(date, status);
  if (mustReturn(status, errorOnEntry, "VMIELAPS")) return;
  VMTIME(time, status);
  if (mustReturn(status, errorOnEntry, "VMIELAPS")) return;

  const std::string_view d = date;
  const std::string_view t = time;
  // Read into a local: a failed conversion must leave the year at -1.
  int32_t yearRead = 0;
  VMCHTI(d.substr(7, 4), yearRead, status);
  if (mustReturn(status, errorOnEntry, "VMIELAPS")) return;
  year = yearRead;
  int32_t dayOfMonth = 0;
  VMCHTI(d.substr(0, 2), dayOfMonth, status);
  if (mustReturn(status, errorOnEntry, "VMIELAPS")) return;

  const std::string_view name = d.substr(3, 3);
  const int month = monthIndex(name);
  if (month < 0) {
    // Only a clock giving an impossible month gets here. A tolerant caller
    // still gets the second of the day.
    if (!isError(status)) failInternal(status, "E-Unexpected Month: " + std::string(name), "VMIELAPS");
    if (!tolerant(errorOnEntry)) return;
  } else {
    dayOfYear = dayOfMonth + kDaysBefore[static_cast<std::size_t>(month)];
    if (month >= 2 && year % 4 == 0) ++dayOfYear;
  }

  int32_t hours = 0, minutes = 0, seconds = 0;
  VMCHTI(t.substr(0, 2), hours, status);
  if (mustReturn(status, errorOnEntry, "VMIELAPS")) return;
  VMCHTI(t.substr(3, 2), minutes, status);
  if (mustReturn(status, errorOnEntry, "VMIELAPS")) return;
  VMCHTI(t.substr(6, 2), seconds, status);
  if (mustReturn(status, errorOnEntry, "VMIELAPS")) return;
  secondOfDay = hours * 3600 + minutes * 60 + seconds;
}

// Measures the time since the start stamp, returns it as a text with its
// length and writes the captions with it to the terminal and the log. At the
// end of a run (caption " Total elapsed time is:" and three blank captions)
// the seconds also go to the report file when one is open.
void VMRELAPS2(std::string_view caption1, std::string_view caption2, std::string_view caption3,
               std::string_view caption4, int32_t startYear, int32_t startDay,
               int32_t startSecond, Text elapsed, int32_t& length, Text status) {
  const bool errorOnEntry = isError(status);
  fill(elapsed, "");
  length = 1;

  int32_t year = -1, day = -1, second = -1;
  VMIELAPS(year, day, second, status);
  if (mustReturn(status, errorOnEntry, "VMRELAPS2")) return;

  // Every year boundary counts 365 days, leap years included.
  const int64_t seconds =
      ((static_cast<int64_t>(year) - startYear) * 365 + day - startDay) * 86400 + second - startSecond;

  if (blankEqual(caption1, kTotalCaption) && isBlank(caption2) && isBlank(caption3) &&
      isBlank(caption4)) {
    // The report line must not disturb the caller's status.
    std::string own(kStatusLength, ' ');
    int32_t reportOn = 0, reportUnit = 0;
    VMRPT(reportOn, reportUnit, own);
    if (!isError(own) && reportOn == 1) {
      VMTOG('f', reportUnit, "TotalElapsedSeconds = %i", "\\x", "\\x", " ", " ", " ",
            clampToInt32(seconds), 0, 0.0f, 0.0f, own);
    }
  }

  const std::string text = elapsedText(seconds);
  fill(elapsed, text);
  length = static_cast<int32_t>(text.size());

  const std::array<std::string_view, 4> captions = {caption1, caption2, caption3, caption4};
  std::size_t key = 0;
  for (std::size_t i = captions.size(); i-- > 0;) {
    if (!isBlank(captions[i])) {
      key = i;
      break;
    }
  }
  for (std::size_t i = 0; i < key; ++i) VMTOWE('t', 0, 'x', captions[i]);
  const std::string_view keyCaption = usedPart(captions[key]);
  if (keyCaption.size() + text.size() <= 78) {
    VMTOWE('t', 0, 'x', std::string(keyCaption) + " " + text);
  } else {
    VMTOWE('t', 0, 'x', captions[key]);
    VMTOWE('t', 0, 'x', "  " + text);
  }
}

// VMRELAPS2 for callers that want only the lines written.
void VMRELAPS(std::string_view caption1, std::string_view caption2, std::string_view caption3,
              std::string_view caption4, int32_t startYear, int32_t startDay,
              int32_t startSecond, Text status) {
  const bool errorOnEntry = isError(status);
  std::string elapsed(80, ' ');
  int32_t length = 0;
  VMRELAPS2(caption1, caption2, caption3, caption4, startYear, startDay, startSecond, elapsed,
            length, status);
  if (mustReturn(status, errorOnEntry, "VMRELAPS")) return;
}

// The time-and-date text "at HH:MM:SS on DD-MMM-YYYY", blank-padded; TMDATE
// must hold at least 40 characters.
void VMTDC(Text tmdate, Text status) {
  const bool errorOnEntry = isError(status);
  std::string date(11, ' ');
  std::string time(8, ' ');
  VMDATE(date, status);
  if (mustReturn(status, errorOnEntry, "VMTDC")) return;
  VMTIME(time, status);
  if (mustReturn(status, errorOnEntry, "VMTDC")) return;

  if (tmdate.size() <= 25) {
    failInternal(status, tolerant(errorOnEntry) ? "E-LEN(TMDATE) problem" : "E-TMDATE too short",
                 "VMTDC");
    return;
  }
  if (tmdate.size() < 40) {
    failInternal(status, "E-LEN(TMDATE) problem", "VMTDC");
    return;
  }
  fill(tmdate, "at " + time + " on " + date);
}

}  // namespace vm
