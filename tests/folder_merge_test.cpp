#include "folder_merge.hpp"
#include "files/file_snapshot.hpp"
#include "folder_merge_tuning.hpp"
#include "pdf_fixture.hpp"
#include "files/narrow_name.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using fixture::from_utf8;
using fixture::page_markers;
using fixture::TempDir;
using fixture::write_pdf;
using folder_merge::count_pdf_entries;
using folder_merge::merge_folder;
using Markers = std::vector<std::string>;

// Every test runs with each way of reading an input: the default (small
// inputs read from memory, objects copied as stored), all from disk, every
// object written as qpdf reads it, and every document read from the clean
// copy qpdf writes of it.
class FolderMerge : public ::testing::TestWithParam<folder_merge::MergeTuning> {
 protected:
  void merge(const fs::path& source, const fs::path& output) {
    folder_merge::merge_folder(source, output, GetParam());
  }
  TempDir dir;
  fs::path source = dir / "source";
  fs::path output = dir / "out.pdf";
  void SetUp() override { fs::create_directory(source); }
};

INSTANTIATE_TEST_SUITE_P(ReadingModes, FolderMerge,
                         ::testing::Values(folder_merge::MergeTuning{}, folder_merge::MergeTuning{.in_memory_limit = 0},
                                           folder_merge::MergeTuning{.byte_copy = false},
                                           folder_merge::MergeTuning{.repair_all = true}),
                         [](const auto& info) {
                           return !info.param.byte_copy      ? "AsParsed"
                                  : info.param.repair_all      ? "Repaired"
                                  : info.param.in_memory_limit == 0 ? "FromDisk"
                                                                    : "InMemory";
                         });

TEST_P(FolderMerge, AppendsEveryPageOfEveryPdfEntryInCodePointOrder) {
  write_pdf(source / "b.pdf", {"b1", "b2", "b3"});
  write_pdf(source / "a.PDF", {"aP1", "aP2"});
  write_pdf(source / "10.pdf", {"10"});
  write_pdf(source / "2.pdf", {"2"});
  write_pdf(source / ".cover.pdf", {"cover"});
  write_pdf(source / from_utf8("第1章.pdf"), {"ch1"});
  write_pdf(source / "notes.txt", {"txt"});
  write_pdf(source / "x.pdf.bak", {"bak"});
  fs::create_directory(source / "sub");
  write_pdf(source / "sub" / "a.pdf", {"nested"});
#ifdef _WIN32
  // Windows' file systems do not tell B.pdf from b.pdf.
  EXPECT_EQ(count_pdf_entries(source), 6u);
  merge(source, output);
  EXPECT_EQ(page_markers(output), (Markers{"cover", "10", "2", "aP1", "aP2", "b1", "b2", "b3", "ch1"}));
#else
  write_pdf(source / "B.pdf", {"B1"});
  EXPECT_EQ(count_pdf_entries(source), 7u);
  merge(source, output);
  EXPECT_EQ(page_markers(output),
            (Markers{"cover", "10", "2", "B1", "aP1", "aP2", "b1", "b2", "b3", "ch1"}));
#endif
}

TEST_P(FolderMerge, PagesKeepWhatTheyInheritFromTheirPageTree) {
  write_pdf(source / "a.pdf", {"a1", "a2"}, {.inherited_attributes = true});
  write_pdf(source / "b.pdf", {"b1"});
  merge(source, output);

  QPDF merged;
  fixture::open_merged(merged, output);
  const auto pages = QPDFPageDocumentHelper(merged).getAllPages();
  ASSERT_EQ(pages.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    auto page = pages[i].getObjectHandle();
    EXPECT_EQ(page.getKey("/MediaBox").unparseResolved(), "[ 0 0 200 100 ]");
    EXPECT_EQ(page.getKey("/CropBox").unparseResolved(), "[ 10 10 190 90 ]");
    EXPECT_EQ(page.getKey("/Rotate").getIntValue(), 90);
    EXPECT_TRUE(page.getKey("/Resources").getKey("/Font").hasKey("/F1"));
  }
  auto last = pages[2].getObjectHandle();
  EXPECT_FALSE(last.hasKey("/Rotate"));
}

