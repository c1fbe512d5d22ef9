// Starting a program of the build and collecting what it printed.
#include "support/run_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/folders.h"
#include "support/temp_env.h"

extern char** environ;

namespace karven::test {

TProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  char outName[] = "/tmp/karven-out-XXXXXX";
  char errName[] = "/tmp/karven-err-XXXXXX";
  int outFd = ::mkstemp(outName);
  int errFd = ::mkstemp(errName);
  if (outFd < 0 || errFd < 0) throw std::runtime_error("mkstemp failed");

  const std::string path = ProgramFolder() + program;
  std::vector<std::string> words{path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outFd);
  ::close(errFd);

  TProcessResult result;
  if (spawned == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  }
  result.Out = ReadFile(outName);
  result.Err = ReadFile(errName);
  ::unlink(outName);
  ::unlink(errName);
  if (spawned != 0) throw std::runtime_error("cannot start " + path);
  return result;
}

}  // namespace karven::test
