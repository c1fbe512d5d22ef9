// TIniStream: the little-endian binary serialiser behind every file the system keeps.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace karven {

static_assert(std::endian::native == std::endian::little,
              "the stream copies values as little-endian bytes");

class TIniStream {
 public:
  // Writing, at the current position; the buffer grows as needed.
  void WriteByte(std::uint8_t value) { WriteRaw(&value, 1); }
  void WriteShort(std::int16_t value) { WriteRaw(&value, 2); }
  void WriteInt(std::int32_t value) { WriteRaw(&value, 4); }
  void WriteDouble(double value) { WriteRaw(&value, 8); }
  // The length of the text as an int, then its bytes: "" is four zero bytes.
  void WriteString(std::string_view text);
  void WriteStrings(const std::vector<std::string>& lines);

  // Reading, at the current position. Each read first checks for the end of the
  // data (the "MsgSODE" box), then copies as many of its bytes as remain into the
  // low-order bytes of the destination; at the end the destination keeps its value.
  void ReadByte(std::uint8_t& value) { ReadValue(&value, 1); }
  void ReadShort(std::int16_t& value) { ReadValue(&value, 2); }
  void ReadInt(std::int32_t& value) { ReadValue(&value, 4); }
  // Four bytes copied unchanged into any 32-bit field.
  template <typename T>
  void ReadDword(T& value) {
    static_assert(sizeof(T) == 4, "a dword fills a 32-bit field");
    ReadValue(&value, 4);
  }
  void ReadDouble(double& value) { ReadValue(&value, 8); }
  // Replaces `text` by the stored text up to its first zero byte ("" at the end).
  void ReadString(std::string& text);
  // Appends the stored lines to `lines`, keeping what it held.
  void ReadStrings(std::vector<std::string>& lines);

  // Whole-buffer operations.
  void LoadFromFile(const std::string& path);      // EFileOpenError
  void SaveToFile(const std::string& path) const;  // EFileCreateError; all Size() bytes
  void SetSize(std::int64_t size);                 // new bytes are zero
  std::int64_t Size() const { return static_cast<std::int64_t>(FBuffer.size()); }
  std::int64_t Position() const { return FPosition; }
  void SetPosition(std::int64_t position);
  std::string_view Bytes() const { return {FBuffer.data(), FBuffer.size()}; }

  // Corrupt data (a count the remaining bytes cannot hold, a block where none can be):
  // shows one "MsgSODE" box and ends the data, so that no further read copies anything
  // or shows another box. Readers stop at the first sign of it.
  void MarkCorrupt();
  bool Corrupt() const { return FCorrupt; }
  std::int64_t Remaining() const { return Size() - FPosition; }
  // True when `count` elements of at least `minSize` bytes each fit in what remains.
  bool CountFits(std::int64_t count, std::int64_t minSize) const {
    return count >= 0 && (minSize == 0 || count <= Remaining() / minSize);
  }

 private:
  void WriteRaw(const void* data, std::size_t width);
  // Every read starts here, so the common case stays inline.
  void CheckEnd() {
    if (FPosition >= Size()) ReportEnd();
  }
  void ReportEnd();
  // Copies up to `width` bytes without the end check; returns how many it copied.
  std::size_t ReadRaw(void* destination, std::size_t width) {
    std::int64_t left = Remaining();
    std::size_t count = left <= 0                                 ? 0
                        : left < static_cast<std::int64_t>(width) ? static_cast<std::size_t>(left)
                                                                  : width;
    if (count > 0) std::memcpy(destination, FBuffer.data() + FPosition, count);
    FPosition += static_cast<std::int64_t>(count);
    return count;
  }
  void ReadValue(void* destination, std::size_t width) {
    CheckEnd();
    ReadRaw(destination, width);
  }

  std::string FBuffer;
  std::int64_t FPosition = 0;
  bool FCorrupt = false;
};

// The text of the end-of-data box.
inline constexpr const char* MsgSODE = "MsgSODE";

}  // namespace karven
