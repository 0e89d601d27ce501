// End-to-end test support: a run of a program answered as a user answers it,
// one prompt at a time, on a pseudo-terminal or through pipes. Each answer is
// sent only once the text that asks for it has appeared, and every wait has a
// time limit, so that a program that waits for more than the line it was
// given fails the test instead of hanging it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vm::e2e {

class Conversation {
 public:
  enum class Channel { Terminal, Pipes };

  // Starts the program in `directory` with standard input, output and error
  // on a new pseudo-terminal (its controlling terminal) or on pipes.
  Conversation(Channel channel, const std::string& program, const std::vector<std::string>& args,
               const std::string& directory);
  ~Conversation();
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  bool started() const { return pid_ > 0; }
  // Whether the machine gave no pseudo-terminal (nothing was started).
  bool noTerminal() const { return noTerminal_; }
  // Reads what the program writes until `text` has appeared after what earlier
  // waits consumed; false when the time limit passes or the output ends first.
  bool waitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Sends one line of input, with its line end.
  void send(const std::string& line);
  // Ends standard input (Ctrl-D at a terminal, closing the pipe).
  void endInput();
  // Reads the rest of the output and waits for the program to end: its exit
  // code, or -1 when it had not ended within the limit (it is then killed).
  int finish(std::chrono::milliseconds limit = std::chrono::seconds(30));

  // All the program wrote so far.
  const std::string& output() const { return output_; }

 private:
  enum class Read { Data, Nothing, End };
  // Reads what arrives within `limit`.
  Read readSome(std::chrono::milliseconds limit);

  Channel channel_;
  pid_t pid_ = -1;
  int in_ = -1;   // where input is written (the terminal's master side, or a pipe)
  int out_ = -1;  // where output is read
  std::string output_;
  std::size_t consumed_ = 0;
  bool noTerminal_ = false;
};

}  // namespace vm::e2e
