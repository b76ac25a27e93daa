// Encrypted documents that open without a password are read by the reader,
// which decrypts them as it reads: merged alone and between two plain
// documents, they keep every page and its text, and are not read in repair mode.
#include "folder_merge_tuning.hpp"
#include "pdf/read/reader.hpp"
#include "pdf/repair/decrypted_file.hpp"
#include "pdf_fixture.hpp"
#include "tested_tuning.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One row of the table below. `contents` runs parallel to `pages`: expect_pages takes both at the
// same index, so a row needs a content for every page it names.
struct Encrypted {
  const char* name;
  std::function<void(const fs::path&)> write;
  std::vector<std::string> pages;
  std::vector<std::string> contents;  // what each page's content holds
  // Compared whole as a key of counts.decrypted, so wording, commas and case must match what the
  // merge reports.
  const char* how;                    // as the merge says it decrypted it
};

// The plain two-page file is written first and then encrypted in place. `how` is captured by value
// because the returned function runs long after this call has ended.
std::function<void(const fs::path&)> written_by_qpdf(fixture::Encryption how) {
  return [how](const fs::path& path) {
    fixture::write_pdf(path, {"m1", "m2"});
    fixture::encrypt_pdf(path, how);
  };
}

// Pages whose content is large: its data is copied in pieces.
std::function<void(const fs::path&)> large_by_qpdf(fixture::Encryption how) {
  // The padding makes the page text only a small part of the content, which still passes because
  // expect_pages looks for the text anywhere in it.
  return [how](const fs::path& path) {
    fixture::write_pdf(path, {"m1", "m2"}, {.content_padding = 600000});
    fixture::encrypt_pdf(path, how);
  };
}

// These bytes come from the fixture already encrypted, so they are written as they are, with no
// qpdf step, and give one page marked "m".
std::function<void(const fs::path&)> odd(fixture::OddEncryption kind) {
  return [kind](const fs::path& path) { fixture::write_bytes(path, fixture::odd_encryption_pdf(kind, "m")); };
}

const std::vector<std::string> kTwoPages = {"m1", "m2"};
const std::vector<std::string> kTwoTexts = {"(m1) Tj", "(m2) Tj"};
const std::vector<std::string> kOddPage = {"m"};
const std::vector<std::string> kOddText = {fixture::kOddEncryptionContent};

const std::vector<Encrypted>& encrypted_documents() {
  using fixture::Encryption;
  using fixture::OddEncryption;
  // Built on the first call, which comes from a running test, so the constants above that the rows
  // copy are already initialised. The last field shows how the merge words its report: RC4 with a
  // 40-bit key is "RC4-40", but AES with a 40-bit key is still "AES-128", and where streams,
  // strings and embedded files are treated differently each is named in turn.
  static const std::vector<Encrypted> documents = {
      {"revision 2, RC4 with a 40-bit key", written_by_qpdf(Encryption::r2_rc4_40), kTwoPages, kTwoTexts,
       "revision 2, RC4-40"},
      {"revision 3, RC4 with a 128-bit key", written_by_qpdf(Encryption::r3_rc4_128), kTwoPages, kTwoTexts,
       "revision 3, RC4-128"},
      {"revision 4, an RC4 crypt filter", written_by_qpdf(Encryption::r4_rc4_128), kTwoPages, kTwoTexts,
       "revision 4, RC4-128"},
      {"revision 4, an AES-128 crypt filter", written_by_qpdf(Encryption::r4_aes_128), kTwoPages, kTwoTexts,
       "revision 4, AES-128"},
      {"revision 4, the metadata not encrypted", written_by_qpdf(Encryption::r4_aes_128_metadata_clear),
       kTwoPages, kTwoTexts, "revision 4, AES-128"},
      {"revision 4, a 40-bit RC4 key", odd(OddEncryption::rc4_40_bit_key), kOddPage, kOddText,
       "revision 4, RC4-40"},
      {"revision 4, AES with a 40-bit key", odd(OddEncryption::aes_40_bit_key), kOddPage, kOddText,
       "revision 4, AES-128"},
      {"revision 4, embedded files alone (/EFF)", odd(OddEncryption::files_only_empty_password), kOddPage,
       kOddText, "revision 4, streams identity, strings identity, embedded files RC4-128"},
      {"revision 4, strings alone, /Identity streams", odd(OddEncryption::strings_only), kOddPage, kOddText,
       "revision 4, streams identity, strings RC4-128, embedded files identity"},
      {"revision 4, AES data with bytes after its last block", odd(OddEncryption::aes_bytes_after_last_block),
       kOddPage, kOddText, "revision 4, AES-128"},
      {"revision 4, AES data cut in its last block", odd(OddEncryption::aes_cut_in_its_padding), kOddPage,
       kOddText, "revision 4, AES-128"},
      {"revision 4, AES data with no padding", odd(OddEncryption::aes_unpadded), kOddPage, kOddText,
       "revision 4, AES-128"},
      {"revision 5, AES-256", written_by_qpdf(Encryption::r5_aes_256), kTwoPages, kTwoTexts,
       "revision 5, AES-256"},
      {"revision 6, AES-256", written_by_qpdf(Encryption::r6_aes_256), kTwoPages, kTwoTexts,
       "revision 6, AES-256"},
      {"revision 3, large content", large_by_qpdf(Encryption::r3_rc4_128), kTwoPages, kTwoTexts,
       "revision 3, RC4-128"},
      {"revision 6, large content", large_by_qpdf(Encryption::r6_aes_256), kTwoPages, kTwoTexts,
       "revision 6, AES-256"},
      {"revision 6, objects in object streams", written_by_qpdf(Encryption::r6_aes_256_object_streams),
       kTwoPages, kTwoTexts, "revision 6, AES-256"},
  };
  return documents;
}

