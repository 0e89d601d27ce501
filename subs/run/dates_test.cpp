#include "subs/run/dates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/runstate.h"
#include "platform/os.h"
#include "subs/run/runcontrol.h"
#include "subs/run/unitpool.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm::test {

namespace {

std::string trace(const std::string& name) { return "   (ERROR RETURN FROM ROUTINE: " + name + ")"; }

// The clock stands at 14:05:09 on 3 March 2016 unless a test moves it.
class Dates : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    now = {2016, 3, 3, 14, 5, 9};
    platform::setClockForTests([this] { return now; });
    VMSRPT(0, 0);  // no report file, as the start of a run leaves it
  }
  void TearDown() override {
    platform::setClockForTests({});
    LibraryTest::TearDown();
  }

  // Runs VMRELAPS2 with a start stamp S seconds before the clock's stamp
  // (2016, day 63, second 50709); the formula is linear, so the start second
  // may fall below 0.
  std::string elapsedFor(int64_t s, int32_t& length,
                         std::vector<std::string> captions = {" Total elapsed time is:", "", "", ""}) {
    std::string text(80, '#');
    std::string status(70, ' ');
    VMRELAPS2(captions[0], captions[1], captions[2], captions[3], 2016, 63,
              static_cast<int32_t>(50709 - s), text, length, status);
    EXPECT_EQ(status, blanks(70));
    return text;
  }

  platform::LocalDateTime now;
};

TEST_F(Dates, DateTextFromTheClock) {
  struct Case {
    platform::LocalDateTime clock;
    std::string date;
  };
  const std::vector<Case> cases = {
      {{2016, 3, 3, 0, 0, 0}, "03-MAR-2016"},
      {{1999, 12, 31, 0, 0, 0}, "31-DEC-1999"},
      {{2001, 1, 1, 0, 0, 0}, "01-JAN-2001"},
      // Leading zeros of the day and the year.
      {{987, 7, 9, 0, 0, 0}, "09-JUL-0987"},
  };
  for (const Case& c : cases) {
    now = c.clock;
    std::string date(11, ' ');
    std::string status(70, ' ');
    VMDATE(date, status);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(status, blanks(70));
  }
  // Longer variables are blank-padded, shorter ones cut.
  now = {2016, 3, 3, 14, 5, 9};
  std::string longDate(15, 'x');
  std::string shortDate(6, 'x');
  std::string status = "W-kept";
  VMDATE(longDate, status);
  VMDATE(shortDate, status);
  EXPECT_EQ(longDate, "03-MAR-2016    ");
  EXPECT_EQ(shortDate, "03-MAR");
  EXPECT_EQ(status, "W-kept");
  EXPECT_TRUE(out().empty());
}

TEST_F(Dates, TimeTextFromTheClock) {
  std::string time(8, ' ');
  std::string status(70, ' ');
  VMTIME(time, status);
  EXPECT_EQ(time, "14:05:09");
  now = {2016, 3, 3, 0, 0, 0};
  std::string longTime(10, 'x');
  VMTIME(longTime, status);
  EXPECT_EQ(longTime, "00:00:00  ");
  now = {2016, 3, 3, 23, 59, 58};
  std::string shortTime(5, 'x');
  VMTIME(shortTime, status);
  EXPECT_EQ(shortTime, "23:59");
  EXPECT_EQ(status, blanks(70));
}

TEST_F(Dates, MonthDigitsToNames) {
  const char* names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int m = 1; m <= 12; ++m) {
    std::string digits = (m < 10 ? "0" : "") + std::to_string(m);
    std::string name(3, ' ');
    std::string status(70, ' ');
    VMMNTH(digits, name, status);
    EXPECT_EQ(name, names[m - 1]);
    EXPECT_EQ(status, blanks(70));
  }
  for (const std::string bad : {"13", "00", " 1", "1 "}) {
    clearOutput();
    std::string name(3, 'x');
    std::string status(70, ' ');
    VMMNTH(bad, name, status);
    EXPECT_EQ(name, "???") << bad;
    EXPECT_EQ(status, fixed("E-Unexpected MM", 70));
    EXPECT_EQ(out(), joined({internalErrorReport(), errorOrigin("VMMNTH", "E-Unexpected MM")}));
  }
  // An error already in the status is kept and nothing is reported.
  clearOutput();
  std::string name(3, 'x');
  std::string status = "E-earlier";
  VMMNTH("13", name, status);
  EXPECT_EQ(name, "???");
  EXPECT_EQ(status, "E-earlier");
  EXPECT_TRUE(out().empty());
}

