#include "platform/workers.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <iterator>
#include <vector>

#include "platform/descriptor.h"
#include "platform/file_internals.h"

namespace {

using platform::Descriptor;
using platform::kStops;

// The line a worker ends a job with: this byte, which no line the host
// prints starts with (it escapes controls), and the job's status.
constexpr char kJobOver = '\x1f';

// Where a stop caught here is told to the loop that waits on the workers.
int g_stop_told = -1;

void on_stop(int signal) {
  const int saved_errno = errno;
  const unsigned char told = static_cast<unsigned char>(signal);
  if (write(g_stop_told, &told, 1) < 0) {
    // The pipe holds a stop already: one is enough.
  }
  errno = saved_errno;
}

struct Worker {
  pid_t pid = -1;
  Descriptor jobs;      // the jobs handed to it
  Descriptor results;   // its standard error
  std::string unended;  // what it wrote after its last line end
  bool busy = false;
  size_t job = 0;
};

// The stops caught for the life of the object (those the process does not
// ignore), told through a pipe; the actions they had, which the workers
// get back. SIGPIPE is ignored meanwhile, so that a worker that ended
// fails a write instead of ending this process.
class StopsCaught {
 public:
  StopsCaught() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      told_.reset(ends[0]);
      telling_.reset(ends[1]);
    }
    g_stop_told = telling_.get();
    struct sigaction caught {};
    caught.sa_handler = on_stop;
    caught.sa_flags = SA_RESTART;
    sigemptyset(&caught.sa_mask);
    for (size_t i = 0; i < std::size(kStops); ++i) {
      sigaction(kStops[i], nullptr, &before_[i]);
      if (before_[i].sa_handler != SIG_IGN && telling_.is_open()) sigaction(kStops[i], &caught, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before_pipe_);
  }
  StopsCaught(const StopsCaught&) = delete;
  StopsCaught& operator=(const StopsCaught&) = delete;
  ~StopsCaught() {
    given_back();
    g_stop_told = -1;
  }

  // The actions the signals had before; in a worker, the pipe goes too.
  void given_back() {
    for (size_t i = 0; i < std::size(kStops); ++i) sigaction(kStops[i], &before_[i], nullptr);
    sigaction(SIGPIPE, &before_pipe_, nullptr);
  }
  void forget_pipe() {
    told_.reset();
    telling_.reset();
  }
  int told() const { return told_.get(); }

 private:
  Descriptor told_;
  Descriptor telling_;
  struct sigaction before_[std::size(kStops)];
  struct sigaction before_pipe_;
};

class Run {
 public:
  explicit Run(const platform::WorkerJobs& jobs) : jobs_(jobs), workers_(std::min<size_t>(jobs.workers, jobs.count)) {}

  int run() {
    for (Worker& worker : workers_) start_with_a_job(&worker);
    // Each round waits for a stop or a worker's words.
    while (std::any_of(workers_.begin(), workers_.end(), [](const Worker& worker) { return worker.pid > 0; })) {
      std::vector<pollfd> ready{{stops_.told(), POLLIN, 0}};
      std::vector<Worker*> polled;
      for (Worker& worker : workers_) {
        if (worker.pid <= 0) continue;
        ready.push_back({worker.results.get(), POLLIN, 0});
        polled.push_back(&worker);
      }
      if (poll(ready.data(), ready.size(), -1) < 0) continue;
      if (ready[0].revents != 0) stop_told();
      for (size_t i = 0; i < polled.size(); ++i) {
        if (ready[i + 1].revents != 0) read_from(polled[i]);
      }
    }
    return stop_;
  }

 private:
  // Starts the worker and hands it the next job; where no worker can be
  // started and none is left to take the jobs, each ends with the reason.
  void start_with_a_job(Worker* worker) {
    if (stop_ != 0 || next_ == jobs_.count) return;
    if (const int error = start(worker); error != 0) {
      if (std::any_of(workers_.begin(), workers_.end(), [](const Worker& each) { return each.pid > 0; })) return;
      for (; next_ < jobs_.count; ++next_) jobs_.ended(next_, platform::JobEnd{false, 0, 0, error, false});
      return;
    }
    hand_next(worker);
  }

