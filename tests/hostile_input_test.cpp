// Inputs that are not what their names promise, and entries that are not
// plain files: each either merges correctly or fails with a message, leaving
// the output as it was; never a crash, a hang or a partial file.
#include "folder_merge.hpp"
#include "pdf_fixture.hpp"

#include <qpdf/QPDF.hh>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using fixture::raw_page;
using fixture::raw_pdf;
using fixture::write_bytes;
using fixture::write_pdf;
using Markers = std::vector<std::string>;

// Makes the bytes of a sound PDF with one page per marker, for a case to damage. The cases pass
// the folder that is about to be merged as `scratch`, so the temporary file is removed again
// before returning; otherwise it would lie among the entries under test.
std::string good_pdf_bytes(const fs::path& scratch, const Markers& markers) {
  const auto path = scratch / "good.tmp";
  write_pdf(path, markers);
  auto bytes = fixture::read_bytes(path);
  fs::remove(path);
  return bytes;
}

// A page tree `depth` levels deep above one page.
std::string deep_tree(int depth) {
  // Objects are numbered from 1 in the order of this list, so the catalog is object 1 and the node
  // at `level` is object level + 2. With depth 100 the nodes are objects 2 to 101 and the page is
  // object 102.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
  for (int level = 0; level < depth; ++level) {
    const int self = level + 2;
    // The top node has no /Parent; every other node names the object just before it.
    const std::string parent = level == 0 ? "" : " /Parent " + std::to_string(self - 1) + " 0 R";
    objects.push_back("<< /Type /Pages /Kids [" + std::to_string(self + 1) + " 0 R] /Count 1" + parent + " >>");
  }
  // The page's parent is the last node, object depth + 1, for which the loop has already written a
  // /Kids entry pointing here.
  objects.push_back(raw_page(depth + 1, "deep"));
  return raw_pdf(objects);
}

// One row of the table below. Writing {} for `merged` leaves it unset, which means that the merge
// must fail.
struct Case {
  const char* name;
  // Puts the entries of the case into the folder, beside a.pdf and z.pdf.
  std::function<void(const fs::path& folder)> arrange;
  // The pages of a merge that must succeed; unset when it must fail.
  std::optional<Markers> merged;
  // Read only when `merged` is unset. A case that must fail has to set it, since searching for an
  // empty string succeeds in any text, even when nothing was thrown.
  const char* message_part = "";
};

// Numbers the markers from 0: many("p", 3) gives p0, p1, p2.
Markers many(const std::string& prefix, int count) {
  Markers markers;
  for (int i = 0; i < count; ++i) {
    markers.push_back(prefix + std::to_string(i));
  }
  return markers;
}

// The pages expected when the case's own file sorts between a.pdf and z.pdf: {"m1", "m2"} becomes
// a, m1, m2, z.
Markers around(Markers middle) {
  middle.insert(middle.begin(), "a");
  middle.push_back("z");
  return middle;
}

