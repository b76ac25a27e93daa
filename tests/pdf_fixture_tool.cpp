// The test fixtures from the command line, for the end-to-end test:
//   pdf_fixture_tool write FILE MARKER...   a PDF with one page per marker
//   pdf_fixture_tool rich FILE LETTER PAGES  a document with bookmarks, links, a form...
//   pdf_fixture_tool form FILE MARKER [need-appearances] /NAME=BASEFONT... FIELD:/NAME...
//                                           a form: its /DR's fonts, and text fields with
//                                           the font their /DA names
//   pdf_fixture_tool tagged FILE MARKER LANG a tagged document (a role map entry, an ID)
//   pdf_fixture_tool buttons FILE MARKER [need-appearances] NAME:ON[,ON...]:SHOWN:VALUE...
//                                           a form of check boxes (one ON state) and option
//                                           buttons: each widget's on state, the one /AS shows,
//                                           the field's /V as written (SHOWN, VALUE may be empty)
//   pdf_fixture_tool asking FILE MARKER     a form that asks viewers to draw its fields, a
//                                           widget of each kind, their stored looks stale
//   pdf_fixture_tool layers FILE MARKER CASE a page whose boxes belong to layers: CASE is one of
//                                           listed, unlisted-form, all-off, marked, annotation,
//                                           base-off, base-unchanged
//   pdf_fixture_tool damaged FOLDER         writes damaged-N.pdf, files that viewers open
//                                           though qpdf gives up on them
//   pdf_fixture_tool lossy FOLDER           writes lossy-N.pdf, files damaged where a merge
//                                           could lose pages or text, and prints a line for each:
//                                           its name, its damage, the pages' markers or its failure
//   pdf_fixture_tool encrypted FOLDER       writes encrypted-N.pdf, documents encrypted in every
//                                           way that opens with the empty password
//   pdf_fixture_tool markers FILE           prints the page markers, one a line
//   pdf_fixture_tool bookmarks FILE         prints the top-level bookmarks' titles, one a line
#include "pdf_fixture.hpp"
#include "files/narrow_name.hpp"

#include <qpdf/QPDF.hh>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc >= 3 && std::strcmp(argv[1], "write") == 0) {
      fixture::write_pdf(argv[2], std::vector<std::string>(argv + 3, argv + argc));
      return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "rich") == 0) {
      fixture::write_rich_pdf(argv[2], argv[3], std::atoi(argv[4]), {.labels = true});
      return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "form") == 0) {
      fixture::FormOptions form;
      for (int i = 4; i < argc; ++i) {
        const std::string item = argv[i];
        const auto equals = item.find('='), colon = item.find(':');
        if (item == "need-appearances") {
          form.need_appearances = true;
        } else if (equals != std::string::npos) {
          form.fonts.push_back({item.substr(0, equals), item.substr(equals + 1)});
        } else if (colon != std::string::npos) {
          form.fields.push_back({item.substr(0, colon), item.substr(colon + 1)});
        }
      }
      fixture::write_form_pdf(argv[2], argv[3], form);
      return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "tagged") == 0) {
      fixture::write_tagged_pdf(argv[2], argv[3],
                                {.language = argv[4], .heading_role = "/Heading", .role_maps_to = "/H1", .id = "x"});
      return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "buttons") == 0) {
      std::vector<fixture::ButtonField> buttons;
      bool need_appearances = false;
      for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "need-appearances") == 0) {
          need_appearances = true;
          continue;
        }
        auto parts = split(argv[i], ':');
        parts.resize(4);
        buttons.push_back({.name = parts[0], .on_states = split(parts[1], ','), .shown = parts[2], .value = parts[3]});
      }
      fixture::write_button_form_pdf(argv[2], argv[3], buttons, need_appearances);
      return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "asking") == 0) {
      fixture::write_asking_form_pdf(argv[2], argv[3]);
      return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "layers") == 0) {
      using fixture::LayerCase;
      const std::map<std::string, LayerCase> cases = {
          {"listed", LayerCase::listed_visible},       {"unlisted-form", LayerCase::unlisted_form},
          {"all-off", LayerCase::all_off},             {"marked", LayerCase::marked_content},
          {"annotation", LayerCase::unlisted_annotation}, {"base-off", LayerCase::base_state_off},
          {"base-unchanged", LayerCase::base_state_unchanged}};
      const auto found = cases.find(argv[4]);
      if (found != cases.end()) {
        fixture::write_layer_pdf(argv[2], argv[3], found->second);
        return 0;
      }
    }
    if (argc == 3 && std::strcmp(argv[1], "damaged") == 0) {
      const auto files = fixture::damaged_pdfs();
      for (std::size_t i = 0; i < files.size(); ++i) {
        fixture::write_bytes(std::filesystem::path(argv[2]) / ("damaged-" + std::to_string(i + 1) + ".pdf"),
                             files[i].bytes);
      }
      return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "lossy") == 0) {
      const auto files = fixture::lossy_pdfs();
      for (std::size_t i = 0; i < files.size(); ++i) {
        const auto name = "lossy-" + std::to_string(i + 1) + ".pdf";
        fixture::write_bytes(std::filesystem::path(argv[2]) / name, files[i].bytes);
        std::string expected = files[i].failure.empty() ? "pages:" : "fails: " + files[i].failure;
        for (const auto& marker : files[i].pages) {
          expected += " " + marker;
        }
        std::cout << name << '\t' << files[i].damage << '\t' << expected << '\n';
      }
      return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "encrypted") == 0) {
      using fixture::Encryption;
      const std::filesystem::path folder = argv[2];
      int written = 0;
      for (const auto how : {Encryption::r2_rc4_40, Encryption::r3_rc4_128, Encryption::r4_rc4_128,
                             Encryption::r4_aes_128, Encryption::r4_aes_128_metadata_clear, Encryption::r5_aes_256,
                             Encryption::r6_aes_256, Encryption::r6_aes_256_object_streams}) {
        const auto path = folder / ("encrypted-" + std::to_string(++written) + ".pdf");
        fixture::write_pdf(path, {"e1", "e2"});
        fixture::encrypt_pdf(path, how);
      }
      using fixture::OddEncryption;
      for (const auto kind : {OddEncryption::rc4_40_bit_key, OddEncryption::aes_40_bit_key,
                              OddEncryption::files_only_empty_password, OddEncryption::strings_only,
                              OddEncryption::aes_bytes_after_last_block, OddEncryption::aes_cut_in_its_padding,
                              OddEncryption::aes_unpadded}) {
        fixture::write_bytes(folder / ("encrypted-" + std::to_string(++written) + ".pdf"),
                             fixture::odd_encryption_pdf(kind, "e"));
      }
      return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "markers") == 0) {
      for (const auto& marker : fixture::page_markers(argv[2])) {
        std::cout << marker << '\n';
      }
      return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "bookmarks") == 0) {
      QPDF pdf;
      fixture::open_merged(pdf, argv[2]);
      for (auto item = pdf.getRoot().getKey("/Outlines").getKey("/First"); item.isDictionary();
           item = item.getKey("/Next")) {
        std::cout << item.getKey("/Title").getUTF8Value() << '\n';
      }
      return 0;
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  std::cerr << "usage: pdf_fixture_tool write FILE MARKER... | rich FILE LETTER PAGES | form FILE MARKER ITEM... | "
               "tagged FILE MARKER LANG | buttons FILE MARKER ITEM... | asking FILE MARKER | layers FILE MARKER CASE | damaged FOLDER | markers FILE | "
               "bookmarks FILE\n";
  return 2;
}