  // The system's number of why not, or 0.
  int start(Worker* worker) {
    int jobs[2], results[2];
    if (pipe2(jobs, O_CLOEXEC) != 0) return errno;
    Descriptor jobs_read(jobs[0]), jobs_written(jobs[1]);
    if (pipe2(results, O_CLOEXEC) != 0) return errno;
    Descriptor results_read(results[0]), results_written(results[1]);
    std::fflush(stdout);
    std::fflush(stderr);
    // A worker gets its own stop actions back before any stop reaches it.
    const platform::StopsHeld waiting;
    const pid_t pid = fork();
    if (pid < 0) return errno;
    if (pid == 0) {
      stops_.given_back();
      stops_.forget_pipe();
      sigprocmask(SIG_SETMASK, &waiting.before(), nullptr);
      for (Worker& other : workers_) {
        other.jobs.reset();
        other.results.reset();
      }
      jobs_written.reset();
      results_read.reset();
      serve(jobs_read.get(), results_written.get());
    }
    worker->pid = pid;
    worker->jobs = std::move(jobs_written);
    worker->results = std::move(results_read);
    worker->unended.clear();
    worker->busy = false;
    return 0;
  }

  // What a worker does: each job handed to it, until none comes, its
  // standard error the pipe back.
  [[noreturn]] void serve(int jobs, int results) {
    dup2(results, STDERR_FILENO);
    close(results);
    for (uint32_t job; platform::full_read(jobs, &job, sizeof job);) {
      const int status = jobs_.work(job);
      std::fflush(stdout);
      char over[16];
      const int length = std::snprintf(over, sizeof over, "%c%d\n", kJobOver, status);
      if (!platform::full_write(STDERR_FILENO, over, static_cast<size_t>(length))) break;
    }
    std::fflush(stdout);
    _exit(0);
  }

  void hand_next(Worker* worker) {
    if (stop_ != 0 || next_ == jobs_.count) {
      worker->jobs.reset();
      return;
    }
    const auto job = static_cast<uint32_t>(next_++);
    jobs_.starting(job);
    worker->busy = true;
    worker->job = job;
    // A worker that ended meanwhile is found so by its results.
    platform::full_write(worker->jobs.get(), &job, sizeof job);
  }

  void stop_told() {
    unsigned char told = 0;
    if (read(stops_.told(), &told, 1) != 1 || stop_ != 0) return;
    stop_ = told;
    for (Worker& worker : workers_) {
      if (worker.pid <= 0) continue;
      worker.jobs.reset();
      kill(worker.pid, stop_);
    }
  }

  void read_from(Worker* worker) {
    char bytes[4096];
    const ssize_t got = read(worker->results.get(), bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) return ended(worker);
    worker->unended.append(bytes, static_cast<size_t>(got));
    for (size_t end; (end = worker->unended.find('\n')) != std::string::npos;) {
      const std::string line = worker->unended.substr(0, end);
      worker->unended.erase(0, end + 1);
      if (!line.empty() && line[0] == kJobOver && worker->busy) {
        worker->busy = false;
        jobs_.ended(worker->job, platform::JobEnd{true, std::atoi(line.c_str() + 1), 0, 0, stop_ != 0});
        hand_next(worker);
      } else {
        jobs_.said(worker->job, line);
      }
    }
  }

  // The worker's results are over: it ended, with its job where it had
  // one, and another takes its place while jobs are left.
  void ended(Worker* worker) {
    if (!worker->unended.empty()) jobs_.said(worker->job, worker->unended);
    worker->results.reset();
    worker->jobs.reset();
    int status = 0;
    while (waitpid(worker->pid, &status, 0) < 0 && errno == EINTR) {
    }
    worker->pid = -1;
    if (worker->busy) {
      worker->busy = false;
      jobs_.ended(worker->job, platform::JobEnd{false, 0, WIFSIGNALED(status) ? WTERMSIG(status) : 0, 0, stop_ != 0});
    }
    start_with_a_job(worker);
  }

  const platform::WorkerJobs& jobs_;
  StopsCaught stops_;
  std::vector<Worker> workers_;
  size_t next_ = 0;
  int stop_ = 0;
};

}  // namespace

namespace platform {

int run_in_workers(const WorkerJobs& jobs) {
  if (jobs.count == 0) return 0;
  Run run(jobs);
  return run.run();
}

void end_by_stop(int signal) {
  std::fflush(stdout);
  std::fflush(stderr);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

unsigned processors_usable() {
  cpu_set_t usable;
  if (sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 0)
    return static_cast<unsigned>(CPU_COUNT(&usable));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

// In the words of the program's other lines, whatever the locale:
// strsignal would give the user's language.
std::string signal_name(int signal) {
  const char* name = sigdescr_np(signal);
  return name != nullptr ? name : "number " + std::to_string(signal);
}

}  // namespace platform
