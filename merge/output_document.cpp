#include "output_document.hpp"

#include "document_title.hpp"
#include "file_sink.hpp"
#include "stored_streams.hpp"

#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <string>

namespace folder_merge {
namespace {

using Handles = std::vector<QPDFObjectHandle>;

// The version a document declares. (qpdf's own reading of it compiles a
// regular expression each time, which costs more than copying the pages of
// a small document.)
PDFVersion version_of(QPDF& source) {
  const auto text = source.getPDFVersion();
  const int extension = source.getExtensionLevel();
  int major = 0;
  int minor = 0;
  std::size_t i = text.find_first_not_of(" \t\r\n\f");
  auto number = [&](int& value) {
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100; ++i, any = true) {
      value = value * 10 + (text[i] - '0');
    }
    return any;
  };
  if (i == std::string::npos || !number(major) || i >= text.size() || text[i++] != '.' || !number(minor)) {
    return PDFVersion(1, 3, extension);  // as qpdf reads a version it cannot make out
  }
  return PDFVersion(major, minor, extension);
}

Handles pages_of(QPDF& source) {
  Handles pages;
  for (auto& page : QPDFPageDocumentHelper(source).getAllPages()) {
    // A damaged page tree may list things that are no dictionary, which
    // this qpdf passes on as pages; they would make the output invalid.
    if (page.getObjectHandle().isDictionary()) {
      pages.push_back(page.getObjectHandle());
    }
  }
  return pages;
}

// The key under which a part's share of a document is copied.
std::string key_of(std::size_t part) { return "/Part" + std::to_string(part); }

}  // namespace

OutputDocument::OutputDocument(bool document_parts) : document_parts_(document_parts), pages_(pdf_) {
  pdf_.emptyPDF();
  pdf_.setSuppressWarnings(true);
  version_ = version_of(pdf_);
}

void OutputDocument::append(QPDF& source, const std::filesystem::path& name) {
  version_.updateIfGreater(version_of(source));
  // The pages before anything else: reading every object may meet damage
  // that makes qpdf rebuild the cross-reference table, after which the
  // page tree of a damaged file can lead elsewhere, or nowhere.
  auto pages = pages_of(source);
  note_stored_lengths(source);
  if (!document_parts_) {
    for (auto& page : pages) {
      pages_.addPage(QPDFPageObjectHelper(page), false);
    }
    identity_.add(source, pages.size());
    return;
  }
  AppendedDocument document{source, document_title(name), page_count_};
  document.last_object_before = static_cast<int>(pdf_.getObjectCount());
  Handles annotations;
  document.pages = append_pages(pages, annotations);
  identity_.add(source, document.pages.size());

  // Everything else in one copy, so that references to pages land on the
  // copied pages and objects shared between parts are copied once.
  auto parts = QPDFObjectHandle::newDictionary();
  if (std::any_of(annotations.begin(), annotations.end(), [](QPDFObjectHandle item) { return !item.isNull(); })) {
    parts.replaceKey("/Annots", QPDFObjectHandle::newArray(annotations));
  }
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    parts.replaceKey(key_of(i), parts_[i]->take(document));
  }
  auto copied = parts.getKeys().empty() ? QPDFObjectHandle::newDictionary()
                                        : pdf_.copyForeignObject(source.makeIndirectObject(parts));
  auto copied_annotations = copied.getKey("/Annots");
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    auto page_annotations = copied_annotations.isArray() ? copied_annotations.getArrayItem(static_cast<int>(i))
                                                         : QPDFObjectHandle::newNull();
    if (!page_annotations.isNull()) {
      document.pages[i].replaceKey("/Annots", page_annotations);
    }
    document.annotations.push_back(page_annotations);
  }
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    parts_[i]->append(copied.getKey(key_of(i)), document);
  }
}

Handles OutputDocument::append_pages(Handles& source_pages, Handles& annotations) {
  // Annotations may point at any page of their document, and a reference to
  // a page not copied yet would be copied as null: so the pages go first,
  // without their annotations, which follow once every page is there.
  for (auto& page : source_pages) {
    annotations.push_back(page.getKey("/Annots"));
    page.removeKey("/Annots");
  }
  for (auto& page : source_pages) {
    pages_.addPage(QPDFPageObjectHelper(page), false);
  }
  for (std::size_t i = 0; i < source_pages.size(); ++i) {
    if (!annotations[i].isNull()) {
      source_pages[i].replaceKey("/Annots", annotations[i]);
    }
  }
  const auto& all_pages = pdf_.getAllPages();
  Handles copies(all_pages.begin() + static_cast<std::ptrdiff_t>(page_count_), all_pages.end());
  page_count_ = all_pages.size();
  return copies;
}

void OutputDocument::write(ReplacementFile& file) {
  auto catalog = pdf_.getRoot();
  for (auto* part : parts_) {
    part->finish(catalog);
  }
  store_streams_once(pdf_);
  FileSink sink(file);
  QPDFWriter writer(pdf_);
  writer.setOutputPipeline(&sink);
  // Streams are copied as they are stored (store_streams_once() keeps the
  // writer from encoding encoded ones again); only unencoded ones are
  // compressed.
  writer.setDecodeLevel(qpdf_dl_none);
  writer.setMinimumPDFVersion(version_);
  // An /ID from the inputs, not from the time and place of writing: the
  // same inputs give the same file. The writer keeps the first part of an
  // /ID the document has, and has a fixed second part for the time.
  pdf_.getTrailer().replaceKey("/ID", identity_.id());
  writer.setStaticID(true);
  writer.write();
  sink.check();
}

}  // namespace folder_merge