TEST_F(Dates, MonthNamesToNumbers) {
  const char* names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int m = 1; m <= 12; ++m) {
    int32_t month = -7, ok = -7;
    VMCMN(names[m - 1], month, ok);
    EXPECT_EQ(month, m);
    EXPECT_EQ(ok, 1);
  }
  for (const std::string bad : {"jan", "Jan", "JUNE", "XYZ", "   "}) {
    int32_t month = -7, ok = -7;
    VMCMN(bad, month, ok);
    EXPECT_EQ(month, -7) << bad;
    EXPECT_EQ(ok, 0) << bad;
  }
}

TEST_F(Dates, DayOfTheYear) {
  struct Case {
    int32_t month, day, year, dayNo;
  };
  const Case cases[] = {
      {3, 1, 2016, 61}, {3, 1, 2015, 60},    {1, 31, 2015, 31},  {1, 31, 2016, 31},
      {2, 29, 2016, 60}, {2, 28, 2015, 59},  {12, 31, 2016, 366}, {12, 31, 2015, 365},
      // Every year divisible by 4 is a leap year here, 1900 included.
      {3, 1, 1900, 61},
      // Outside months 1 to 12 there is no day of the year.
      {0, 1, 2016, -1}, {13, 1, 2016, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VMDNO(c.month, c.day, c.year), c.dayNo) << c.month << "/" << c.day << "/" << c.year;
  }
}

TEST_F(Dates, StampOfNow) {
  int32_t year = 0, day = 0, second = 0;
  std::string status(70, ' ');
  VMIELAPS(year, day, second, status);
  EXPECT_EQ(year, 2016);
  EXPECT_EQ(day, 63);
  EXPECT_EQ(second, 14 * 3600 + 5 * 60 + 9);
  EXPECT_EQ(status, blanks(70));

  now = {2015, 12, 31, 23, 59, 59};
  VMIELAPS(year, day, second, status);
  EXPECT_EQ(year, 2015);
  EXPECT_EQ(day, 365);
  EXPECT_EQ(second, 86399);
}

TEST_F(Dates, ImpossibleMonthFailsUnlessTolerant) {
  now = {2016, 13, 3, 14, 5, 9};
  int32_t year = 0, day = 0, second = 0;
  std::string status(70, ' ');
  VMIELAPS(year, day, second, status);
  EXPECT_EQ(status, fixed("E-Unexpected MM", 70));
  EXPECT_EQ(year, -1);
  EXPECT_EQ(day, -1);
  EXPECT_EQ(second, -1);
  EXPECT_EQ(out(), joined({internalErrorReport(), errorOrigin("VMMNTH", "E-Unexpected MM"),
                           {trace("VMDATE"), trace("VMIELAPS")}}));

  // While the run is stopping the stamp is still taken as far as it can be,
  // and no trace line is added.
  clearOutput();
  VMSSTP(1);
  status = blanks(70);
  VMIELAPS(year, day, second, status);
  EXPECT_EQ(status, fixed("E-Unexpected MM", 70));
  EXPECT_EQ(year, 2016);
  EXPECT_EQ(day, -1);
  EXPECT_EQ(second, 50709);
  EXPECT_EQ(out(), joined({internalErrorReport(), errorOrigin("VMMNTH", "E-Unexpected MM")}));

  // An error on entry is tolerant too, and stays the error reported.
  clearOutput();
  VMSSTP(0);
  status = fixed("E-earlier", 70);
  VMIELAPS(year, day, second, status);
  EXPECT_EQ(status, fixed("E-earlier", 70));
  EXPECT_EQ(year, 2016);
  EXPECT_EQ(second, 50709);
  EXPECT_TRUE(out().empty());
}

TEST_F(Dates, UnreadableYearLeavesTheStampUnset) {
  // A year of five digits does not fit the date text ("****"), so it cannot be
  // read back: the stamp keeps its -1 values, the year included.
  now = {10000, 3, 3, 14, 5, 9};
  int32_t year = 7, day = 7, second = 7;
  std::string status(70, ' ');
  VMIELAPS(year, day, second, status);
  EXPECT_EQ(status, fixed("E-Character is not a digit", 70));
  EXPECT_EQ(year, -1);
  EXPECT_EQ(day, -1);
  EXPECT_EQ(second, -1);
  EXPECT_EQ(out().back(), trace("VMIELAPS"));
}

