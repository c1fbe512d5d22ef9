// Running another program directly (no shell), in its own process group.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace karven {

struct TProgramRun {
  enum TState { Exited, Cancelled, NotStarted } State = NotStarted;
  int ExitCode = -1;  // the exit status when Exited; -1 when killed by a signal
  bool Succeeded() const { return State == Exited && ExitCode == 0; }
};

// Runs `program` (an absolute path) with `args`, inheriting stdout and stderr, and
// waits for it to end. It runs in a process group of its own, so that a Ctrl-C typed
// at the terminal reaches only this process. With a `cancel` flag, pending events
// are let through while it runs (see FrontEnd().ProcessMessages()), and once the
// flag is set the program's group is killed and the run counts as Cancelled.
TProgramRun RunProgramAndWait(const std::string& program, const std::vector<std::string>& args,
                              const bool* cancel = nullptr);

// Starts `program` (an absolute path) with `args` in `workingFolder` ("" keeps this
// process's one) and returns at once, without waiting for it to end. Like
// RunProgramAndWait it gets the process's own environment, no shell, and a process
// group of its own, so that a Ctrl-C at the terminal does not end a viewer the user
// keeps. Its exit is collected in the background, so it leaves no zombie. False when
// it cannot be started: no such program, not a program, or no such working folder.
bool StartProgramDetached(const std::string& program, const std::vector<std::string>& args,
                          const std::string& workingFolder);

// The processors this process may run on (its CPU affinity, which `taskset` and
// container limits narrow); at least 1.
std::size_t ProcessorsAvailable();

// Runs `work(worker)` for each worker of `threads`, this thread being worker 0, and
// returns once all have ended. Where no more threads are to be had, fewer workers run
// (at least this one), so `work` must share its task among whichever run. What a
// worker throws is thrown again here, the first worker's first.
void RunOnThreads(std::size_t threads, const std::function<void(std::size_t worker)>& work);

// The first executable `name` in `folders` (searched in order), or "" when none holds it.
std::string FindExecutable(const std::string& name, const std::vector<std::string>& folders);

// The absolute entries of $PATH, in order; empty and relative entries (which would
// mean the working directory) are dropped.
std::vector<std::string> SearchPathFolders();

}  // namespace karven
