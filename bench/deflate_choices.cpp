// deflate_choices FOLDER...: the streams that the documents of each FOLDER
// store without a filter (up to the merge's 16 MB cap), deflated by zlib at
// levels 1 to 6 and by libdeflate at levels 1 to 9, each the way the merge
// keeps a stream (deflated only where that makes it smaller). Prints a row
// for each compressor: seconds, bytes written, and those against zlib's
// default level. The streams are read by qpdf before any timing starts.
#include <libdeflate.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxCompressed = 16u << 20;

std::vector<std::string> unencoded_streams(const std::filesystem::path& folder) {
  std::vector<std::string> streams;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".pdf") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
      pdf.processFile(file.string().c_str());
      for (auto& object : pdf.getAllObjects()) {
        if (!object.isStream() || object.getDict().hasKey("/Filter") || object.getDict().hasKey("/DecodeParms")) {
          continue;
        }
        const auto data = object.getRawStreamData();
        if (data->getSize() <= kMaxCompressed) {
          streams.emplace_back(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
      }
    } catch (const std::exception& error) {
      std::cerr << file.string() << ": " << error.what() << '\n';
    }
  }
  return streams;
}

// A compressor: the deflated size of `data` into `out`, 0 where it does
// not fit.
using Deflate = std::function<std::size_t(const std::string& data, std::vector<char>& out)>;

Deflate zlib_at(int level) {
  return [level](const std::string& data, std::vector<char>& out) -> std::size_t {
    out.resize(compressBound(data.size()));
    uLongf size = out.size();
    return compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                     data.size(), level) == Z_OK
               ? size
               : 0;
  };
}

Deflate libdeflate_at(int level) {
  std::shared_ptr<libdeflate_compressor> compressor(libdeflate_alloc_compressor(level), libdeflate_free_compressor);
  return [compressor](const std::string& data, std::vector<char>& out) -> std::size_t {
    out.resize(libdeflate_zlib_compress_bound(compressor.get(), data.size()));
    return libdeflate_zlib_compress(compressor.get(), data.data(), data.size(), out.data(), out.size());
  };
}

void measure(const char* name, const Deflate& deflate, const std::vector<std::string>& streams, double& base_seconds,
             std::size_t& base_bytes) {
  std::vector<char> out;
  std::size_t written = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const auto& data : streams) {
    const auto size = deflate(data, out);
    written += size != 0 && size < data.size() ? size : data.size();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (base_bytes == 0) {
    base_seconds = seconds;
    base_bytes = written;
  }
  std::printf("  %-12s %8.3f s %12zu bytes %6.2fx time %7.4fx size\n", name, seconds, written, seconds / base_seconds,
              static_cast<double>(written) / static_cast<double>(base_bytes));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: deflate_choices FOLDER...\n";
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    const auto streams = unencoded_streams(argv[i]);
    std::size_t bytes = 0;
    for (const auto& data : streams) {
      bytes += data.size();
    }
    std::printf("%s: %zu unencoded streams, %zu bytes\n", argv[i], streams.size(), bytes);
    if (streams.empty()) {
      continue;
    }
    double base_seconds = 0;
    std::size_t base_bytes = 0;
    measure("zlib 6", zlib_at(6), streams, base_seconds, base_bytes);
    for (int level = 1; level <= 5; ++level) {
      measure(("zlib " + std::to_string(level)).c_str(), zlib_at(level), streams, base_seconds, base_bytes);
    }
    for (int level = 1; level <= 9; ++level) {
      measure(("libdeflate " + std::to_string(level)).c_str(), libdeflate_at(level), streams, base_seconds,
              base_bytes);
    }
  }
  return 0;
}
