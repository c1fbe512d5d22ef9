// The list file.
#include "list_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace karven::pkunzip {

namespace {

std::string SystemError() { return std::strerror(errno); }

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

std::string WriteListFile(const std::string& path, const std::vector<std::string>& names) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return SystemError();
  std::string bytes;
  for (const std::string& name : names) bytes += name + '\n';
  const bool written = WriteAll(fd, bytes);
  const std::string problem = written ? "" : SystemError();
  if (::close(fd) != 0 && written) return SystemError();
  return problem;
}

std::string ReadListFile(const std::string& path, std::vector<std::string>& names) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return SystemError();
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const std::string problem = SystemError();
      ::close(fd);
      return problem;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > ListFileLimit) {
      ::close(fd);
      return "longer than 64 MiB";
    }
  }
  ::close(fd);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back(std::move(line));
    start = end + 1;
  }
  return "";
}

}  // namespace karven::pkunzip
