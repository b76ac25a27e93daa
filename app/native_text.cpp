#include "native_text.hpp"

#include <QFile>

std::filesystem::path to_path(const QString& text) {
#ifdef _WIN32
  return std::filesystem::path(text.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

QString to_text(const std::filesystem::path& path) {
#ifdef _WIN32
  return QString::fromStdWString(path.native());
#else
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

QString failure_text(const char* what) {
#ifdef _WIN32
  return QString::fromUtf8(what);
#else
  return QFile::decodeName(what);
#endif
}
