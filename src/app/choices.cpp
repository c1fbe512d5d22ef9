// Remembered choices in QSettings("Vardo", "KARVEN"), group "Choices", and the
// states of window parts, group "State".
#include "app/choices.h"

#include <QSettings>
#include <QString>

namespace karven {

namespace {

QString ChoiceKey(const char* key) { return QStringLiteral("Choices/") + QString::fromUtf8(key); }

}  // namespace

bool RememberedChoice(const char* key, bool fallback) {
  QSettings settings("Vardo", "KARVEN");
  const QVariant value = settings.value(ChoiceKey(key));
  return value.isValid() ? value.toBool() : fallback;
}

void RememberChoice(const char* key, bool value) {
  QSettings settings("Vardo", "KARVEN");
  settings.setValue(ChoiceKey(key), value);
  settings.sync();
}

QByteArray RememberedState(const char* key) { return RememberedValue(key).toByteArray(); }

void RememberState(const char* key, const QByteArray& state) { RememberValue(key, state); }

QVariant RememberedValue(const char* key) {
  QSettings settings("Vardo", "KARVEN");
  return settings.value(QStringLiteral("State/") + QString::fromUtf8(key));
}

void RememberValue(const char* key, const QVariant& value) {
  QSettings settings("Vardo", "KARVEN");
  settings.setValue(QStringLiteral("State/") + QString::fromUtf8(key), value);
  settings.sync();
}

}  // namespace karven
