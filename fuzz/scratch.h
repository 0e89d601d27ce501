// A scratch folder of the fuzz target's own, under the system's temporary
// folder: two copies of a target running at once (-jobs=N, or two users on
// one machine) each write their inputs and copies in a folder no other
// process uses. The folder is removed when the process ends normally.
//
// Each input is written to a file there a moment before it is read. From the
// folder's making on, the clock that file times are told against is held at
// the epoch: every file's change time lies ahead of it, so every stamp is
// racy and what a unit keeps of its file is confirmed by reading the file at
// each search (the hostile bytes go through that walk too), and never waited
// for, which would cost milliseconds an input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file.h"

namespace fuzz {

// The folder, made at the first call (named after `name`, which later calls
// leave out).
inline const std::filesystem::path& scratch(const char* name = "") {
  // Never destroyed, so that the removal at exit can still name it.
  static const std::filesystem::path* const dir = [name] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("vosk-") + name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("vosk fuzz: cannot make a scratch folder");
      std::abort();
    }
    platform::setFileClockForTests([] { return platform::FileTime{}; });
    const auto* made = new std::filesystem::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch(), ignored);
    });
    return made;
  }();
  return *dir;
}

}  // namespace fuzz
