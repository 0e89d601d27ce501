/*
 * Runs one child program with its standard input, output and error on a pseudo-terminal or on
 * pipes, and lets a test talk to it prompt by prompt. The constructor forks and execs the child.
 * readSome is the one place output is read, and it appends to output_. waitFor searches output_
 * from consumed_ onward, so prompts are matched once each and in order. send and endInput write to
 * in_, and finish keeps reading while it waits, so the child never blocks on a full pipe. finish
 * kills the child once the limit passes. The destructor calls finish with a zero limit, which
 * kills a child still running.
 */
#include "tests/e2e/conversation.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vm::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The time left before the deadline, never negative: poll treats a negative timeout as waiting
// forever.
std::chrono::milliseconds leftUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

}  // namespace

Conversation::Conversation(Channel channel, const std::string& program,
                           const std::vector<std::string>& args, const std::string& directory)
    : channel_(channel) {
  // argv points into the strings of argvText, which stay alive until execv. execv needs the null
  // pointer that ends the list.
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  int childIn = -1, childOut = -1;
  if (channel == Channel::Terminal) {
    int master = -1, slave = -1;
    // Without a pseudo-terminal nothing is started: pid_ stays -1, so started() is false and
    // finish returns -1.
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      noTerminal_ = true;
      return;
    }
    // The master side serves both writing input and reading output. The child gets the slave for
    // all three standard streams.
    in_ = out_ = master;
    childIn = childOut = slave;
  } else {
    // A program that ends early must fail the test, not end it by SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    // If either pipe cannot be made, nothing is started. The second failure closes the first pair
    // so no descriptor is left open.
    if (::pipe(toChild) != 0) return;
    if (::pipe(fromChild) != 0) {
      ::close(toChild[0]);
      ::close(toChild[1]);
      return;
    }
    in_ = toChild[1];
    out_ = fromChild[0];
    childIn = toChild[0];
    childOut = fromChild[1];
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A new session with the slave as its controlling terminal makes the program see a real
    // terminal on its standard streams.
    if (channel == Channel::Terminal) {
      ::setsid();
      ::ioctl(childIn, TIOCSCTTY, 0);
    }
    ::dup2(childIn, 0);
    ::dup2(childOut, 1);
    ::dup2(childOut, 2);
    // The child closes the original descriptors, and the test's ends with them. A pipe's write end
    // kept open in the child would stop the child ever reading end of input after endInput closes
    // in_.
    if (childIn > 2) ::close(childIn);
    if (childOut > 2 && childOut != childIn) ::close(childOut);
    ::close(in_);
    if (out_ != in_) ::close(out_);
    // 126 means the directory could not be entered and 127 means the exec failed. finish returns
    // these codes like any other exit.
    if (::chdir(directory.c_str()) != 0) _exit(126);
    ::execv(program.c_str(), argv.data());
    _exit(127);
  }
  ::close(childIn);
  if (childOut != childIn) ::close(childOut);
  pid_ = pid;
}

Conversation::~Conversation() {
  // A zero limit reaps a child that has already ended and kills one that has not.
  if (pid_ > 0) finish(std::chrono::milliseconds(0));
  if (in_ >= 0) ::close(in_);
  // On a terminal in_ and out_ are the same descriptor, so it is closed once.
  if (out_ >= 0 && out_ != in_) ::close(out_);
}

Conversation::Read Conversation::readSome(std::chrono::milliseconds limit) {
  pollfd p{out_, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
  // An interrupted poll counts as no data, so callers simply retry. Any other poll error ends the
  // output.
  if (ready < 0) return errno == EINTR ? Read::Nothing : Read::End;
  if (ready == 0) return Read::Nothing;
  char buffer[4096];
  const ssize_t got = ::read(out_, buffer, sizeof buffer);
  if (got < 0 && errno == EINTR) return Read::Nothing;
  // A terminal whose program has ended reports EIO rather than an end.
  if (got <= 0) return Read::End;
  output_.append(buffer, static_cast<std::size_t>(got));
  return Read::Data;
}

// On a match, consumed_ moves past the text, so the next wait for the same words needs a new
// occurrence. The search runs before every read, so text that came with the last data is still
// found before an end is reported.
bool Conversation::waitFor(const std::string& text, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    const std::size_t at = output_.find(text, consumed_);
    if (at != std::string::npos) {
      consumed_ = at + text.size();
      return true;
    }
    if (Clock::now() >= deadline || readSome(leftUntil(deadline)) == Read::End) return false;
  }
}

// Loops over partial writes and retries after interrupts. A write that fails ends the send
// silently; with SIGPIPE ignored, a closed pipe makes write fail instead of killing the test.
void Conversation::send(const std::string& line) {
  const std::string bytes = line + "\n";
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void Conversation::endInput() {
  if (channel_ == Channel::Terminal) {
    const char eof = 4;  // Ctrl-D at the start of a line
    if (::write(in_, &eof, 1) < 0) return;
  } else if (in_ >= 0) {
    ::close(in_);
    in_ = -1;
  }
}

// Returns -1 at once when nothing was started or the child was already reaped. The child is polled
// every 20 ms at most, and output is read between polls.
int Conversation::finish(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  const Clock::time_point deadline = Clock::now() + limit;
  int wstatus = 0;
  bool ended = false;  // the output has ended
  for (;;) {
    if (::waitpid(pid_, &wstatus, WNOHANG) == pid_) break;
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &wstatus, 0);
      pid_ = -1;
      return -1;
    }
    // Output keeps being read, so that the program never waits on a full pipe;
    // once it has ended, the wait is for the process alone.
    const auto step = std::min(leftUntil(deadline), std::chrono::milliseconds(20));
    if (ended) {
      ::poll(nullptr, 0, static_cast<int>(step.count()));
    } else {
      ended = readSome(step) == Read::End;
    }
  }
  // Takes whatever output is still buffered after the exit, without waiting.
  while (!ended && readSome(std::chrono::milliseconds(0)) == Read::Data) {
  }
  pid_ = -1;
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  // A child ended by a signal gets the shell's convention, 128 plus the signal number; SIGKILL
  // gives 137.
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

}  // namespace vm::e2e
