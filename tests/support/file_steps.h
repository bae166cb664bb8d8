// Stops a piece of work at one of the platform's file-system steps, as a
// signal from outside would, so that a test can look at what the stop left.
// Tests of saves and store writes walk every step in turn with it.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "platform/files.h"

namespace testsupport {

namespace file_steps_detail {
inline int steps_to_stop = 0;
inline int stop_signal = 0;
inline void stop_when_counted(platform::FileStep, const char*) {
  if (--steps_to_stop == 0) raise(stop_signal);
}
}  // namespace file_steps_detail

// Runs `work` in a child process that `signal` meets right after its
// `step`th file-system step (counted from 1); whether it met it, that is,
// the child ended by that signal rather than finishing first.
inline bool stopped_at_file_step(int step, int signal, const std::function<void()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    file_steps_detail::steps_to_stop = step;
    file_steps_detail::stop_signal = signal;
    platform::watch_file_steps(file_steps_detail::stop_when_counted);
    work();
    _exit(0);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

}  // namespace testsupport
