// Messages of the platform failures.
#include "platform/errors.h"

#include <cstring>

namespace karven {

EFileOpenError::EFileOpenError(const std::string& path, const std::string& reason)
    : EPlatformError("Cannot open file \"" + path + "\". " + reason), FPath(path) {}

EFileCreateError::EFileCreateError(const std::string& path, const std::string& reason)
    : EPlatformError("Cannot create file \"" + path + "\". " + reason), FPath(path) {}

EListIndexError::EListIndexError(long long index)
    : EPlatformError("List index out of bounds (" + std::to_string(index) + ")") {}

std::string SystemErrorText(int code) {
  char buffer[256];
  // The GNU strerror_r returns its text, which need not be in the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

}  // namespace karven
