#include "native_text.hpp"

#include <QFile>

std::filesystem::path to_path(const QString& text) {
#ifdef _WIN32
  return std::filesystem::path(text.toStdWString()).make_preferred();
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

QString failure_text(const std::exception& failure) {
#ifdef _WIN32
  // The C++ library on Windows writes a filesystem_error's paths into what()
  // in the ANSI code page, which turns every character outside it into "?":
  // they are written again here from the paths themselves.
  if (const auto* error = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
    const std::string what = error->what();
    QString paths;
    auto cut = what.size();
    for (const auto* path : {&error->path1(), &error->path2()}) {
      if (!path->empty() && cut != std::string::npos && cut > 0) {
        paths += " [" + to_text(*path) + "]";
        cut = what.rfind(" [", cut - 1);
      }
    }
    if (cut != std::string::npos) {
      return QString::fromUtf8(what.substr(0, cut)) + paths;
    }
  }
  return QString::fromUtf8(failure.what());
#else
  return QFile::decodeName(failure.what());
#endif
}
