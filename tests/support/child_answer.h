// What a piece of work answers in a child process: for tests of what a
// process sees once it has changed something of its own (its rights, its
// mounts) or of what might hang it, which the test's own process must not
// suffer.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "support/privileges.h"

namespace testsupport {

// The text `work` answers in a child, or why there is none: a child that
// did not end normally (an alarm it set rang, a signal) is named.
inline std::string answer_in_child(const std::function<std::string()>& work) {
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const std::string answer = work();
    _exit(write(ends[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  close(ends[1]);
  std::string answer;
  char bytes[512];
  for (ssize_t got; (got = read(ends[0], bytes, sizeof bytes)) > 0;) answer.append(bytes, static_cast<size_t>(got));
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : "the child ended with " + ending(status);
}

}  // namespace testsupport
