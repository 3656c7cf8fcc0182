#pragma once
// Conversions the Qt views share: text from the libraries' UTF-8, and a colour as the
// system stores it (0x00BBGGRR).

#include <cstdint>
#include <string>

#include <QColor>
#include <QString>

namespace mdv::platform::qt {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

inline QColor ColorOf(std::int32_t rgb) {
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

}  // namespace mdv::platform::qt
