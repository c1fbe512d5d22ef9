// TIniStream: the end check, strings, string lists and whole-buffer operations.
#include "storage/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/frontend.h"

namespace karven {

// Every stored string is at least its four-byte length.
constexpr std::int64_t MinStringSize = 4;

TIniStream::~TIniStream() { CloseFile(); }

void TIniStream::RefuseWhileReadingFile() const {
  if (FFile >= 0) throw std::logic_error("a stream opened for reading cannot be changed");
}

void TIniStream::WriteInside(const char* bytes, std::size_t width) {
  const auto end = static_cast<std::size_t>(FPosition) + width;
  if (end > FBuffer.size()) FBuffer.resize(end);
  std::memcpy(FBuffer.data() + FPosition, bytes, width);
}

void TIniStream::WriteString(std::string_view text) {
  WriteInt(static_cast<std::int32_t>(text.size()));
  WriteRaw(text.data(), text.size());
}

void TIniStream::WriteStrings(const std::vector<std::string>& lines) {
  WriteInt(static_cast<std::int32_t>(lines.size()));
  for (const std::string& line : lines) WriteString(line);
}

void TIniStream::ShowEndBox() {
  const bool first = !FFileNamed;
  FFileNamed = true;
  FDamaged = true;
  const std::string text =
      first && !FSourcePath.empty() ? std::string(MsgSODE) + "\n" + FSourcePath : MsgSODE;
  FrontEnd().MessageBox(text, ApplicationTitle, TMsgIcon::None, TMsgButtons::Ok);
}

void TIniStream::ReportEnd() {
  // Corrupt data was reported once already; the reads that follow stay silent.
  if (FCorrupt) return;
  ShowEndBox();
}

void TIniStream::MarkCorrupt() {
  if (FCorrupt) return;
  ShowEndBox();
  FCorrupt = true;
  FPosition = Size();
}

void TIniStream::ReadString(std::string& text) {
  CheckEnd();
  std::int32_t length = 0;
  ReadRaw(&length, 4);
  if (length < 0) {
    // No text has a negative length: what follows would be read misaligned.
    text.clear();
    MarkCorrupt();
    return;
  }
  // A text longer than the data is what remains of it, and the data are damaged: the
  // reader that asked for it must not take it for the whole text.
  const bool cut = Remaining() < length;
  const auto available = static_cast<std::size_t>(cut ? Remaining() : length);
  if (const char* held = BufferedBytes(available)) {
    const std::string_view bytes(held, available);
    FPosition += static_cast<std::int64_t>(available);
    text.assign(bytes.substr(0, bytes.find('\0')));
  } else {
    // A text that reaches past the file's window comes in piece by piece.
    text.resize(available);
    text.resize(ReadRawSlow(text.data(), available));
    text.resize(std::min(text.size(), text.find('\0')));
  }
  if (cut) MarkCorrupt();
}

std::size_t TIniStream::ReadRawSlow(void* destination, std::size_t width) {
  auto* out = static_cast<char*>(destination);
  std::size_t copied = 0;
  while (copied < width && FPosition < Size()) {
    const std::int64_t offset = FPosition - FWindowStart;
    const std::int64_t inWindow = static_cast<std::int64_t>(FBuffer.size()) - offset;
    if (offset < 0 || inWindow <= 0) {
      if (FFile < 0) break;
      Refill();
      continue;
    }
    const std::size_t count = std::min(width - copied, static_cast<std::size_t>(inWindow));
    std::memcpy(out + copied, FBuffer.data() + offset, count);
    copied += count;
    FPosition += static_cast<std::int64_t>(count);
  }
  return copied;
}

void TIniStream::Refill(std::size_t minimum) {
  FWindowStart = FPosition;
  const auto window = static_cast<std::int64_t>(std::max(FileWindowSize, minimum));
  const auto wanted =
      static_cast<std::size_t>(std::min<std::int64_t>(window, FFileSize - FPosition));
  FBuffer.resize(wanted);
  std::size_t filled = 0;
  while (filled < wanted) {
    const ssize_t n = ::pread(FFile, FBuffer.data() + filled, wanted - filled,
                              static_cast<off_t>(FWindowStart) + static_cast<off_t>(filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFileOpenError(FFilePath, SystemErrorText(errno));
    if (n == 0) {
      // The file has become shorter since it was opened: its data end here.
      FFileSize = FWindowStart + static_cast<std::int64_t>(filled);
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  FBuffer.resize(filled);
}

std::string_view TIniStream::HeldBytes(std::size_t atLeast) {
  const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>(atLeast), std::max<std::int64_t>(Remaining(), 0)));
  if (FFile >= 0 && BufferedBytes(wanted) == nullptr) Refill(wanted);
  const std::int64_t offset = FPosition - FWindowStart;
  if (offset < 0 || offset > static_cast<std::int64_t>(FBuffer.size())) return {};
  return {FBuffer.data() + offset, FBuffer.size() - static_cast<std::size_t>(offset)};
}

void TIniStream::OpenForReading(const std::string& path) {
  CloseFile();
  // Without waiting: opening a FIFO to read would wait for a writer.
  const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) throw EFileOpenError(path, SystemErrorText(errno));
  struct stat info {};
  if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(file);
    throw EFileOpenError(path, NotRegularFileText);
  }
  FFile = file;
  FFilePath = path;
  FFileSize = info.st_size;
  FBuffer.clear();
  FWindowStart = 0;
  FPosition = 0;
  FCorrupt = false;
  FDamaged = false;
  FFileNamed = false;
  FSourcePath = path;
}

void TIniStream::CloseFile() {
  if (FFile < 0) return;
  ::close(FFile);
  FFile = -1;
  FFilePath.clear();
  FFileSize = 0;
  FWindowStart = 0;
}

void TIniStream::ReadStrings(std::vector<std::string>& lines) {
  std::int32_t count = 0;
  ReadInt(count);
  if (count == 0) return;
  if (!CountFits(count, MinStringSize)) {
    MarkCorrupt();
    return;
  }
  lines.reserve(lines.size() + ReserveFor(count));
  for (std::int32_t i = 0; i < count; ++i) {
    std::string line;
    ReadString(line);
    // A line the data broke off in is not kept: it would be a prefix of the real one.
    if (Damaged()) return;
    lines.push_back(std::move(line));
  }
}

void TIniStream::LoadFromFile(const std::string& path) {
  std::string bytes = LoadFileBytes(path);
  CloseFile();
  FBuffer = std::move(bytes);
  FPosition = 0;
  FCorrupt = false;
  FDamaged = false;
  FFileNamed = false;
  FSourcePath = path;
}

void TIniStream::SaveToFile(const std::string& path) const {
  RefuseWhileReadingFile();
  SaveFileAtomic(path, Bytes());
}

void TIniStream::SetSize(std::int64_t size) {
  RefuseWhileReadingFile();
  FBuffer.resize(static_cast<std::size_t>(size < 0 ? 0 : size), '\0');
  if (FPosition > Size()) FPosition = Size();
}

void TIniStream::SetPosition(std::int64_t position) {
  FPosition = position < 0 ? 0 : position > Size() ? Size() : position;
}

}  // namespace karven
