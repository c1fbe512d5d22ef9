// Starting a program directly, without a shell, and waiting for it.
#include "platform/process.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/frontend.h"

extern char** environ;

namespace karven {

namespace {

// How often a cancellable wait lets events through, in milliseconds.
constexpr int CancelPollInterval = 30;

// Waits for `pid` without looking back at a cancel flag.
int WaitBlocking(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Sleeps until the child ends or `ms` pass; a pidfd wakes us the moment it ends.
void WaitAWhile(int pidFd, int ms) {
  if (pidFd >= 0) {
    pollfd entry{pidFd, POLLIN, 0};
    ::poll(&entry, 1, ms);
    return;
  }
  timespec pause{0, 1000000L};  // without a pidfd, look again every millisecond
  ::nanosleep(&pause, nullptr);
}

TProgramRun Finished(int status) {
  TProgramRun run;
  run.State = TProgramRun::Exited;
  run.ExitCode = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Starts `program` the way every run here does: no shell, this process's environment,
// a process group of its own, and the default dispositions and an empty mask for the
// signals, whatever KARVEN has installed or blocked in the calling thread. False when
// the spawn reports that the program could not be started.
bool Spawn(const std::string& program, const std::vector<std::string>& args,
           const std::string& workingFolder, pid_t& pid) {
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own: Ctrl-C at the terminal goes to KARVEN, which decides.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t nothingBlocked;
  sigemptyset(&nothingBlocked);
  posix_spawnattr_setsigmask(&attributes, &nothingBlocked);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid = -1;
  int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0;
}

}  // namespace

TProgramRun RunProgramAndWait(const std::string& program, const std::vector<std::string>& args,
                              const bool* cancel) {
  pid_t pid = -1;
  if (!Spawn(program, args, "", pid)) return {};

  if (cancel == nullptr) return Finished(WaitBlocking(pid));

  int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) {
      if (pidFd >= 0) ::close(pidFd);
      return Finished(done == pid ? status : -1);
    }
    WaitAWhile(pidFd, CancelPollInterval);
    FrontEnd().ProcessMessages();  // where a Cancel click or a Ctrl-C sets the flag
    if (*cancel) {
      ::kill(-pid, SIGKILL);
      WaitBlocking(pid);
      if (pidFd >= 0) ::close(pidFd);
      TProgramRun run;
      run.State = TProgramRun::Cancelled;
      return run;
    }
  }
}

bool StartProgramDetached(const std::string& program, const std::vector<std::string>& args,
                          const std::string& workingFolder) {
  pid_t pid = -1;
  if (!Spawn(program, args, workingFolder, pid)) return false;
  // The program may run for hours (a viewer the user keeps open), so a thread of its
  // own waits for it to end and collects its exit. A second spawn in between, whose
  // grandchild init adopts, would need a helper program, since posix_spawn runs no
  // code of ours in the child; a SIGCHLD handler that ignores children would take the
  // statuses that RunProgramAndWait waits for.
  try {
    std::thread([pid] { WaitBlocking(pid); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the program runs all the same and stays a zombie once it
    // ends, until KARVEN ends. Starting it is what was asked for, so that is no failure.
  }
  return true;
}

std::string FindExecutable(const std::string& name, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    std::string candidate = folder.back() == '/' ? folder + name : folder + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

std::vector<std::string> SearchPathFolders() {
  std::vector<std::string> folders;
  const char* path = ::getenv("PATH");
  if (path == nullptr) return folders;
  std::string_view rest(path);
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') folders.emplace_back(entry);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return folders;
}

void RunOnThreads(std::size_t threads, const std::function<void(std::size_t worker)>& work) {
  std::vector<std::exception_ptr> errors(std::max<std::size_t>(threads, 1));
  const auto run = [&](std::size_t worker) {
    try {
      work(worker);
    } catch (...) {
      errors[worker] = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (std::size_t worker = 1; worker < threads; ++worker) helpers.emplace_back(run, worker);
  } catch (const std::system_error&) {
    // No more threads to be had: those started and this one do the work.
  }
  run(0);
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

std::size_t ProcessorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace karven
