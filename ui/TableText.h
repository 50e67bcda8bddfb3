// The windows show the table's 8-bit text as Qt text: through the code page, both ways.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "platform/codepage.h"

inline std::string ToTable(const QString& text) { return platform::ToCodePage(text.toStdU16String()); }
inline QString FromTable(std::string_view bytes) { return QString::fromStdU16String(platform::FromCodePage(bytes)); }