TEST_P(FolderMerge, PagesInheritFromTheNearestNodeAboveThemWhatTheyLack) {
  {
    using H = QPDFObjectHandle;
    QPDF pdf;
    pdf.emptyPDF();
    auto root = pdf.getRoot().getKey("/Pages");
    auto middle = pdf.makeIndirectObject(H::parse("<< /Type /Pages /Count 2 /Rotate 180 >>"));
    auto own_box = pdf.makeIndirectObject(H::parse("<< /Type /Page /MediaBox [0 0 50 50] >>"));
    auto bare = pdf.makeIndirectObject(H::parse("<< /Type /Page >>"));
    for (auto page : {own_box, bare}) {
      page.replaceKey("/Parent", middle);
    }
    middle.replaceKey("/Kids", H::newArray({own_box, bare}));
    middle.replaceKey("/Parent", root);
    root.replaceKey("/Kids", H::newArray({middle}));
    root.replaceKey("/Count", H::newInteger(2));
    root.replaceKey("/MediaBox", H::parse("[0 0 200 100]"));
    root.replaceKey("/Rotate", H::newInteger(90));
    fs::create_directories(source);
    const auto name = folder_merge::narrow_name(source / "a.pdf");
    QPDFWriter writer(pdf, name.c_str());
    writer.write();
  }
  const auto counts = folder_merge::merge_folder(source, output, GetParam());
  if (GetParam().byte_copy) {
    // What a page is given is written into its stored bytes.
    EXPECT_EQ(counts.parsed_objects, 0u);
  }

  QPDF merged;
  fixture::open_merged(merged, output);
  auto pages = QPDFPageDocumentHelper(merged).getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].getObjectHandle().getKey("/MediaBox").unparseResolved(), "[ 0 0 50 50 ]");
  EXPECT_EQ(pages[1].getObjectHandle().getKey("/MediaBox").unparseResolved(), "[ 0 0 200 100 ]");
  for (auto& page : pages) {
    EXPECT_EQ(page.getObjectHandle().getKey("/Rotate").getIntValue(), 180);
  }
}

// Stream data of 256 KiB and more is copied by the system where it can,
// past the merge's own buffer: it and every object after it must be where
// the cross-reference table says.
TEST_P(FolderMerge, KeepsLargeStreamsAndEveryObjectAfterThem) {
  // One larger than inputs read whole into memory, in every mode read from its file.
  const std::vector<std::pair<std::string, std::size_t>> images = {
      {"large", folder_merge::kInMemoryLimit + 1}, {"system-copied", 256u << 10}, {"small", 1000}};
  for (std::size_t i = 0; i < images.size(); ++i) {
    fixture::write_heavy_pdf(source / (std::to_string(i) + ".pdf"), images[i].first, images[i].second);
  }
  merge(source, output);
  QPDF merged;
  fixture::open_merged(merged, output);
  auto pages = QPDFPageDocumentHelper(merged).getAllPages();
  ASSERT_EQ(pages.size(), images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(images[i].first);
    auto image = pages[i].getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im0");
    const auto data = image.getRawStreamData();
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()) ==
                fixture::heavy_data(images[i].first, images[i].second));
  }
}

TEST_P(FolderMerge, EmptyFolderGivesAPdfWithNoPagesReplacingTheOldFile) {
  write_pdf(output, {"old"});
  merge(source, output);
  EXPECT_EQ(page_markers(output), Markers{});
}