TEST_F(Dates, ElapsedTexts) {
  struct Case {
    int64_t seconds;
    std::string text;
  };
  const std::vector<Case> cases = {
      {5, " 5 seconds."},
      {65, " 1 minutes,  5 seconds."},
      {3600, " 1 hours, "},
      {86400 + 2 * 3600 + 3 * 60 + 4, "   1 days,  2 hours,  3 minutes,  4 seconds."},
      {86400, "   1 days, "},
      {120, " 2 minutes, "},
      {59 * 60 + 59, "59 minutes, 59 seconds."},
      {0, "less than one second."},
      {-10, "less than one second."},
  };
  for (const Case& c : cases) {
    int32_t length = 0;
    const std::string text = elapsedFor(c.seconds, length);
    EXPECT_EQ(text, fixed(c.text, 80)) << c.seconds;
    EXPECT_EQ(length, static_cast<int32_t>(c.text.size())) << c.seconds;
  }
}

TEST_F(Dates, ClosingLines) {
  int32_t length = 0;
  elapsedFor(5, length);
  // The caption keeps its own leading blank; mode x adds one more.
  EXPECT_EQ(out(), std::vector<std::string>{"  Total elapsed time is:  5 seconds."});

  // A text ending in a blank is written without it.
  clearOutput();
  elapsedFor(3600, length);
  EXPECT_EQ(out(), std::vector<std::string>{"  Total elapsed time is:  1 hours,"});

  // Captions before the key caption (the last non-blank one) get lines of
  // their own, blank ones included; those after it are not written.
  clearOutput();
  elapsedFor(5, length, {" First", "", " Key", "   "});
  EXPECT_EQ(out(), (std::vector<std::string>{"  First", "  ", "  Key  5 seconds."}));

  // All captions blank: the first is the key caption, with its used length 1.
  clearOutput();
  elapsedFor(5, length, {" ", " ", " ", " "});
  EXPECT_EQ(out(), std::vector<std::string>{"    5 seconds."});
}

TEST_F(Dates, LongCaptionPutsTheTextOnTheNextLine) {
  struct Case {
    std::size_t captionLength;
    int64_t seconds;  // text of 11 or 23 characters
    bool oneLine;
  };
  const Case cases[] = {
      {67, 5, true},    // 67 + 11 = 78
      {68, 5, false},   // 79
      {55, 65, true},   // 55 + 23 = 78
      {60, 65, false},  // 83
  };
  for (const Case& c : cases) {
    clearOutput();
    const std::string caption = std::string(c.captionLength, 'c') + "   ";
    int32_t length = 0;
    const std::string text = elapsedFor(c.seconds, length, {caption, "", "", ""});
    const std::string used = text.substr(0, static_cast<std::size_t>(length));
    const std::string keyCaption(c.captionLength, 'c');
    if (c.oneLine) {
      EXPECT_EQ(out(), std::vector<std::string>{" " + keyCaption + " " + used}) << c.captionLength;
    } else {
      EXPECT_EQ(out(), (std::vector<std::string>{" " + keyCaption, "   " + used})) << c.captionLength;
    }
  }
}

TEST_F(Dates, YearBoundariesCount365Days) {
  struct Case {
    platform::LocalDateTime end;
    int32_t startYear, startDay, startSecond;
    std::string text;
  };
  const std::vector<Case> cases = {
      // From 23:00 on 31 December 2015 to 01:00 on 1 January 2016.
      {{2016, 1, 1, 1, 0, 0}, 2015, 365, 82800, " 2 hours, "},
      // The same hours across the end of the leap year 2016 lose its extra
      // day: (365 + 1 - 366) days and 3600 - 82800 seconds.
      {{2017, 1, 1, 1, 0, 0}, 2016, 366, 82800, "less than one second."},
      // Ten years later (day 63 in both years), counting 365 days for each boundary.
      {{2026, 3, 4, 14, 5, 9}, 2016, 63, 50709, "3650 days, "},
  };
  for (const Case& c : cases) {
    now = c.end;
    std::string text(80, ' ');
    int32_t length = 0;
    std::string status(70, ' ');
    VMRELAPS2(" Elapsed:", " ", " ", " ", c.startYear, c.startDay, c.startSecond, text, length,
              status);
    EXPECT_EQ(text, fixed(c.text, 80));
  }
}

