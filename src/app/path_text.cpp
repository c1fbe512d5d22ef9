// The lossless path text: UTF-8 where the bytes are UTF-8, escaped bytes elsewhere.
#include "app/path_text.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <vector>

namespace karven {

namespace {

// Lone low surrogates U+DC80 to U+DCFF stand for the bytes 0x80 to 0xFF; a byte below
// 0x80 is always valid UTF-8 on its own.
constexpr char16_t EscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at `p` (of `left` bytes), 0 for none:
// no overlong forms, no encoded surrogates, nothing above U+10FFFF.
int SequenceLength(const unsigned char* p, std::size_t left) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < static_cast<std::size_t>(length) || p[1] < low || p[1] > high) return 0;
  for (int k = 2; k < length; ++k)
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  return length;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The one entry of `folder` (with trailing '/') that Qt or PathText shows as `name`.
std::string EntryShownAs(const std::string& folder, const QString& name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return {};
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string bytes = entry->d_name;
    const QByteArray raw = QByteArray::fromStdString(bytes);
    if (QFile::decodeName(raw) == name || PathText(bytes) == name) found.push_back(bytes);
  }
  ::closedir(dir);
  return found.size() == 1 ? found.front() : std::string();
}

}  // namespace

QString PathText(const std::string& bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const int length = SequenceLength(p + at, bytes.size() - at);
    if (length == 0) {
      text += QChar(static_cast<char16_t>(EscapeBase + p[at]));
      ++at;
      continue;
    }
    text += QString::fromUtf8(reinterpret_cast<const char*>(p + at), length);
    at += static_cast<std::size_t>(length);
  }
  return text;
}

std::string PathBytes(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  qsizetype start = 0;  // of the run of ordinary text not yet written
  const auto flush = [&](qsizetype end) {
    if (end > start) bytes += text.mid(start, end - start).toUtf8().toStdString();
  };
  for (qsizetype k = 0; k < text.size(); ++k) {
    const char16_t unit = text[k].unicode();
    const bool escape = unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF &&
                        (k == 0 || !text[k - 1].isHighSurrogate());
    if (!escape) continue;
    flush(k);
    bytes += static_cast<char>(unit - EscapeBase);
    start = k + 1;
  }
  flush(text.size());
  return bytes;
}

std::string ExistingPathBytes(const QString& text) {
  const std::string bytes = PathBytes(text);
  if (bytes.empty() || Exists(bytes)) return bytes;
  // Component by component, keeping what exists and looking up what does not.
  std::string resolved;
  const QStringList parts = text.split('/');
  for (qsizetype k = 0; k < parts.size(); ++k) {
    const QString& part = parts[k];
    if (k > 0) resolved += '/';
    std::string name = PathBytes(part);
    // Not found, or found more than once: the component stays as it was given.
    if (!part.isEmpty() && !Exists(resolved + name))
      if (std::string shown = EntryShownAs(resolved, part); !shown.empty()) name = shown;
    resolved += name;
  }
  return resolved;
}

}  // namespace karven
