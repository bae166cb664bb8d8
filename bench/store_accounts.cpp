// Benchmark of the store's check (platform::store_problem) where the store
// is in a group of this user alone, against how many of its items that
// group may write and how many accounts the machine has: a store of 5 to
// 200 group-writable items (its folders, and INI files in windows/) on a
// machine of this user alone or of 10,000 to 50,000 more accounts, each
// with a group of its own that lists it. The account databases are files
// in a folder mounted over /etc in the benchmark's own mount namespace, so
// it needs CAP_SYS_ADMIN, and root to give the store its group; without
// them each row says so. Each row reports the processor time of one check
// and its growth: its time over that of the row of 5 items on the same
// machine, which stays near 1 while the accounts are read once a check,
// however many items the group may write.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/home.h"

namespace {

namespace fs = std::filesystem;

constexpr gid_t kOwnGroup = 4700;
// The store's folders the check names, besides the INI files of a row.
constexpr int kStoreFolders = 4;
constexpr int kFirstItems = 5;

// A scratch folder of this user alone for the process's databases and
// stores, removed at its end.
class Scratch {
 public:
  Scratch() : path_((fs::temp_directory_path() / ("gaml2kov-bench-accounts-" + std::to_string(getpid()))).string()) {
    fs::create_directories(path_);
    chmod(path_.c_str(), 0700);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& scratch() {
  static const Scratch made;
  return made.path();
}

// Why the benchmark cannot mount databases of its own over /etc, or an
// empty text when it can; it leaves the mounts of the machine alone.
const std::string& mount_namespace_lacking() {
  static const std::string lacking =
      unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
          ? ""
          : "needs CAP_SYS_ADMIN, to mount account databases of its own over /etc";
  return lacking;
}

// Mounts over /etc (in place of the previous row's) databases of this user,
// "analyst" of primary group 4700, which lists no one, and of `accounts`
// more accounts, each with a group of its own that lists it.
bool databases_mounted(int accounts) {
  static bool mounted = false;
  const std::string folder = scratch() + "/etc-" + std::to_string(accounts);
  if (!fs::exists(folder)) {
    fs::create_directories(folder);
    std::ofstream passwd(folder + "/passwd"), group(folder + "/group");
    passwd << "analyst:x:" << geteuid() << ":" << kOwnGroup << "::/home/analyst:/bin/sh\n";
    group << "lab:x:" << kOwnGroup << ":\n";
    for (int account = 0; account < accounts; ++account) {
      const int id = 10000 + account;
      passwd << "user" << id << ":x:" << id << ":" << id << "::/home/user" << id << ":/bin/sh\n";
      group << "group" << id << ":x:" << id << ":user" << id << "\n";
    }
    std::ofstream(folder + "/nsswitch.conf") << "passwd: files\ngroup: files\n";
  }
  if (mounted && umount2("/etc", MNT_DETACH) != 0) return false;
  mounted = mount(folder.c_str(), "/etc", nullptr, MS_BIND, nullptr) == 0;
  return mounted;
}

// A store of `items` entries group 4700 may write, as a version made under
// umask 002 left it: its folders 0775, and INI files 0664 in windows/.
std::string store_of(int items) {
  const std::string store = scratch() + "/store-" + std::to_string(items);
  if (fs::exists(store)) return store;
  fs::create_directories(store + "/registry");
  fs::create_directories(store + "/windows/system");
  for (int file = 0; file < items - kStoreFolders; ++file)
    std::ofstream(store + "/windows/settings" + std::to_string(file) + ".ini") << "[intl]\n";
  for (const auto& entry : fs::recursive_directory_iterator(store)) {
    if (chown(entry.path().c_str(), geteuid(), kOwnGroup) != 0) return "";
    chmod(entry.path().c_str(), entry.is_directory() ? 0775 : 0664);
  }
  if (chown(store.c_str(), geteuid(), kOwnGroup) != 0) return "";
  chmod(store.c_str(), 0775);
  return store;
}

// Processor time: the program has one thread.
double seconds_since(std::clock_t start) { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }

// The time per check of 5 items on each machine.
std::map<int, double>& first_rows() {
  static std::map<int, double> rows;
  return rows;
}

void BM_StoreCheck(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const int accounts = static_cast<int>(state.range(1));
  if (!mount_namespace_lacking().empty()) {
    state.SkipWithError(mount_namespace_lacking().c_str());
    return;
  }
  const std::string store = store_of(items);
  if (store.empty() || !databases_mounted(accounts)) {
    state.SkipWithError("needs root, to give the store a group, and to mount the databases");
    return;
  }
  setenv("GAML2KOV_HOME", store.c_str(), 1);
  // What the C library reads once, on its first look-up, is left out.
  platform::store_problem(platform::StoreUse::changing);
  double seconds = 0;
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    const std::string problem = platform::store_problem(platform::StoreUse::changing);
    seconds += seconds_since(start);
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
  }
  const double per_check = seconds / static_cast<double>(state.iterations());
  state.counters["ms_per_check"] = 1000.0 * per_check;
  const auto first = first_rows().try_emplace(accounts, per_check).first;
  if (items == kFirstItems) first->second = per_check;
  state.counters["growth"] = per_check / first->second;
}

// Items and more accounts, each machine's rows in order of items so that
// the 5-item row comes first.
void rows(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"items", "accounts"});
  for (int accounts : {0, 10000, 50000}) {
    for (int items : {kFirstItems, 50, 200}) benchmark->Args({items, accounts});
  }
  benchmark->Unit(benchmark::kMillisecond)->Iterations(2);
}

BENCHMARK(BM_StoreCheck)->Apply(rows);

}  // namespace
