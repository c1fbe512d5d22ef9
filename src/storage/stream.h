// TIniStream: the little-endian binary serialiser behind every file the system keeps.
#pragma once

#include <algorithm>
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
  TIniStream() = default;
  ~TIniStream();
  TIniStream(const TIniStream&) = delete;
  TIniStream& operator=(const TIniStream&) = delete;

  // Writing, at the current position; the buffer grows as needed. Not for a stream
  // opened for reading (std::logic_error).
  void WriteByte(std::uint8_t value) { WriteRaw(&value, 1); }
  void WriteShort(std::int16_t value) { WriteRaw(&value, 2); }
  void WriteInt(std::int32_t value) { WriteRaw(&value, 4); }
  void WriteDouble(double value) { WriteRaw(&value, 8); }
  // The length of the text as an int, then its bytes: "" is four zero bytes.
  void WriteString(std::string_view text);
  // Bytes as they are, without a length.
  void WriteBytes(const void* data, std::size_t width) { WriteRaw(data, width); }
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
  // Room for this many bytes in all, so that writing them copies nothing twice.
  void Reserve(std::size_t size) { FBuffer.reserve(size); }
  std::int64_t Size() const {
    return FFile >= 0 ? FFileSize : static_cast<std::int64_t>(FBuffer.size());
  }
  std::int64_t Position() const { return FPosition; }
  void SetPosition(std::int64_t position);
  // All the bytes; for a stream opened for reading, those of the current window.
  std::string_view Bytes() const { return {FBuffer.data(), FBuffer.size()}; }

  // Reads a regular file through a window of FileWindowSize as the reads advance, so
  // that a large index is never held twice (as bytes and as records). The stream is
  // then for reading only. A file that shrinks meanwhile ends where it ends; one that
  // grows is read as far as it reached when opened. EFileOpenError when it cannot be
  // opened or read, and when it is no regular file: a device such as /dev/zero never
  // ends, and a FIFO would wait for a writer.
  void OpenForReading(const std::string& path);
  static constexpr std::size_t FileWindowSize = 1 << 20;  // bytes
  // The bytes from the current position on that the stream holds in one piece: at
  // least `atLeast` of them where the data have that many (an open file's window is
  // moved and widened as needed). For readers that take many values at once; they
  // move on with SetPosition. Reads nothing past the end, so no box is shown.
  std::string_view HeldBytes(std::size_t atLeast);

  // Corrupt data (a count the remaining bytes cannot hold, a block where none can be):
  // shows one "MsgSODE" box and ends the data, so that no further read copies anything
  // or shows another box. Readers stop at the first sign of it.
  void MarkCorrupt();
  bool Corrupt() const { return FCorrupt; }
  // True once any read met damage: corrupt data, a read at the end of the data, or a
  // value the data end inside.
  // A file that set it cannot be read back whole, so it must not be saved over unkept.
  bool Damaged() const { return FDamaged; }
  std::int64_t Remaining() const { return Size() - FPosition; }
  // True when `count` elements of at least `minSize` bytes each fit in what remains.
  bool CountFits(std::int64_t count, std::int64_t minSize) const {
    return count >= 0 && (minSize == 0 || count <= Remaining() / minSize);
  }
  // How many of `count` elements a reader reserves room for before reading them. A
  // count that fits in what remains may still be a lie of a sparse file of zeros, so
  // room beyond this is made as the elements are read.
  static std::size_t ReserveFor(std::int64_t count) {
    return static_cast<std::size_t>(count < 0 ? 0 : std::min<std::int64_t>(count, MaxReserve));
  }
  static constexpr std::int64_t MaxReserve = 1 << 16;

 private:
  // The common case, data growing at their end, stays inline: an index of a million
  // records is a few million writes.
  void WriteRaw(const void* data, std::size_t width) {
    if (FFile >= 0) RefuseWhileReadingFile();
    const auto* bytes = static_cast<const char*>(data);
    if (static_cast<std::size_t>(FPosition) == FBuffer.size())
      FBuffer.append(bytes, width);
    else
      WriteInside(bytes, width);
    FPosition += static_cast<std::int64_t>(width);
  }
  // A write at a position set back into the data (SetPosition).
  void WriteInside(const char* bytes, std::size_t width);
  // Every read starts here, so the common case stays inline.
  void CheckEnd() {
    if (FPosition >= Size()) ReportEnd();
  }
  void ReportEnd();
  // Shows the end-of-data box; the first one of a file names it on a second line.
  void ShowEndBox();
  // Copies up to `width` bytes without the end check; returns how many it copied.
  std::size_t ReadRaw(void* destination, std::size_t width) {
    // The common case: the bytes lie in the buffer (or the file's window).
    if (const char* bytes = BufferedBytes(width)) {
      std::memcpy(destination, bytes, width);
      FPosition += static_cast<std::int64_t>(width);
      return width;
    }
    return ReadRawSlow(destination, width);
  }
  // The next `width` bytes where the buffer holds them all, else nullptr.
  const char* BufferedBytes(std::size_t width) const {
    const std::int64_t offset = FPosition - FWindowStart;
    const bool held = offset >= 0 && offset + static_cast<std::int64_t>(width) <=
                                         static_cast<std::int64_t>(FBuffer.size());
    return held ? FBuffer.data() + offset : nullptr;
  }
  // The same across the end of the data or of the window.
  std::size_t ReadRawSlow(void* destination, std::size_t width);
  // Fills the window with the file's bytes from the current position on, at least
  // `minimum` of them where the file has them.
  void Refill(std::size_t minimum = 0);
  void CloseFile();
  void RefuseWhileReadingFile() const;
  void ReadValue(void* destination, std::size_t width) {
    CheckEnd();
    // A value the data end inside is damage too, though it shows no box.
    if (ReadRaw(destination, width) < width) FDamaged = true;
  }

  std::string FBuffer;  // all the data, or the window of an open file
  std::int64_t FPosition = 0;
  bool FCorrupt = false;
  bool FDamaged = false;
  bool FFileNamed = false;  // a box has named the file already
  // The file the data came from, named in the first end-of-data box; "" for none.
  std::string FSourcePath;
  // An open file: its descriptor, path and size, and where the window starts in it.
  int FFile = -1;
  std::string FFilePath;
  std::int64_t FFileSize = 0;
  std::int64_t FWindowStart = 0;
};

// The text of the end-of-data box.
inline constexpr const char* MsgSODE = "MsgSODE";

}  // namespace karven
