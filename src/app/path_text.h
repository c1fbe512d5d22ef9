// Paths between the core's bytes and the text of Qt's windows, without losing a byte.
#pragma once

#include <QString>
#include <string>

namespace karven {

// The text a window shows for the path `bytes`. UTF-8 sequences become their
// characters; every byte that is not part of a valid sequence (a Latin-1 "\xFC" in a
// folder's name) becomes the lone surrogate U+DC00 + byte, which no valid text holds,
// so that PathBytes gives the very bytes back. Qt's own file-name conversion puts
// U+FFFD in their place, and the name is lost.
QString PathText(const std::string& bytes);

// The bytes of a path shown as `text`: the inverse of PathText. Other text is written
// as UTF-8, as Qt writes file names.
std::string PathBytes(const QString& text);

// The path that `text`, chosen or typed in a window, names on disk. As PathBytes, but
// where that path is missing and a folder on the way holds exactly one entry that Qt
// shows under the same text (with U+FFFD for the bytes it cannot decode), that entry's
// bytes are taken: so a path copied from a window that showed a Latin-1 name finds it,
// and a new file's name (Save As) goes into that folder.
std::string ExistingPathBytes(const QString& text);

}  // namespace karven
