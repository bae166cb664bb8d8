// Work run by several child processes at once: each waits until all are
// made, then they start together. Tests of what processes changing one file
// side by side leave behind use it.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace testsupport {

// Runs `work(index)` in `processes` children started together; true when
// every child's work answered true.
template <class Work>
bool run_side_by_side(int processes, Work work) {
  int start[2];
  if (pipe(start) != 0) return false;
  std::vector<pid_t> children;
  for (int index = 0; index < processes; ++index) {
    const pid_t child = fork();
    if (child == 0) {
      close(start[1]);
      char ignored;
      (void)!read(start[0], &ignored, 1);  // returns once the parent closes its end
      _exit(work(index) ? 0 : 1);
    }
    if (child > 0) children.push_back(child);
  }
  close(start[0]);
  close(start[1]);
  bool all = children.size() == static_cast<size_t>(processes);
  for (pid_t child : children) {
    int status = 0;
    all = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
  }
  return all;
}

}  // namespace testsupport
