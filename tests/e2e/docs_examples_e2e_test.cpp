// Every command line that README.md and docs/*.md show in a code block runs
// as written on the example files, in both builds: a fresh folder with a copy
// of examples/, the answers of examples/files.sti, the line, then STOP. The
// lines are read from the markdown of the source tree, so that a changed
// example or example file cannot go stale unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/run_process.h"

namespace vm::e2e {
namespace {

constexpr std::array<std::string_view, 19> kCommands{
    "STOP",   "COPY",   "SPLIT",  "DUPLICATE", "ADD",  "COLLAPSE", "SCALE",   "TRANSPOSE", "DELETE", "REMAP",
    "REMAP2", "MATMAP", "MATAGG", "AGGREG",    "PLUS", "RAS",      "RASPART", "RASBLK",    "RASBLK2"};

const std::filesystem::path kSource = VOSK_SOURCE_DIR;

struct Example {
  std::string where;  // file and line number, for the failure message
  std::string line;   // the command line as the markdown shows it
  std::string command;  // its first word, upper-cased
};

std::string upper(std::string_view word) {
  std::string s(word);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The first word of a line, as the program splits words (blanks and tabs).
std::string_view firstWord(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const std::size_t end = line.find_first_of(" \t", start);
  return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool isFence(std::string_view line) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  const std::string_view rest = line.substr(start);
  return rest.starts_with("```") || rest.starts_with("~~~");
}

// Code lines of a markdown text: the lines of fenced blocks, and every line
// indented by a tab or four blanks or more outside them. Taking every indented
// line, also one that markdown would read as the continuation of a list item,
// errs on the side of testing a line too many rather than one too few.
std::vector<Example> examplesOf(const std::filesystem::path& file, const std::string& shownAs) {
  std::vector<Example> found;
  bool fenced = false;
  int number = 0;
  for (const std::string& line : lines(readFile(file.string()))) {
    ++number;
    if (isFence(line)) {
      fenced = !fenced;
      continue;
    }
    const bool code = fenced || line.starts_with("\t") || line.starts_with("    ");
    if (!code) continue;
    const std::string command = upper(firstWord(line));
    if (std::find(kCommands.begin(), kCommands.end(), command) == kCommands.end()) continue;
    found.push_back({shownAs + ":" + std::to_string(number), line, command});
  }
  return found;
}

// The examples of README.md and of every markdown file in docs/.
std::vector<Example> allExamples() {
  std::vector<std::pair<std::filesystem::path, std::string>> files{{kSource / "README.md", "README.md"}};
  std::vector<std::filesystem::path> docs;
  if (std::filesystem::is_directory(kSource / "docs")) {
    for (const auto& entry : std::filesystem::directory_iterator(kSource / "docs")) {
      if (entry.is_regular_file() && entry.path().extension() == ".md") docs.push_back(entry.path());
    }
  }
  std::sort(docs.begin(), docs.end());
  for (const auto& doc : docs) files.emplace_back(doc, "docs/" + doc.filename().string());
  std::vector<Example> all;
  for (const auto& [file, shownAs] : files) {
    const std::vector<Example> some = examplesOf(file, shownAs);
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

TEST(DocsExamples, EveryCommandHasAnExampleInTheDocs) {
  const std::vector<Example> examples = allExamples();
  ASSERT_FALSE(examples.empty()) << "no command lines found in code blocks of README.md or docs/*.md under "
                                 << kSource;
  for (const std::string_view command : kCommands) {
    const bool shown = std::any_of(examples.begin(), examples.end(), [&](const Example& e) {
      return e.command == command && e.where.starts_with("docs/");
    });
    EXPECT_TRUE(shown) << "docs/ shows no example line of " << command;
  }
}

// The finding of examples itself: fenced and indented code counts, prose and
// inline code do not, and the command word is matched whole in any case.
TEST(DocsExamples, CodeLinesAreFoundInFencedAndIndentedBlocks) {
  const std::string dir = freshDirectory("DocsExamples.finding");
  const std::string text =
      "Prose that starts with copy is no example; nor is `scale SALE 3 2` inline.\n"
      "\n"
      "    Transpose MATR 10x5 1 2\n"
      "\tdelete CUBE\n"
      "  stop (two blanks: prose)\n"
      "```\n"
      "rasblk2 MATR 10x5 RTGT 10 BTGT 2x5 BMAP 2\n"
      "copying is no command\n"
      " vosk64 -sti files.sti < commands.txt\n"
      "```\n"
      "~~~text\n"
      "RAS MATR 10x5 RTGT 10 CTGT 5   ! with a comment\n"
      "~~~\n"
      "copy\n";
  writeFile(dir + "/doc.md", text);
  const std::vector<Example> found = examplesOf(dir + "/doc.md", "doc.md");
  std::vector<std::string> got;
  for (const Example& e : found) got.push_back(e.where + " " + e.command);
  EXPECT_EQ(got, (std::vector<std::string>{"doc.md:3 TRANSPOSE", "doc.md:4 DELETE", "doc.md:7 RASBLK2",
                                           "doc.md:12 RAS"}));
}

class DocsExampleRun : public ProgramRun {};

TEST_P(DocsExampleRun, EveryExampleLineRunsOnTheExampleFiles) {
  const std::vector<Example> examples = allExamples();
  ASSERT_FALSE(examples.empty()) << "no command lines found in code blocks of README.md or docs/*.md";
  int n = 0;
  for (const Example& e : examples) {
    const std::string folder = path("ex" + std::to_string(++n));
    std::filesystem::create_directories(folder);
    for (const char* name : {"old.har", "sup.har", "files.sti"}) {
      writeFile(folder + "/" + name, readFile((kSource / "examples" / name).string()));
    }
    const ProcessResult r = runProcess({program_, {"-sti", "files.sti"}, e.line + "\nstop\n", folder, {}});
    const bool ran = r.exitCode == 0 && has(r.out, "  (The program has completed without error.)");
    EXPECT_TRUE(ran) << e.where << ": \"" << e.line << "\" does not run on the example files (exit code "
                     << r.exitCode << "):\n"
                     << r.out << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, DocsExampleRun, ::testing::ValuesIn(kPrograms), programName);

}  // namespace
}  // namespace vm::e2e