// Runs each case in a fresh folder, between two sound documents and over an output file that
// already exists. A success is judged by the page markers read back from the output, a failure by
// its message and by the old output still being there.
TEST(HostileInputs, MergeCorrectlyOrFailCleanly) {
  std::vector<Case> cases = {
      {"zero bytes", [](const fs::path& f) { write_bytes(f / "m.pdf", ""); }, {}, "m.pdf"},
      {"text", [](const fs::path& f) { write_bytes(f / "m.pdf", "just some words\n"); }, {}, "m.pdf"},
      {"PNG",
       [](const fs::path& f) { write_bytes(f / "m.pdf", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)); },
       {}, "m.pdf"},
      {"cut before its first page",
       [](const fs::path& f) { write_bytes(f / "m.pdf", good_pdf_bytes(f, {"m"}).substr(0, 40)); },
       {}, "m.pdf"},
      {"cut after its objects, before the cross-reference table",
       [](const fs::path& f) {
         // The first "xref" is the table's own keyword, as the one inside "startxref" comes after
         // the table. Cutting there drops the table, the trailer and the offset, so the pages can
         // be found only from the objects themselves.
         const auto bytes = good_pdf_bytes(f, {"m1", "m2"});
         write_bytes(f / "m.pdf", bytes.substr(0, bytes.find("xref")));
       },
       around({"m1", "m2"})},
      {"cut inside the cross-reference table",
       [](const fs::path& f) {
         // Of the 30 bytes kept, 4 are the keyword. A table entry takes 20 bytes, so at most one
         // whole entry survives, and no trailer.
         const auto bytes = good_pdf_bytes(f, {"m1", "m2"});
         write_bytes(f / "m.pdf", bytes.substr(0, bytes.find("xref") + 30));
       },
       around({"m1", "m2"})},
      {"broken cross-reference offset",
       [](const fs::path& f) {
         // Only the tail changes: the table and trailer are still in the file, but the offset no
         // longer leads to them.
         auto bytes = good_pdf_bytes(f, {"m"});
         bytes.replace(bytes.rfind("startxref"), std::string::npos, "startxref\n999999\n%%EOF\n");
         write_bytes(f / "m.pdf", bytes);
       },
       around({"m"})},
      {"an object not where the table says, and an old page tree among the bytes",
       [](const fs::path& f) {
         // Reading object 1 makes qpdf rebuild the table from the bytes,
         // where the stale tree in the stream comes last: the pages as the
         // table gave them must be the ones merged.
         const std::string stale = "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
         // Object 1 is a decoy that no page needs, object 4 is the stream with the stale tree, and
         // the catalog is object 5. If the stale node 2 won, the document would have no pages and
         // "m" would be missing.
         auto bytes = raw_pdf({"<< /Moved true >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", raw_page(2, "m"),
                               "<< /Length " + std::to_string(stale.size()) + " >>\nstream\n" + stale + "endstream",
                               "<< /Type /Catalog /Pages 2 0 R >>"});
         // The trailer names object 1 as the root, so it is pointed at the real catalog. Both
         // texts are 11 characters long, so nothing in the file moves.
         bytes.replace(bytes.find("/Root 1 0 R"), 11, "/Root 5 0 R");
         // An entry is a ten-digit offset followed by this text. Object 0's entry is a free one,
         // ending in f, so the first match belongs to object 1, and the ten characters before it
         // are its offset. The new offset, 1, falls inside the file's header line.
         const auto entry = bytes.find(" 00000 n \n", bytes.find("xref"));  // object 1's
         bytes.replace(entry - 10, 10, "0000000001");
         write_bytes(f / "m.pdf", bytes);
       },
       around({"m"})},
      {"page tree that loops",
       [](const fs::path& f) {
         // Node 2 lists itself as its second kid and counts 2 pages. The merge must end, and take
         // the one real page once.
         write_bytes(f / "m.pdf", raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
                                           raw_page(2, "m")}));
       },
       around({"m"})},
      // Found by fuzzing: what viewers read past (viewer_reading.hpp) once
      // held the reading in a loop, at a token the scanner does not pass.
      {"a ')' where a dictionary's value should be",
       [](const fs::path& f) {
         write_bytes(f / "m.pdf", raw_pdf({"<< /Type /Catalog /Pages 2 0 R /Odd 4 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", raw_page(2, "m"),
                                           "<< /Type /EmbeddedFile /Length 1) >>"}));
       },
       around({"m"})},
      {"a hexadecimal string with a byte that is no digit, in the catalog",
       [](const fs::path& f) {
         // The literal is split after \x0f because a hexadecimal escape takes in every hexadecimal
         // digit that follows; unsplit, the 32 would become part of it.
         write_bytes(f / "m.pdf", raw_pdf({"<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [<3031\x0f" "32> "
                                           "3 0 R] >> >> >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", raw_page(2, "m")}));
       },
       around({"m"})},
      // Trees that qpdf reads otherwise than they are stored.
      {"a page listed twice",
       [](const fs::path& f) {
         write_bytes(f / "m.pdf", raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>", raw_page(2, "m")}));
       },
       around({"m", "m"})},
      {"a page kept in /Kids itself",
       [](const fs::path& f) {
         // The first page is written out inside /Kids and so has no object number of its own; it
         // must still come before the page that is referred to.
         write_bytes(f / "m.pdf", raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [" + raw_page(2, "m1") + " 3 0 R] /Count 2 >>",
                                           raw_page(2, "m2")}));
       },
       around({"m1", "m2"})},
      {"a node and a page without their /Type, a page that is a stream",
       [](const fs::path& f) {
         // Erases exactly the 12 characters of "/Type /Page ", leaving a dictionary that only its
         // place in the tree marks as a page. The stream, object 4, is the one kid expected to be
         // left out.
         auto untyped = raw_page(2, "m1");
         untyped.erase(untyped.find("/Type /Page "), 12);
         write_bytes(f / "m.pdf", raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", untyped,
                                           raw_page(2, "m2") + "\nstream\nendstream", raw_page(2, "m3")}));
       },
       around({"m1", "m3"})},
      {"the catalog's /Pages leading to a page, a tree with its root inside the catalog",
       [](const fs::path& f) {
         // The catalog points at the first page, not at node 2 above it. Both pages are still
         // expected, so the root has to be found through the page's /Parent.
         write_bytes(f / "m.pdf", raw_pdf({"<< /Type /Catalog /Pages 3 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", raw_page(2, "m1"),
                                           raw_page(2, "m2")}));
         // Here the tree's root has no object number, so the page names the catalog, object 1, as
         // its parent.
         write_bytes(f / "n.pdf", raw_pdf({"<< /Type /Catalog /Pages << /Type /Pages /Kids [2 0 R] /Count 1 >> >>",
                                           raw_page(1, "n")}));
       },
       Markers{"a", "m1", "m2", "n", "z"}},
      {"page tree pointing at non-pages",
       [](const fs::path& f) {
         write_bytes(f / "m.pdf", raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R 4 0 R 42] /Count 3 >>",
                                           raw_page(2, "m"), "<< /Type /Font /Subtype /Type1 >>"}));
       },
       // qpdf makes a page of the dictionary; the number is no page at all.
       around({"m", ""})},
      {"page labels at the ends of the integers",
       [](const fs::path& f) {
         // The numbers are the ends of the signed 64-bit range. One more than the first /St, or
         // the distance from the first key to the second, does not fit into 64 bits.
         write_bytes(f / "m.pdf",
                     raw_pdf({"<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [-9223372036854775808 << /S /D "
                              "/St 9223372036854775807 >> 1 << /S /r /St -9223372036854775808 >>] >> >>",
                              "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", raw_page(2, "m1"), raw_page(2, "m2")}));
       },
       around({"m1", "m2"})},
      {"10000 pages", [](const fs::path& f) { write_pdf(f / "m.pdf", many("p", 10000)); },
       around(many("p", 10000))},
      {"page tree 100 levels deep", [](const fs::path& f) { write_bytes(f / "m.pdf", deep_tree(100)); },
       around({"deep"})},
      {"a chain of 3000 resources, each nested 400 arrays deep",
       [](const fs::path& f) {
         // Object i + 4 holds a reference to object i + 5 inside 400 arrays. Followed by plain
         // recursion this would be 3000 × 400 = 1,200,000 levels, far more than a call stack
         // usually holds. The last one, object 3003, refers to object 3004, which does not exist
         // and so counts as null.
         std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
         auto page = raw_page(2, "m");
         // Inserts before the closing ">>" of the page's dictionary.
         page.insert(page.size() - 2, " /Resources << /Chain 4 0 R >>");
         objects.push_back(page);
         for (int i = 0; i < 3000; ++i) {
           objects.push_back(std::string(400, '[') + std::to_string(i + 5) + " 0 R" + std::string(400, ']'));
         }
         write_bytes(f / "m.pdf", raw_pdf(objects));
       },
       around({"m"})},
      {"encrypted, empty user password",
       [](const fs::path& f) { write_pdf(f / "m.pdf", {"m"}, {.user_password = ""}); }, around({"m"})},
      {"encrypted, password required",
       [](const fs::path& f) { write_pdf(f / "m.pdf", {"m"}, {.user_password = "secret"}); }, {},
       "invalid password"},
      {"encrypted by an unknown security handler",
       [](const fs::path& f) {
         write_bytes(f / "m.pdf",
                     raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              raw_page(2, "m"), "<< /Filter /NoSuchHandler /V 2 /R 3 >>"},
                             "/Encrypt 4 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]"));
       },
       {}, "m.pdf"},
      {"encrypted, its /O and /U cut short",
       [](const fs::path& f) {
         // Each value is replaced between its angle brackets by 40 digits, which is 20 bytes; the
         // standard security handler's /O and /U have at least 32.
         auto bytes = fixture::odd_encryption_pdf(fixture::OddEncryption::aes_40_bit_key, "m");
         for (const char* key : {"/O <", "/U <"}) {
           const auto begin = bytes.find(key) + 4;
           bytes.replace(begin, bytes.find('>', begin) - begin, "00112233445566778899aabbccddeeff00112233");
         }
         write_bytes(f / "m.pdf", bytes);
       },
       {}, "m.pdf"},
      {"encrypted, its streams by a crypt filter that is not defined",
       [](const fs::path& f) {
         auto bytes = fixture::odd_encryption_pdf(fixture::OddEncryption::rc4_40_bit_key, "m");
         // The new name is as long as the old one, so the offsets in the table still hold. No
         // filter named NoneS is defined under /CF.
         bytes.replace(bytes.find("/StmF /StdCF"), 12, "/StmF /NoneS");
         write_bytes(f / "m.pdf", bytes);
       },
       {}, "m.pdf"},
      {"encrypted by a crypt filter of an unknown method",
       [](const fs::path& f) {
         auto bytes = fixture::odd_encryption_pdf(fixture::OddEncryption::rc4_40_bit_key, "m");
         bytes.replace(bytes.find("/CFM /V2"), 8, "/CFM /V9");
         write_bytes(f / "m.pdf", bytes);
       },
       {}, "m.pdf"},
      {"encrypted, revision 6, its /U and /UE too short",
       [](const fs::path& f) {
         write_bytes(f / "m.pdf",
                     raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              raw_page(2, "m"),
                              "<< /Filter /Standard /V 5 /R 6 /Length 256 /CF << /StdCF << /CFM /AESV3 >> >> "
                              "/StmF /StdCF /StrF /StdCF /O <0011> /U <0011> /OE <00> /UE <00> /P -4 >>"},
                             "/Encrypt 4 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]"));
       },
       {}, "m.pdf"},
      {"sub-folder", [](const fs::path& f) { fs::create_directory(f / "m.pdf"); }, {}, "m.pdf: a folder"},
      {"names of every sort",
       [](const fs::path& f) {
         // Each file's only page carries the file's name as its marker, so the expected list shows
         // the merge order directly.
         for (const char* name : {"b c.pdf", "-rf.pdf", "第3章.pdf", "😀.pdf"}) {
           write_pdf(f / fixture::from_utf8(name), {name});
         }
       },
       // '-' (0x2D) before 'a', ' ' before '.', ASCII before the rest.
       Markers{"-rf.pdf", "a", "b c.pdf", "z", "第3章.pdf", "😀.pdf"}},
  };
