// Work run in a child process whose files may not grow beyond a limit, so
// that a write fails part way without filling a real disk. Tests of what a
// failed write leaves behind use it.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace testsupport {

// Runs `work` in a child process whose files may not grow beyond `limit`
// bytes; its result is the child's exit status, or -1 when the limit is not
// enforced where the tests run.
template <class Work>
int with_file_size_limit(rlim_t limit, Work work) {
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead of ending the process
    rlimit capped{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &capped) != 0) _exit(255);
    _exit(work());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
