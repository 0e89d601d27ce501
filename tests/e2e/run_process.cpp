#include "tests/e2e/run_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace vm::e2e {

namespace {

// Opens PATH for the child's descriptor TARGET; exits the child on failure.
void redirect(const std::string& path, int flags, int target) {
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) _exit(126);
  if (::dup2(fd, target) < 0) _exit(126);
  ::close(fd);
}

// Where NAME, from its character I on, ends when it stands in TEXT at AT; npos
// when it does not. A name longer than a line is cut into lines by the
// program, so a line break ("\n" and the leading blank of the next line) may
// stand between two of its characters, and a blank of the name that ended a
// line is gone with the line's trailing blanks.
std::size_t wrappedEnd(const std::string& text, std::size_t at, const std::string& name,
                       std::size_t i) {
  if (i == name.size()) return at;
  if (at < text.size() && text[at] == name[i]) {
    const std::size_t end = wrappedEnd(text, at + 1, name, i + 1);
    if (end != std::string::npos) return end;
  }
  if (i > 0 && text.compare(at, 2, "\n ") == 0) {
    std::size_t end = wrappedEnd(text, at + 2, name, i);
    if (end == std::string::npos && name[i] == ' ') end = wrappedEnd(text, at + 2, name, i + 1);
    return end;
  }
  return std::string::npos;
}

// Replaces NAME with MASK wherever it stands in TEXT, on one line or wrapped.
void replaceAll(std::string& text, const std::string& name, const std::string& mask) {
  if (name.empty()) return;
  std::size_t at = 0;
  while ((at = text.find(name[0], at)) != std::string::npos) {
    const std::size_t end = wrappedEnd(text, at, name, 0);
    if (end == std::string::npos) {
      ++at;
      continue;
    }
    text.replace(at, end - at, mask);
    at += mask.size();
  }
}

}  // namespace

ProcessResult runProcess(const ProcessRun& run) {
  const std::filesystem::path dir(run.directory);
  const std::string base = (dir.parent_path() / dir.filename()).string();
  const std::string inPath = base + ".stdin";
  const std::string outPath = base + ".stdout";
  const std::string errPath = base + ".stderr";
  writeFile(inPath, run.input);

  std::vector<std::string> argvText;
  argvText.push_back(run.program);
  argvText.insert(argvText.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = run.env;

  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    if (::chdir(run.directory.c_str()) != 0) _exit(126);
    redirect(inPath, O_RDONLY, 0);
    redirect(outPath, O_WRONLY | O_CREAT | O_TRUNC, 1);
    redirect(errPath, O_WRONLY | O_CREAT | O_TRUNC, 2);
    for (std::string& setting : envCopy) ::putenv(setting.data());
    ::execv(run.program.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
  }
  ProcessResult result;
  if (WIFEXITED(wstatus)) {
    result.exitCode = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.exitCode = 128 + WTERMSIG(wstatus);
  }
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

std::string binaryPath(const std::string& name) { return std::string(VOSK_BIN_DIR) + "/" + name; }

std::string freshDirectory(const std::string& name) {
  const char* root = std::getenv("VOSK_TEST_TMP");
  std::filesystem::path dir = root != nullptr ? std::filesystem::path(root)
                                              : std::filesystem::temp_directory_path();
  // A short name, so that the directory stays on one line wherever the tree
  // lies if it can (the mask finds a name that the program cut into lines too).
  char hashed[17];
  std::snprintf(hashed, sizeof hashed, "%016llx",
                static_cast<unsigned long long>(std::hash<std::string>{}(name)));
  dir /= "e2e";
  dir /= hashed;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The canonical form, as the process will see its current directory.
  return std::filesystem::canonical(dir).string();
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string normalise(std::string text, const std::string& directory, const std::string& program) {
  // The program usually lies outside the directory, but mask the longer first.
  if (program.size() >= directory.size()) {
    replaceAll(text, program, "<PROGRAM>");
    replaceAll(text, directory, "<DIR>");
  } else {
    replaceAll(text, directory, "<DIR>");
    replaceAll(text, program, "<PROGRAM>");
  }
  // A name that does not fit after its caption moves to a line of its own (or
  // several); masked, it goes back onto the caption's line.
  static const std::regex wrapped("(Current directory is:|Full path name of running EXE is:)\n (<DIR>|<PROGRAM>)");
  text = std::regex_replace(text, wrapped, "$1 $2");
  static const std::regex date("[0-9]{2}-[A-Z]{3}-[0-9]{4}");
  static const std::regex time("[0-9]{2}:[0-9]{2}:[0-9]{2}");
  static const std::regex elapsed("(Total elapsed time is:).*");
  text = std::regex_replace(text, date, "DD-MMM-YYYY");
  text = std::regex_replace(text, time, "HH:MM:SS");
  text = std::regex_replace(text, elapsed, "$1 <ELAPSED>");
  return text;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    result.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return result;
}

void PrintTo(const Build& build, std::ostream* os) { *os << build.program; }

std::string programName(const ::testing::TestParamInfo<Build>& info) { return info.param.program; }

void ProgramRun::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  dir_ = freshDirectory(std::string(info->test_suite_name()) + "." + info->name());
  program_ = binaryPath(GetParam().program);
}

bool ProgramRun::has(const std::string& text, const std::string& line) { return hasLine(text, line); }

bool ProgramRun::inOrder(const std::string& text, const std::vector<std::string>& wanted) {
  return linesInOrder(text, wanted);
}

bool hasLine(const std::string& text, const std::string& line) {
  const std::vector<std::string> all = lines(text);
  return std::find(all.begin(), all.end(), line) != all.end();
}

bool linesInOrder(const std::string& text, const std::vector<std::string>& wanted) {
  const std::vector<std::string> all = lines(text);
  auto at = all.begin();
  for (const std::string& line : wanted) {
    at = std::find(at, all.end(), line);
    if (at == all.end()) return false;
    ++at;
  }
  return true;
}

std::vector<std::string> ProgramRun::join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace vm::e2e
