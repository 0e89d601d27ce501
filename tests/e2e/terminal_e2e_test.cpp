// The program answered as its users answer it: at a terminal, typing each
// answer once its prompt has appeared, and through a pipe by a script that
// does the same. Each line must be acted on as soon as it has arrived.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/conversation.h"
#include "tests/e2e/run_process.h"

namespace vm::e2e {
namespace {

using Channel = Conversation::Channel;

struct ChannelCase {
  const char* name;
  Channel channel;
};
// Pipes first: a machine without pseudo-terminals skips only the terminal.
constexpr ChannelCase kChannels[] = {{"pipes", Channel::Pipes}, {"terminal", Channel::Terminal}};

class AnsweredRun : public ProgramRun {
 protected:
  // A folder of its own for one channel, holding the example's OLD and SUP.
  std::string folder(const std::string& name) {
    const std::string dir = path(name);
    std::filesystem::create_directories(dir);
    const std::filesystem::path source =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
    for (const char* file : {"old.har", "sup.har"}) writeFile(dir + "/" + file, readFile((source / file).string()));
    return dir;
  }
};

// The three names and a command, each sent only after the program has asked
// for it: the run goes on line by line and ends as the same run given all its
// input at once.
TEST_P(AnsweredRun, EachAnswerIsTakenAsSoonAsItsLineArrives) {
  const std::string reference = folder("all-at-once");
  const ProcessResult whole = runProcess({program_, {}, "old.har\nnew.har\nsup.har\n! copy it all\ncopy\n", reference, {}});
  ASSERT_EQ(whole.exitCode, 0) << whole.out;
  for (const ChannelCase& c : kChannels) {
    SCOPED_TRACE(c.name);
    const std::string dir = folder(c.name);
    Conversation run(c.channel, program_, {}, dir);
    if (run.noTerminal()) GTEST_SKIP() << "no pseudo-terminal on this machine";
    ASSERT_TRUE(run.started());
    const std::pair<const char*, const char*> steps[] = {
        {"Input the full name (INCLUDING suffix) of this file.", "old.har"},
        {"GIVE NAME OF NEW FILE", "new.har"},
        {"GIVE NAME OF SUPPLEMENTARY FILE", "sup.har"},
        {"ENTER COMMAND", "! copy it all"},
        {"ENTER COMMAND", "copy"},  // asked again after a comment line
    };
    bool answered = true;
    for (const auto& [prompt, answer] : steps) {
      answered = run.waitFor(prompt);
      EXPECT_TRUE(answered) << "no \"" << prompt << "\" after the answers before it:\n" << run.output();
      if (!answered) break;
      run.send(answer);
    }
    if (!answered) continue;
    EXPECT_EQ(run.finish(), 0) << run.output();
    EXPECT_NE(run.output().find("PROGRAM STOPPED"), std::string::npos) << run.output();
    EXPECT_EQ(readFile(dir + "/new.har"), readFile(reference + "/new.har"));
  }
}

// Input that ends at a prompt (Ctrl-D at a terminal, the pipe closed) ends the
// run as the same input given at once and ending there does.
TEST_P(AnsweredRun, EndOfInputAtAPromptEndsTheRunAsBefore) {
  const std::string reference = folder("all-at-once");
  const ProcessResult whole = runProcess({program_, {}, "old.har\n", reference, {}});
  for (const ChannelCase& c : kChannels) {
    SCOPED_TRACE(c.name);
    const std::string dir = folder(c.name);
    Conversation run(c.channel, program_, {}, dir);
    if (run.noTerminal()) GTEST_SKIP() << "no pseudo-terminal on this machine";
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("Input the full name (INCLUDING suffix) of this file.")) << run.output();
    run.send("old.har");
    ASSERT_TRUE(run.waitFor("GIVE NAME OF NEW FILE")) << run.output();
    run.endInput();
    EXPECT_EQ(run.finish(), whole.exitCode) << run.output();
    EXPECT_EQ(std::filesystem::exists(dir + "/new.har"), std::filesystem::exists(reference + "/new.har"));
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, AnsweredRun, ::testing::ValuesIn(kPrograms), programName);

}  // namespace
}  // namespace vm::e2e