TEST_P(FolderMerge, OutputInsideTheSourceFolderIsTakenInOnlyWhenItExistedBefore) {
  write_pdf(source / "a.pdf", {"a"});
  write_pdf(source / "c.pdf", {"c"});
  const auto inside = source / "b.pdf";

  merge(source, inside);
  EXPECT_EQ(page_markers(inside), (Markers{"a", "c"}));

  // Now b.pdf is one of the entries: merged at its place, with its content
  // from before, then replaced by the result.
  merge(source, inside);
  EXPECT_EQ(page_markers(inside), (Markers{"a", "a", "c", "c"}));
  EXPECT_EQ(fixture::entry_names(source), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
}

TEST_P(FolderMerge, MergesNamesOfEveryPlaneInCodePointOrder) {
  // In UTF-16 the astral name is a surrogate pair, below U+E000 unit by unit.
  for (const char* name : {"𠀀.pdf", "Ａ.pdf", "\uE000.pdf", "第1章.pdf", "z.pdf"}) {
    write_pdf(source / from_utf8(name), {name});
  }
  EXPECT_EQ(count_pdf_entries(source), 5u);
  merge(source, output);
  EXPECT_EQ(page_markers(output), (Markers{"z.pdf", "第1章.pdf", "\uE000.pdf", "Ａ.pdf", "𠀀.pdf"}));
}

TEST_P(FolderMerge, TakesPathsAsTheyAre) {
  write_pdf(source / "a.pdf", {"a"});
  write_pdf(source / from_utf8("第2章 终.pdf"), {"chinese"});
#ifndef _WIN32
  write_pdf(source / "\xff\xfe.pdf", {"not-utf8"});
  const Markers expected{"a", "chinese", "not-utf8"};
#else
  const Markers expected{"a", "chinese"};
#endif
  const auto with_separator = fs::path(source.native() + fs::path::preferred_separator);
  EXPECT_EQ(count_pdf_entries(with_separator), expected.size());

  const auto no_extension = dir / "merged";
  merge(with_separator, no_extension);

  EXPECT_EQ(page_markers(no_extension), expected);
}

#ifndef _WIN32
TEST_P(FolderMerge, ReplacesTheFileALinkNamesAndKeepsItsPermissions) {
  write_pdf(source / "a.pdf", {"a"});
  const auto target = dir / "target.pdf";
  write_pdf(target, {"old"});
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto link = dir / "link.pdf";
  fs::create_symlink("target.pdf", link);

  merge(source, link);

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(page_markers(target), Markers{"a"});
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

#endif

TEST_P(FolderMerge, MergesDamagedAndEmptyPasswordDocumentsWithoutAWordOnTheConsole) {
  write_pdf(source / "a.pdf", {"a"}, {.user_password = ""});
  write_pdf(source / "b.pdf", {"b"});
  auto damaged = fixture::read_bytes(source / "b.pdf");
  const auto at = damaged.rfind("startxref");
  damaged.replace(at, std::string::npos, "startxref\n999999\n%%EOF\n");
  fixture::write_bytes(source / "b.pdf", damaged);

  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  merge(source, output);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(page_markers(output), (Markers{"a", "b"}));
}

// An input rewritten while the merge reads it (between its read and the look
// the merge takes after) fails the merge, naming it: its objects and its
// stream data might be of two files.
TEST_P(FolderMerge, AnInputRewrittenWhileItIsReadFailsTheMerge) {
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> rewrites = {
      {"longer", [](const fs::path& input) { write_pdf(input, {"rewritten", "longer"}); }},
      {"the same size, written later",
       [](const fs::path& input) { fs::last_write_time(input, fs::last_write_time(input) + std::chrono::seconds(2)); }},
  };
  for (const auto& [name, rewrite] : rewrites) {
    SCOPED_TRACE(name);
    for (const char* entry : {"a.pdf", "b.pdf", "c.pdf"}) {
      write_pdf(source / entry, {entry});
    }
    write_pdf(output, {"old"});
    const auto before = fixture::read_bytes(output);
    auto tuning = GetParam();
    tuning.after_read = [&](const fs::path& input) {
      if (input.filename() == "b.pdf") {
        rewrite(input);
      }
    };
    try {
      folder_merge::merge_folder(source, output, tuning);
      ADD_FAILURE() << "the merge succeeded";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find("b.pdf: changed by another program during the merge"),
                std::string::npos)
          << error.what();
    }
    EXPECT_TRUE(fixture::read_bytes(output) == before);
    EXPECT_EQ(fixture::entry_names(dir.path()), (std::vector<std::string>{"out.pdf", "source"}));
  }
}

struct FailureCase {
  const char* name;
  std::function<void(const fs::path& source, fs::path& output)> arrange;
  const char* message_part;
};

// On every failure the output path keeps what it had and no temporary file
// remains beside it.
TEST_P(FolderMerge, FailsWithTheFailingOperationsTextAndLeavesTheOutputAsItWas) {
  const auto good = [](const fs::path& folder) {
    write_pdf(folder / "a.pdf", {"a"});
    write_pdf(folder / "e.pdf", {"e"});
  };
#ifdef _WIN32
  // The reason in Windows' own words, which differ between its versions.
  const char* const no_folder = "cannot list the folder: ";
  const char* const not_a_folder = no_folder;
#else
  const char* const no_folder = "cannot list the folder: No such file or directory";
  const char* const not_a_folder = "cannot list the folder: Not a directory";
#endif
  std::vector<FailureCase> cases = {
      {"source folder gone", [](const fs::path& s, fs::path&) { fs::remove_all(s); }, no_folder},
      {"source is a file",
       [](const fs::path& s, fs::path&) {
         fs::remove_all(s);
         write_pdf(s, {"x"});
       },
       not_a_folder},
      {"sub-folder named like a PDF",
       [&](const fs::path& s, fs::path&) {
         good(s);
         fs::create_directory(s / "scans.pdf");
       },
       "scans.pdf: a folder, not a PDF file"},
      {"third of five is not a PDF",
       [](const fs::path& s, fs::path&) {
         for (const char* name : {"1.pdf", "2.pdf", "4.pdf", "5.pdf"}) {
           write_pdf(s / name, {name});
         }
         fixture::write_bytes(s / "3.pdf", "this is plain text\n");
       },
       "3.pdf"},
      {"zero bytes",
       [](const fs::path& s, fs::path&) { fixture::write_bytes(s / "empty.pdf", ""); },
       "empty.pdf"},
      {"needs a password",
       [&](const fs::path& s, fs::path&) {
         good(s);
         write_pdf(s / "locked.pdf", {"x"}, {.user_password = "secret"});
       },
       "invalid password"},
      {"output is a folder",
       [&](const fs::path& s, fs::path& o) {
         good(s);
         o = s.parent_path() / "folder.pdf";
         fs::create_directory(o);
       },
       "Is a directory"},
      {"output folder missing",
       [&](const fs::path& s, fs::path& o) {
         good(s);
         o = s.parent_path() / "missing" / "out.pdf";
       },
       "No such file or directory"},
      {"output made read-only",
       [&](const fs::path& s, fs::path& o) {
         good(s);
         fs::permissions(o, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
#ifdef _WIN32
       "cannot write the output file"},
#else
       "cannot write the output file: Permission denied"},
#endif
  };
#ifndef _WIN32
  cases.insert(cases.end(), {
      {"dangling link",
       [&](const fs::path& s, fs::path&) {
         good(s);
         fs::create_symlink("nowhere.pdf", s / "link.pdf");
       },
       "link.pdf: No such file or directory"},
      {"named pipe",
       [&](const fs::path& s, fs::path&) {
         good(s);
         ASSERT_EQ(::mkfifo((s / "pipe.pdf").c_str(), 0600), 0);
       },
       "pipe.pdf: a named pipe, not a PDF file"},
  });
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    const auto case_source = scratch / "source";
    fs::create_directory(case_source);
    auto case_output = scratch / "out.pdf";
    write_pdf(case_output, {"old"});
    c.arrange(case_source, case_output);
    const auto before = fs::is_regular_file(case_output) ? fixture::read_bytes(case_output) : "";
    const auto permissions_before = fs::status(case_output).permissions();
    const auto entries_before = fixture::entry_names(scratch.path());

    try {
      merge(case_source, case_output);
      ADD_FAILURE() << "the merge succeeded";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos) << error.what();
    }
    EXPECT_EQ(fs::is_regular_file(case_output) ? fixture::read_bytes(case_output) : "", before);
    EXPECT_EQ(fs::status(case_output).permissions(), permissions_before);
    EXPECT_EQ(fixture::entry_names(scratch.path()), entries_before);
    // Windows removes no read-only file, nor the folder holding it.
    if (fs::is_regular_file(case_output)) {
      fs::permissions(case_output, fs::perms::owner_write, fs::perm_options::add);
    }
  }
}

