// The merged file's cross-reference section: a table while every offset fits
// in ten digits, a stream once one does not, read by qpdf and by the merge.
#include "pdf/write/cross_reference_writing.hpp"

#include "files/narrow_name.hpp"
#include "folder_merge.hpp"
#include "pdf_fixture.hpp"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {
namespace fs = std::filesystem;
using folder_merge::pdf::ObjectBegins;
using folder_merge::pdf::write_cross_reference;

// The section as written, and whether it is a stream.
std::pair<std::string, bool> section_of(const ObjectBegins& begins, std::uint64_t section,
                                        const std::string& trailer_entries) {
  std::string written;
  const bool stream =
      write_cross_reference(begins, section, trailer_entries, [&](std::string_view bytes) { written += bytes; });
  return {written, stream};
}

TEST(CrossReferenceWriting, OffsetsOfTenDigitsMakeATable) {
  const auto [written, stream] = section_of({15, 0, 9'999'999'999}, 10'000'000'100, "/Root 1 0 R");
  EXPECT_FALSE(stream);
  EXPECT_EQ(written,
            "xref\n0 4\n0000000000 65535 f \n0000000015 00000 n \n0000000000 00000 f \n9999999999 00000 n \n"
            "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n10000000100\n%%EOF\n");
}

TEST(CrossReferenceWriting, AnOffsetPastTenDigitsMakesAStreamWideEnoughForEveryOffset) {
  constexpr std::uint64_t kSection = (1ULL << 40) + 5;  // six bytes of offset
  const auto [written, stream] = section_of({15, 0, 10'000'000'000, 12'345'678'901}, kSection, "/Root 1 0 R");
  EXPECT_TRUE(stream);
  const std::string head = "5 0 obj\n<< /Type /XRef /Size 6 /W [1 6 2] /Length 54 /Root 1 0 R >>\nstream\n";
  const std::string tail = "\nendstream\nendobj\nstartxref\n" + std::to_string(kSection) + "\n%%EOF\n";
  ASSERT_EQ(written.size(), head.size() + 54 + tail.size());
  EXPECT_EQ(written.substr(0, head.size()), head);
  EXPECT_EQ(written.substr(head.size() + 54), tail);
  std::vector<std::tuple<int, std::uint64_t, unsigned>> entries;
  for (std::size_t at = head.size(); at < head.size() + 54; at += 9) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(written[at + i]); };
    std::uint64_t offset = 0;
    for (std::size_t i = 1; i <= 6; ++i) {
      offset = offset << 8 | byte(i);
    }
    entries.emplace_back(byte(0), offset, byte(7) << 8 | byte(8));
  }
  const std::vector<std::tuple<int, std::uint64_t, unsigned>> expected = {
      {0, 0, 65535}, {1, 15, 0}, {0, 0, 0}, {1, 10'000'000'000, 0}, {1, 12'345'678'901, 0}, {1, kSection, 0}};
  EXPECT_EQ(entries, expected);
}

#ifdef __linux__
// A file of 12 GB with a few hundred bytes in it (the rest a hole): its
// catalog at the start, its page tree past 4 GiB and its one page past ten
// digits of offset, listed by a section written as the merge writes it.
TEST(CrossReferenceWriting, AFileWithAStreamIsReadByQpdfWithoutWarningAndMergedWithItsPage) {
  fixture::TempDir dir;
  const auto source = dir / "source";
  fs::create_directory(source);
  const auto path = source / "far.pdf";
  const std::vector<std::pair<std::uint64_t, std::string>> objects = {
      {0, "%PDF-1.5\n"},
      {15, "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"},
      {5'000'000'000, "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"},
      {12'345'678'901, "3 0 obj\n" + fixture::raw_page(2, "far") + "\nendobj\n"}};
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0) << std::strerror(errno);
  ObjectBegins begins;
  for (const auto& [offset, bytes] : objects) {
    if (offset > 0) {
      begins.push_back(offset);
    }
    if (::pwrite(file, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size())) {
      ::close(file);
      GTEST_SKIP() << "no file of 12 GB with holes here: " << std::strerror(errno);
    }
  }
  const auto section = objects.back().first + objects.back().second.size();
  const auto [written, stream] = section_of(begins, section, "/Root 1 0 R");
  ASSERT_TRUE(stream);
  ASSERT_EQ(::pwrite(file, written.data(), written.size(), static_cast<off_t>(section)),
            static_cast<ssize_t>(written.size()));
  ::close(file);

  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(folder_merge::narrow_name(path).c_str());
  EXPECT_EQ(QPDFPageDocumentHelper(pdf).getAllPages().size(), 1u);
  EXPECT_FALSE(pdf.anyWarnings());

  const auto output = dir / "merged.pdf";
  folder_merge::merge_folder(source, output);
  EXPECT_EQ(fixture::page_markers(output), std::vector<std::string>{"far"});
}
#endif

}  // namespace
