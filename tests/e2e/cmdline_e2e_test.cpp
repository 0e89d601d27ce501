// End-to-end runs of the test driver with command lines that do not fit: an
// argument longer than 512 characters, or arguments that together pass the
// 1024 characters of the rebuilt line. Such a line is refused before any file
// is opened, created or deleted; one that fits exactly is taken whole. Each
// test runs both builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/run_process.h"

namespace vm::e2e {
namespace {

class CommandLineRun : public ProgramRun {
 protected:
  // A relative name of exactly N characters: four directories of 100
  // characters each (made here), then a file name of LETTER ending in SUFFIX.
  std::string longName(char letter, std::size_t n, const std::string& suffix) {
    std::string name;
    for (int k = 0; k < 4; ++k) name += std::string(99, 'd') + "/";
    std::filesystem::create_directories(path(name));
    name += std::string(n - name.size() - suffix.size(), letter) + suffix;
    EXPECT_EQ(name.size(), n);
    return name;
  }

  // Every file below the run's directory.
  std::set<std::string> files() const {
    std::set<std::string> all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
      if (!entry.is_directory()) all.insert(entry.path().lexically_relative(dir_).string());
    }
    return all;
  }

  ProcessResult run(const std::vector<std::string>& args) {
    std::vector<std::string> options = {"--"};
    options.insert(options.end(), args.begin(), args.end());
    ProcessResult result = runProcess({program_, options, "", dir_, {"OMP_NUM_THREADS=2"}});
    result.out = normalise(result.out, dir_, program_);
    return result;
  }
};

TEST_P(CommandLineRun, ANameIsNeverCut) {
  const std::string existing = longName('x', 512, ".har");    // names an existing file
  const std::string sti = longName('s', 510, ".sti");         // an existing Stored-input file
  const std::string existing501 = longName('e', 501, ".har");  // what a cut line would leave
  const std::string argumentLimit =
      "   Maximum number of characters accepted in one argument is 512 but";
  const std::string lineLimit =
      "   Maximum number of characters accepted in the command line is 1024 but";

  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string created;              // the log a run that fits writes; empty when refused
    std::vector<std::string> message;  // the lines of a refusal
  };
  const std::vector<Case> cases = {
      {"512", {"-log", longName('g', 512, ".log")}, longName('g', 512, ".log"), {}},
      {"513",
       {"-log", existing + "y"},
       "",
       {argumentLimit, "    argument 2 has 513 characters.",
        "   (E-Argument too long on command line)"}},
      {"516",
       {"-log", existing + ".log"},
       "",
       {argumentLimit, "    argument 2 has 516 characters.",
        "   (E-Argument too long on command line)"}},
      // Two names under 512 whose line passes 1024 by ten characters: the cut
      // line would leave the name of the existing file.
      {"1034",
       {"-sti", sti, "-log", existing501 + std::string(10, 'z')},
       "",
       {lineLimit, "    the arguments joined into one line have 1034 characters.",
        "   (E-Command line too long)"}},
      {"1024", {"-sti", sti, "-log", longName('l', 501, ".log")}, longName('l', 501, ".log"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(path(existing), "an existing file\n");
    writeFile(path(existing501), "another existing file\n");
    writeFile(path(sti), "");
    std::set<std::string> before = files();
    const ProcessResult r = run(c.args);
    EXPECT_EQ(readFile(path(existing)), "an existing file\n");
    EXPECT_EQ(readFile(path(existing501)), "another existing file\n");
    EXPECT_EQ(readFile(path(sti)), "");
    if (c.created.empty()) {
      EXPECT_EQ(r.exitCode, 1);
      std::vector<std::string> wanted = {"  %% Problem reading the command line."};
      wanted.insert(wanted.end(), c.message.begin(), c.message.end());
      wanted.insert(wanted.end(), {"   (ERROR RETURN FROM ROUTINE: VMSTRT)",
                                   "  (The program terminated with an error.)",
                                   " (Output has also been written to log file 'vmxx1.log'.)"});
      EXPECT_TRUE(inOrder(r.out, wanted)) << r.out;
      EXPECT_FALSE(has(r.out, "  Operating system is Unix")) << r.out;
      // Nothing but the run's temporary log was made.
      before.insert("vmxx1.log");
      EXPECT_EQ(files(), before);
      std::filesystem::remove(path("vmxx1.log"));
    } else {
      EXPECT_EQ(r.exitCode, 0) << r.out;
      EXPECT_TRUE(has(r.out, "  (The program has completed without error.)")) << r.out;
      EXPECT_TRUE(has(readFile(path(c.created)), "  (The program has completed without error.)"));
      before.insert(c.created);
      EXPECT_EQ(files(), before);
      std::filesystem::remove(path(c.created));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, CommandLineRun,
                         ::testing::Values(Build{"vm_driver64", false}, Build{"vm_driver32", true}),
                         [](const ::testing::TestParamInfo<Build>& info) {
                           return info.param.build32 ? std::string("Build32") : std::string("Build64");
                         });

}  // namespace
}  // namespace vm::e2e
