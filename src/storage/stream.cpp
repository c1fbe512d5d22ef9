// TIniStream: the end check, strings, string lists and whole-buffer operations.
#include "storage/stream.h"

#include "platform/files.h"
#include "platform/frontend.h"

namespace karven {

// Every stored string is at least its four-byte length.
constexpr std::int64_t MinStringSize = 4;

void TIniStream::WriteRaw(const void* data, std::size_t width) {
  auto end = static_cast<std::size_t>(FPosition) + width;
  if (end > FBuffer.size()) FBuffer.resize(end);
  std::memcpy(FBuffer.data() + FPosition, data, width);
  FPosition = static_cast<std::int64_t>(end);
}

void TIniStream::WriteString(std::string_view text) {
  WriteInt(static_cast<std::int32_t>(text.size()));
  WriteRaw(text.data(), text.size());
}

void TIniStream::WriteStrings(const std::vector<std::string>& lines) {
  WriteInt(static_cast<std::int32_t>(lines.size()));
  for (const std::string& line : lines) WriteString(line);
}

void TIniStream::ReportEnd() {
  // Corrupt data was reported once already; the reads that follow stay silent.
  if (FCorrupt) return;
  FrontEnd().MessageBox(MsgSODE, ApplicationTitle, TMsgIcon::None, TMsgButtons::Ok);
}

void TIniStream::MarkCorrupt() {
  if (FCorrupt) return;
  FrontEnd().MessageBox(MsgSODE, ApplicationTitle, TMsgIcon::None, TMsgButtons::Ok);
  FCorrupt = true;
  FPosition = Size();
}

void TIniStream::ReadString(std::string& text) {
  CheckEnd();
  std::int32_t length = 0;
  ReadRaw(&length, 4);
  if (length < 0) length = 0;
  std::size_t available = static_cast<std::size_t>(Remaining() < length ? Remaining() : length);
  std::string_view bytes(FBuffer.data() + FPosition, available);
  FPosition += static_cast<std::int64_t>(available);
  text.assign(bytes.substr(0, bytes.find('\0')));
}

void TIniStream::ReadStrings(std::vector<std::string>& lines) {
  std::int32_t count = 0;
  ReadInt(count);
  if (count <= 0) return;
  if (!CountFits(count, MinStringSize)) {
    MarkCorrupt();
    return;
  }
  lines.reserve(lines.size() + static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    std::string line;
    ReadString(line);
    lines.push_back(std::move(line));
  }
}

void TIniStream::LoadFromFile(const std::string& path) {
  FBuffer = LoadFileBytes(path);
  FPosition = 0;
  FCorrupt = false;
}

void TIniStream::SaveToFile(const std::string& path) const { SaveFileAtomic(path, Bytes()); }

void TIniStream::SetSize(std::int64_t size) {
  FBuffer.resize(static_cast<std::size_t>(size < 0 ? 0 : size), '\0');
  if (FPosition > Size()) FPosition = Size();
}

void TIniStream::SetPosition(std::int64_t position) {
  FPosition = position < 0 ? 0 : position > Size() ? Size() : position;
}

}  // namespace karven
