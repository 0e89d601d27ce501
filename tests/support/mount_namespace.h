// Tests that mount file systems do so in a mount namespace of their own, so
// that nothing they mount outlives them or is seen by other tests.
#pragma once

#include <functional>
#include <string>

namespace vm::test {

// Runs `body` on a thread of its own in a mount namespace of its own, with
// no mount shared back and a working folder of its own (a chdir there moves
// no other thread): what it mounts is seen by that thread only and is gone
// when the thread ends, also when the test is killed. Empty, or why `body`
// could not be run (the test may not make a mount namespace here).
std::string inMountNamespaceOfItsOwn(const std::function<void()>& body);

}  // namespace vm::test
