// The layer's UTF-16 text as Qt text and back: the same UTF-16 units, copied.
#pragma once

#include <QString>
#include <string>
#include <string_view>

inline QString Q(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), text.size());
}
inline std::u16string_view U(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}
