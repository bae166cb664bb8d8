// The worker processes of a run, and the one loop here that waits on
// their words, their jobs' ends and the stops.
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
#include <cstdio>
#include <iterator>
#include <vector>

#include "platform/descriptor.h"
#include "platform/file_internals.h"

namespace {

using platform::Descriptor;
using platform::kStops;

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
  Descriptor results;   // the status of each job it ended
  Descriptor said;      // its standard error, read without waiting
  std::string unended;  // what it said after its last line end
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

  platform::RunEnd run() {
    for (Worker& worker : workers_) start_with_a_job(&worker);
    // Each round waits for a stop, a worker's words or a job's end.
    while (failure_ == 0 &&
           std::any_of(workers_.begin(), workers_.end(), [](const Worker& worker) { return worker.pid > 0; })) {
      std::vector<pollfd> ready{{stops_.told(), POLLIN, 0}};
      std::vector<Worker*> polled;
      for (Worker& worker : workers_) {
        if (worker.pid <= 0) continue;
        ready.push_back({worker.said.get(), POLLIN, 0});  // none, once it is over
        ready.push_back({worker.results.get(), POLLIN, 0});
        polled.push_back(&worker);
      }
      if (poll(ready.data(), ready.size(), -1) < 0) {
        if (errno != EINTR) failed(errno);
        continue;
      }
      if (ready[0].revents != 0) stop_told();
      for (size_t i = 0; i < polled.size() && failure_ == 0; ++i) {
        if (ready[2 * i + 1].revents != 0) take_said(polled[i], false);
        if (ready[2 * i + 2].revents != 0 && failure_ == 0) take_result(polled[i]);
      }
    }
    return {stop_, failure_};
  }

 private:
  // Starts the worker and hands it the next job; where no worker can be
  // started and none is left to take the jobs, each ends with the reason.
  void start_with_a_job(Worker* worker) {
    if (ending() || next_ == jobs_.count) return;
    if (const int error = start(worker); error != 0) {
      if (std::any_of(workers_.begin(), workers_.end(), [](const Worker& each) { return each.pid > 0; })) return;
      for (; next_ < jobs_.count; ++next_) jobs_.ended(next_, platform::JobEnd{false, 0, 0, error, false, ""});
      return;
    }
    hand_next(worker);
  }