TEST_F(Dates, TotalSecondsGoToTheReportFile) {
  std::string status(70, ' ');
  int32_t unit = 0;
  VMUNIT("new", unit, status);
  ASSERT_EQ(status, blanks(70));
  std::string message;
  const std::string path = tempPath("report.txt");
  ASSERT_EQ(units().open(unit, path, UnitOpen::Replace, UnitForm::Formatted, message), 0);
  VMSRPT(1, unit);

  // Only the closing caption with three blank captions writes the seconds.
  VMRELAPS(" Elapsed:", " ", " ", " ", 2016, 63, 50709 - 7, status);
  VMRELAPS(" Total elapsed time is:   ", "", " ", "  ", 2016, 63, 50709 - 3725, status);
  VMRELAPS(" Total elapsed time is:", "x", " ", " ", 2016, 63, 50709 - 9, status);
  EXPECT_EQ(status, blanks(70));
  ASSERT_EQ(units().close(unit, false), 0);
  EXPECT_EQ(readFile(path), "TotalElapsedSeconds = 3725\n");

  // With the report file off nothing is written and nothing fails.
  VMSRPT(0, 0);
  clearOutput();
  VMRELAPS(" Total elapsed time is:", " ", " ", " ", 2016, 63, 50709 - 5, status);
  EXPECT_EQ(status, blanks(70));
  EXPECT_EQ(out(), std::vector<std::string>{"  Total elapsed time is:  5 seconds."});
}

TEST_F(Dates, ElapsedFailureTracesUnlessStopping) {
  now = {2016, 13, 3, 14, 5, 9};
  std::string status(70, ' ');
  VMRELAPS(" Total elapsed time is:", " ", " ", " ", 2016, 63, 50709, status);
  EXPECT_EQ(status, fixed("E-Unexpected MM", 70));
  EXPECT_EQ(out(), joined({internalErrorReport(), errorOrigin("VMMNTH", "E-Unexpected MM"),
                           {trace("VMDATE"), trace("VMIELAPS"), trace("VMRELAPS2"), trace("VMRELAPS")}}));

  // At the finish of a run the closing line is written all the same.
  clearOutput();
  VMSSTP(1);
  status = blanks(70);
  VMRELAPS(" Total elapsed time is:", " ", " ", " ", 2016, 63, 50709, status);
  EXPECT_EQ(status, fixed("E-Unexpected MM", 70));
  ASSERT_EQ(out().size(), internalErrorReport().size() + 4);
  EXPECT_EQ(out().back().rfind("  Total elapsed time is: ", 0), 0u) << out().back();
}

TEST_F(Dates, TimeAndDateText) {
  struct Case {
    std::size_t length;
    std::string statusIn;
    std::string error;  // empty: success
  };
  const std::vector<Case> cases = {
      {40, "", ""},
      {75, "", ""},
      {39, "", "E-LEN(TMDATE) problem"},
      {30, "", "E-LEN(TMDATE) problem"},
      {26, "", "E-LEN(TMDATE) problem"},
      {25, "", "E-TMDATE too short"},
      {10, "", "E-TMDATE too short"},
      // Tolerant: the status held an error on entry.
      {25, "E-earlier", "E-LEN(TMDATE) problem"},
  };
  for (const Case& c : cases) {
    clearOutput();
    std::string tmdate(c.length, 'x');
    std::string status = fixed(c.statusIn, 70);
    VMTDC(tmdate, status);
    if (c.error.empty()) {
      EXPECT_EQ(tmdate, fixed("at 14:05:09 on 03-MAR-2016", c.length));
      EXPECT_EQ(status, blanks(70));
      EXPECT_TRUE(out().empty());
    } else {
      EXPECT_EQ(tmdate, std::string(c.length, 'x')) << c.length;
      EXPECT_EQ(status, fixed(c.error, 70)) << c.length;
      EXPECT_EQ(out(), joined({internalErrorReport(), errorOrigin("VMTDC", c.error)})) << c.length;
    }
  }
  // While the run is stopping a short text also gets the second message.
  VMSSTP(1);
  clearOutput();
  std::string tmdate(25, 'x');
  std::string status(70, ' ');
  VMTDC(tmdate, status);
  EXPECT_EQ(status, fixed("E-LEN(TMDATE) problem", 70));
}

}  // namespace
}  // namespace vm::test
