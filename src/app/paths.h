#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace tilora {

// Paths reach the core in the file system's own encoding, and come back from it the same way.
inline std::string ToPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}
inline QString FromPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace tilora