#ifndef _WIN32
  // Kept apart because mkfifo is a POSIX call and these file names are not possible on Windows.
  cases.insert(cases.end(), {
      {"dangling link", [](const fs::path& f) { fs::create_symlink("nowhere", f / "m.pdf"); }, {},
       "m.pdf: No such file or directory"},
      {"link loop",
       [](const fs::path& f) {
         // Each link names the other, so following either never reaches a file.
         fs::create_symlink("n.pdf", f / "m.pdf");
         fs::create_symlink("m.pdf", f / "n.pdf");
       },
       {}, "m.pdf"},
      {"link to a PDF",
       [](const fs::path& f) {
         // The target's name has no .pdf ending, and neither has the folder that holds it: the
         // link's own name makes it a document, and the folder is expected to be passed over,
         // unlike the one named m.pdf above.
         fs::create_directory(f / "elsewhere");
         write_pdf(f / "elsewhere" / "target", {"m"});
         fs::create_symlink("elsewhere/target", f / "m.pdf");
       },
       around({"m"})},
      {"named pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "m.pdf").c_str(), 0600), 0); }, {},
       "m.pdf: a named pipe"},
      {"names only POSIX allows",
       [](const fs::path& f) {
         for (const char* name : {"b\nnewline.pdf", "\xfe\xff.pdf"}) {
           write_pdf(f / name, {name});
         }
         // 251 + 4 = 255 bytes, the longest name that common POSIX file systems allow; a temporary
         // name made by adding to it would not fit.
         write_pdf(f / (std::string(251, 'y') + ".pdf"), {"long"});
       },
       // By bytes, and bytes that are not UTF-8 where their values put them.
       Markers{"a", "b\nnewline.pdf", "long", "z", "\xfe\xff.pdf"}},
  });
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::TempDir scratch;
    const auto folder = scratch / "in";
    fs::create_directory(folder);
    write_pdf(folder / "a.pdf", {"a"});
    write_pdf(folder / "z.pdf", {"z"});
    c.arrange(folder);
    const auto output = scratch / "out.pdf";
    // Lets a failed merge prove that it left the output alone, and makes a successful one replace
    // a file.
    write_bytes(output, "the old file");
    // Taken once the output exists, so the list must be the same after success and failure alike;
    // a temporary file left behind would show up as an extra name.
    const auto entries_before = fixture::entry_names(scratch.path());

    std::string failure;
    try {
      folder_merge::merge_folder(folder, output);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    EXPECT_EQ(fixture::entry_names(scratch.path()), entries_before);
    if (c.merged) {
      EXPECT_EQ(failure, "");
      // Reading back an output that is no proper PDF may throw; caught here, that fails this case
      // and lets the remaining ones run.
      EXPECT_NO_THROW(EXPECT_EQ(fixture::page_markers(output), *c.merged));
      QPDF merged;
      fixture::open_merged(merged, output);
      // Matters for the encrypted input with an empty password: its encryption must not carry over
      // to the merged file.
      EXPECT_FALSE(merged.isEncrypted());
    } else {
      EXPECT_NE(failure.find(c.message_part), std::string::npos) << failure;
      EXPECT_EQ(fixture::read_bytes(output), "the old file");
    }
  }
}

}  // namespace