  // The system's number of why not, or 0.
  int start(Worker* worker) {
    int jobs[2], results[2], said[2];
    if (pipe2(jobs, O_CLOEXEC) != 0) return errno;
    Descriptor jobs_read(jobs[0]), jobs_written(jobs[1]);
    if (pipe2(results, O_CLOEXEC) != 0) return errno;
    Descriptor results_read(results[0]), results_written(results[1]);
    if (pipe2(said, O_CLOEXEC) != 0) return errno;
    Descriptor said_read(said[0]), said_written(said[1]);
    // Only this end waits for nothing: the worker's writes wait for room.
    if (fcntl(said_read.get(), F_SETFL, O_NONBLOCK) != 0) return errno;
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
        other.said.reset();
      }
      jobs_written.reset();
      results_read.reset();
      said_read.reset();
      serve(jobs_read.get(), results_written.get(), said_written.get());
    }
    worker->pid = pid;
    worker->jobs = std::move(jobs_written);
    worker->results = std::move(results_read);
    worker->said = std::move(said_read);
    worker->unended.clear();
    worker->busy = false;
    return 0;
  }

  // What a worker does: each job handed to it, until none comes, its
  // status and then its report, by its size, sent back once all it said is
  // in the pipe of its standard error.
  [[noreturn]] void serve(int jobs, int results, int said) {
    dup2(said, STDERR_FILENO);
    close(said);
    for (uint32_t job; platform::full_read(jobs, &job, sizeof job);) {
      std::string report;
      const int32_t status = jobs_.work(job, &report);
      std::fflush(stdout);
      std::fflush(stderr);
      const auto size = static_cast<uint32_t>(report.size());
      std::string result(reinterpret_cast<const char*>(&status), sizeof status);
      result.append(reinterpret_cast<const char*>(&size), sizeof size).append(report);
      if (!platform::full_write(results, result.data(), result.size())) break;
    }
    std::fflush(stdout);
    _exit(0);
  }

  bool ending() const { return stop_ != 0 || failure_ != 0; }

  void hand_next(Worker* worker) {
    if (ending() || next_ == jobs_.count) {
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

  // Passes on each whole line the worker said since; with `to_the_end`,
  // everything it said by now, what follows its last line end as a line.
  void take_said(Worker* worker, bool to_the_end) {
    char bytes[4096];
    while (worker->said.is_open()) {
      const ssize_t got = read(worker->said.get(), bytes, sizeof bytes);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno != EAGAIN) return failed(errno);
      if (got == 0) worker->said.reset();
      if (got <= 0) break;
      worker->unended.append(bytes, static_cast<size_t>(got));
      for (size_t end; (end = worker->unended.find('\n')) != std::string::npos;) {
        jobs_.said(worker->job, worker->unended.substr(0, end));
        worker->unended.erase(0, end + 1);
      }
      if (!to_the_end) break;
    }
    if (to_the_end && !worker->unended.empty()) {
      jobs_.said(worker->job, worker->unended);
      worker->unended.clear();
    }
  }

  // The status of the worker's job and its report, said once the worker
  // is waiting for the next, so all it said for the job is there to be
  // read first; or the end of its results, as it ended.
  void take_result(Worker* worker) {
    int32_t status = 0;
    const ssize_t got = read(worker->results.get(), &status, sizeof status);
    if (got < 0 && errno == EINTR) return;
    if (got < 0) return failed(errno);
    take_said(worker, true);
    if (failure_ != 0) return;
    // A status is written whole: a pipe takes so few bytes at once. The
    // report follows it at once, and a worker that ended before it was
    // whole gave none.
    uint32_t size = 0;
    std::string report;
    const bool whole = got == static_cast<ssize_t>(sizeof status) &&
                       platform::full_read(worker->results.get(), &size, sizeof size) &&
                       (report.resize(size), platform::full_read(worker->results.get(), report.data(), size));
    if (!whole || !worker->busy) return ended(worker);
    worker->busy = false;
    jobs_.ended(worker->job, platform::JobEnd{true, status, 0, 0, ending(), std::move(report)});
    hand_next(worker);
  }

  // The worker's results are over: it ended, with its job where it had
  // one, and another takes its place while jobs are left.
  void ended(Worker* worker) {
    worker->results.reset();
    worker->said.reset();
    worker->jobs.reset();
    int status = 0;
    while (waitpid(worker->pid, &status, 0) < 0 && errno == EINTR) {
    }
    worker->pid = -1;
    if (worker->busy) {
      worker->busy = false;
      jobs_.ended(worker->job, platform::JobEnd{false, 0, WIFSIGNALED(status) ? WTERMSIG(status) : 0, 0, ending(), ""});
    }
    start_with_a_job(worker);
  }

  // The run cannot wait on its workers any longer, for the system's reason
  // `error`: each is stopped as SIGTERM stops it, its save undone, and its
  // job ends as a stop ends it.
  void failed(int error) {
    if (failure_ != 0) return;
    failure_ = error;
    for (Worker& worker : workers_) {
      if (worker.pid <= 0) continue;
      worker.jobs.reset();
      kill(worker.pid, SIGTERM);
    }
    for (Worker& worker : workers_) {
      if (worker.pid > 0) ended(&worker);
    }
  }

  const platform::WorkerJobs& jobs_;
  StopsCaught stops_;
  std::vector<Worker> workers_;
  size_t next_ = 0;
  int stop_ = 0;
  int failure_ = 0;
};

}  // namespace

namespace platform {

RunEnd run_in_workers(const WorkerJobs& jobs) {
  if (jobs.count == 0) return {};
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
