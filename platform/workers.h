// Jobs run in worker processes forked from this one, for work the library
// cannot share between threads: each worker takes one job at a time over a
// pipe, tells how each ended over a pipe of its own, and carries its
// standard error back line by line, so that this process alone writes to
// the user, and, with its status, what the job reports to this process as
// data (records the caller lays out, which never pass through the text). Whatever the library writes there, a line without its end
// included, never passes for a job's end. A stop ends the run with the
// workers' saves undone, as each worker's own stop handling undoes them.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// How a job handed to a worker ended: with the status the worker gave, or
// with its worker, which ended by `signal` (0: it exited) before it gave
// one, or was never started (`error`, the system's number); `stopped`
// where a stop had ended the run by then; with the status, what the job
// reported.
struct JobEnd {
  bool reported = false;
  int status = 0;
  int signal = 0;
  int error = 0;
  bool stopped = false;
  std::string report;
};

struct WorkerJobs {
  size_t count = 0;      // jobs 0 to count - 1
  unsigned workers = 1;  // at most this many at a time
  // In a worker: does the job, saying what it has to on standard error,
  // and putting in `report` what it reports as data; its status.
  std::function<int(size_t job, std::string* report)> work;
  // Here: before the job is handed out.
  std::function<void(size_t job)> starting;
  // Here: each line the job's worker wrote on standard error, without its line end.
  std::function<void(size_t job, const std::string& line)> said;
  // Here: once the job is over.
  std::function<void(size_t job, const JobEnd& end)> ended;
};

// How a run ended, once every worker has: `stop`, the stop (SIGINT,
// SIGTERM, SIGHUP or SIGQUIT) that ended it before every job was handed
// out, or 0; `failure`, the system's number of why it could no longer wait
// on its workers (poll or a read failed), which then ended it as a
// SIGTERM would, or 0.
struct RunEnd {
  int stop = 0;
  int failure = 0;
};

// Runs the jobs. A stop, or a failure of the wait, hands out no more jobs
// and is passed to every worker (a failure as SIGTERM), whose jobs end
// `stopped`.
RunEnd run_in_workers(const WorkerJobs& jobs);

// Ends the process by the stop, as it ends without a handler.
[[noreturn]] void end_by_stop(int signal);

// How many processors this process may run on (at least 1).
unsigned processors_usable();

bool standard_error_is_terminal();

// The system's name of the signal ("Segmentation fault").
std::string signal_name(int signal);

}  // namespace platform