// Windows' C runtime allows 512 open streams, fewer than the entries here.
TEST_P(FolderMerge, MergesThousandsOfEntriesUnderASmallOpenFileLimit) {
#ifdef _WIN32
  constexpr int kEntries = 1000;
#else
  constexpr int kEntries = 3000;
#endif
  Markers expected;
  for (int i = 0; i < kEntries; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%05d", i);
    write_pdf(source / (std::string(name) + ".pdf"), {name});
    expected.push_back(name);
  }
#ifdef _WIN32
  merge(source, output);
#else
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
  try {
    merge(source, output);
  } catch (...) {
    ::setrlimit(RLIMIT_NOFILE, &saved);
    throw;
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
#endif
  EXPECT_EQ(page_markers(output), expected);
}

TEST(CountPdfEntries, FailsWhenTheFolderCannotBeListed) {
  TempDir dir;
  EXPECT_THROW(count_pdf_entries(dir / "missing"), fs::filesystem_error);
}

// The look the merge takes at each input before it reads it and after: what
// the file is, and whether it was rewritten in between.
TEST(FileSnapshot, TellsWhatAFileIsAndWhetherItWasRewritten) {
  TempDir dir;
  const auto file = dir / "a.pdf";
  const auto snapshot = [&] {
    std::ofstream(file, std::ios::binary) << "0123456789";
    return folder_merge::FileSnapshot::of(file);
  };
  const auto taken = snapshot();
  EXPECT_EQ(taken.type, fs::file_type::regular);
  EXPECT_EQ(taken.size, 10u);
  EXPECT_TRUE(taken.unchanged());
  EXPECT_EQ(folder_merge::FileSnapshot::of(dir.path()).type, fs::file_type::directory);
  const auto missing = folder_merge::FileSnapshot::of(dir / "missing.pdf");
  EXPECT_EQ(missing.type, fs::file_type::none);
  EXPECT_EQ(missing.size, static_cast<std::uintmax_t>(-1));

  const std::vector<std::pair<const char*, std::function<void()>>> rewrites = {
      {"the same size, written later",
       [&] { fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2)); }},
      {"longer", [&] { std::ofstream(file, std::ios::binary | std::ios::app) << "+"; }},
      {"removed", [&] { fs::remove(file); }},
  };
  for (const auto& [name, rewrite] : rewrites) {
    SCOPED_TRACE(name);
    const auto before = snapshot();
    rewrite();
    EXPECT_FALSE(before.unchanged());
  }
}

TEST(MergeFolder, DefaultEntryPointMerges) {
  TempDir dir;
  write_pdf(dir / "x.pdf", {"x"});
  merge_folder(dir.path(), dir / "y.pdf");
  EXPECT_EQ(page_markers(dir / "y.pdf"), Markers{"x"});
}

}  // namespace