// `first` is the index in the merged file of the document's first page: 0 when it is merged alone,
// 1 when the one page of a.pdf comes before it.
void expect_pages(const fs::path& merged, const std::vector<std::string>& pages,
                  const std::vector<std::string>& contents, std::size_t first) {
  const auto markers = fixture::page_markers(merged);
  const auto texts = fixture::page_contents(merged);
  // Guards the indexing below: two pages starting at 1 need at least three markers. A failed
  // ASSERT leaves only this helper, and the calling test goes on, so the caller must check sizes
  // for itself.
  ASSERT_GE(markers.size(), first + pages.size());
  for (std::size_t page = 0; page < pages.size(); ++page) {
    EXPECT_EQ(markers[first + page], pages[page]);
    EXPECT_NE(texts[first + page].find(contents[page]), std::string::npos) << texts[first + page];
  }
}

// Merges every document four ways, alone or between others and with the usual memory limit or
// none, and expects the same pages each time. A failure is told apart by the trace, since the
// checks are shared.
TEST(EncryptedFiles, AreDecryptedByTheReaderAloneOrBetweenPlainDocuments) {
  for (const auto& document : encrypted_documents()) {
    for (const bool between : {false, true}) {
      for (const bool from_disk : {false, true}) {
        SCOPED_TRACE(std::string(document.name) + (between ? ", between two plain documents" : ", alone") +
                     (from_disk ? ", read from disk" : ""));
        auto tuning = tested_tuning();
        // With a limit of 0 the file is not held in memory, so the same decryption has to work on
        // pieces read from disk.
        if (from_disk) {
          tuning.in_memory_limit = 0;
        }
        fixture::TempDir scratch;
        const auto folder = scratch / "in";
        fs::create_directory(folder);
        if (between) {
          // The names fix the order: "a.pdf" sorts before "m.pdf" and "z.pdf" after it, which puts
          // the encrypted document in the middle.
          fixture::write_pdf(folder / "a.pdf", {"a"});
          fixture::write_pdf(folder / "z.pdf", {"z"});
        }
        document.write(folder / "m.pdf");
        // The output lies beside the input folder, not in it, so it cannot become one of the files
        // to merge.
        const auto counts = folder_merge::merge_folder(folder, scratch / "out.pdf", tuning);
        const auto merged = scratch / "out.pdf";
        const auto markers = fixture::page_markers(merged);
        EXPECT_EQ(markers.size(), document.pages.size() + (between ? 2 : 0));
        expect_pages(merged, document.pages, document.contents, between ? 1 : 0);
        // The size is checked again because the EXPECT above does not stop the test, and front()
        // and back() need a marker to be there. Two encrypted pages between the others make four
        // markers.
        if (between && markers.size() == document.pages.size() + 2) {
          EXPECT_EQ(markers.front(), "a");
          EXPECT_EQ(markers.back(), "z");
        }
        // (In repair mode the rebuild decrypts some itself: see recovery.hpp.)
        if (!tuning.repair_all) {
          // The whole map is compared: one document decrypted in the expected way and no other
          // entry, so the plain neighbours must not be counted.
          EXPECT_EQ(counts.decrypted, (std::map<std::string, std::uint64_t>{{document.how, 1}}));
          EXPECT_TRUE(counts.repaired.empty());
        }
        EXPECT_EQ(counts.null_objects, 0u);
      }
    }
  }
}

// The metadata stream reads the same whether it is encrypted or, with
// /EncryptMetadata false, stored as it is.
TEST(EncryptedFiles, MetadataLeftUnencryptedIsReadAsStored) {
  for (const auto how : {fixture::Encryption::r4_aes_128, fixture::Encryption::r4_aes_128_metadata_clear}) {
    SCOPED_TRACE(static_cast<int>(how));
    fixture::TempDir scratch;
    fixture::write_pdf(scratch / "m.pdf", {"m"});
    fixture::encrypt_pdf(scratch / "m.pdf", how);
    // The reader is given the decrypting layer instead of the raw bytes, so what it returns below
    // has already passed through decryption.
    folder_merge::pdf::BytesInMemory file(fixture::read_bytes(scratch / "m.pdf"));
    folder_merge::pdf::DecryptedFile decrypted(file);
    folder_merge::pdf::Reader reader(decrypted);
    folder_merge::pdf::Value catalog;
    const auto& root = reader.places().trailer().get("/Root");
    // A reference holds its object number in `integer`, and the reader needs the generation with
    // it. ASSERT ends the test here, as nothing below makes sense without the catalog.
    ASSERT_TRUE(reader.value(static_cast<int>(root.integer), root.generation, catalog));
    const auto& metadata = catalog.get("/Metadata");
    folder_merge::pdf::StoredBytes stored;
    ASSERT_TRUE(reader.read(static_cast<int>(metadata.integer), metadata.generation, stored));
    // The buffer is cut to the count read_at returns, so a short read shows up as missing text and
    // not as trailing zero bytes.
    std::string data(static_cast<std::size_t>(stored.data_length), '\0');
    data.resize(reader.file().read_at(stored.data_offset, data.data(), data.size()));
    // No stream filter is undone here, so the stored data itself must equal the XML. Decrypting
    // metadata that was stored clear would garble it and fail, as would leaving encrypted metadata
    // as it is.
    EXPECT_EQ(data, fixture::kMetadataXml);
  }
}

}  // namespace
