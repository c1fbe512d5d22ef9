// Choices of the windows that are kept from one start to the next (a check box's
// state, say), in the desktop settings store beside the values written at start.
#pragma once

#include <QByteArray>
#include <QVariant>

namespace karven {

// The stored choice `key`, or `fallback` when none is stored or it cannot be read.
bool RememberedChoice(const char* key, bool fallback);
// Stores choice `key`; a store that cannot be written only forgets it.
void RememberChoice(const char* key, bool value);

// The stored state `key` of a window's part (a list header's columns, say); empty
// when none is stored.
QByteArray RememberedState(const char* key);
void RememberState(const char* key, const QByteArray& state);

// The same for a value of another kind (a text, a list of texts); invalid when none
// is stored.
QVariant RememberedValue(const char* key);
void RememberValue(const char* key, const QVariant& value);

}  // namespace karven
