// The exceptions of platform failures: a file that cannot be opened, read or created.
#pragma once

#include <stdexcept>
#include <string>

namespace karven {

class EPlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened or read.
class EFileOpenError : public EPlatformError {
 public:
  EFileOpenError(const std::string& path, const std::string& reason);
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// A file that cannot be created or written.
class EFileCreateError : public EPlatformError {
 public:
  EFileCreateError(const std::string& path, const std::string& reason);
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// An index outside its list, found in data that were read: the load that met it ends.
class EListIndexError : public EPlatformError {
 public:
  explicit EListIndexError(long long index);
};

// The text of errno `code` ("No such file or directory").
std::string SystemErrorText(int code);

// The line logged for a file whose reading ran out of memory; the path follows.
inline constexpr const char* MsgNotEnoughMemory = "Not enough memory to read: ";

// Why a file that must be a regular one (an index file) was not read.
inline constexpr const char* NotRegularFileText = "Not a regular file";

}  // namespace karven
