// Paths and messages crossing between Qt's text and the core's native
// strings, without going through a guessed narrow encoding.
#pragma once

#include <QString>

#include <exception>
#include <filesystem>

// A path from Qt's text; on Windows with the system's own separators.
std::filesystem::path to_path(const QString& text);
QString to_text(const std::filesystem::path& path);

// The text of a failure's what(), which carries file names as the core
// passes them on: bytes of the file system on POSIX, UTF-8 on Windows.
QString failure_text(const std::exception& failure);
