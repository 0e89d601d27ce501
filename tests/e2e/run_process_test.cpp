// The normaliser of the end-to-end tests, on lines that the library's own
// formatter writes: a directory or program path must be masked whether it fits
// its caption's line, moves to a line of its own or is cut into several lines,
// so that the tests pass wherever the tree lies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subs/run/linewriters.h"
#include "subs/run/text.h"
#include "tests/e2e/run_process.h"
#include "tests/support/capture.h"

namespace vm::e2e {
namespace {

class NormaliseTest : public test::LibraryTest {
 protected:
  // What the terminal shows for one VMTO1 line with NAME, as the output of a
  // process: lines ending in a line end.
  std::string written(std::string_view piece, const std::string& name) {
    clearOutput();
    std::string status = status70();
    VMTO1(piece, name, 0, status);
    EXPECT_TRUE(isBlank(status)) << status;
    std::string text;
    for (const std::string& line : out()) text += line + "\n";
    return text;
  }
};

TEST_F(NormaliseTest, DirectoryAndProgramAreMaskedWhereverTheirLinesWereCut) {
  // Names of every length that matters, with and without blanks: the program
  // cuts a name longer than a line at a blank when it can (dropping the blank,
  // a trailing one) and otherwise at the line's width.
  std::string blanks = "/deep";
  while (blanks.size() < 190) blanks += "/a folder with blanks";
  const std::vector<std::string> names = {
      "/tmp/x",
      "/work/" + std::string(60, 'd'),
      "/work/" + std::string(100, 'd'),
      "/work/" + std::string(250, 'd'),
      blanks,
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string program = name + "/build/vm_driver64";
    const std::string dir = written("\\n Current directory is: %t\\n", name);
    EXPECT_EQ(normalise(dir, name, program), "  \n  Current directory is: <DIR>\n  \n") << dir;
    const std::string exe = written("\\n Full path name of running EXE is: %t", program);
    EXPECT_EQ(normalise(exe, name, program), "  \n  Full path name of running EXE is: <PROGRAM>\n")
        << exe;
  }
}

TEST_F(NormaliseTest, OnlyTheWholeNameIsMasked) {
  const std::string name = "/work/" + std::string(100, 'd');
  // Another name that begins like it, cut into lines, keeps its text.
  const std::string other = "/work/" + std::string(90, 'd') + "/elsewhere";
  const std::string text = written("\\n Current directory is: %t\\n", other);
  EXPECT_EQ(normalise(text, name, "/bin/prog"), text);
  // A line break that the program did not make is kept.
  EXPECT_EQ(normalise(" /work/dd\n/work/dd\n", "/work/dd/work/dd", "/bin/prog"),
            " /work/dd\n/work/dd\n");
}

}  // namespace
}  // namespace vm::e2e
