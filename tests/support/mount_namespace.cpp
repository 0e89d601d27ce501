#include "tests/support/mount_namespace.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <thread>

#include "platform/file.h"

namespace vm::test {

std::string inMountNamespaceOfItsOwn(const std::function<void()>& body) {
  std::string why;
  std::thread thread([&] {
    // A new mount namespace takes a copy of the thread's root and working
    // folder with it.
    if (::unshare(CLONE_NEWNS) != 0) {
      why = "no mount namespace of the test's own can be made here: " + platform::errorText(errno);
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why = "the mounts of the test's own namespace cannot be made private: " + platform::errorText(errno);
    } else {
      body();
    }
  });
  thread.join();
  return why;
}

}  // namespace vm::test
