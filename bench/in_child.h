// Measuring in a forked child, so that each figure starts from a fresh heap and what
// one measurement leaves behind never counts in the next.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>

// Runs `measure` in a forked child and returns what it measured: a plain value type,
// handed back through a pipe.
template <typename TMeasure>
auto InChild(TMeasure measure) -> decltype(measure()) {
  using TFigures = decltype(measure());
  static_assert(std::is_trivially_copyable_v<TFigures>, "figures travel as bytes");
  int channel[2];
  if (::pipe(channel) != 0) std::abort();
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const TFigures figures = measure();
    if (::write(channel[1], &figures, sizeof figures) != sizeof figures) ::_exit(1);
    ::_exit(0);
  }
  ::close(channel[1]);
  TFigures figures;
  if (::read(channel[0], &figures, sizeof figures) != sizeof figures) std::abort();
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  return figures;
}
