#include "output_document.hpp"

#include "file_sink.hpp"
#include "outline_copy.hpp"
#include "stored_streams.hpp"

#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <set>

namespace folder_merge {
namespace {

using Handles = std::vector<QPDFObjectHandle>;

QPDFObjectHandle array_of(const Handles& items) { return QPDFObjectHandle::newArray(items); }

void append_items(Handles& to, QPDFObjectHandle array) {
  if (array.isArray()) {
    for (auto& item : array.aitems()) {
      to.push_back(item);
    }
  }
}

// Named destinations of a document, from both places they may be kept: the
// /Dests dictionary (keyed by names) and the /Dests name tree (by strings).
// As an array of name, destination, name, destination...
QPDFObjectHandle destinations_of(QPDF& source) {
  auto pairs = QPDFObjectHandle::newArray();
  auto root = source.getRoot();
  auto dictionary = root.getKey("/Dests");
  if (dictionary.isDictionary()) {
    for (auto& [key, destination] : dictionary.ditems()) {
      pairs.appendItem(QPDFObjectHandle::newUnicodeString(key.substr(1)));
      pairs.appendItem(destination);
    }
  }
  auto tree = root.getKey("/Names").getKey("/Dests");
  if (tree.isDictionary()) {
    for (auto& [key, destination] : QPDFNameTreeObjectHelper(tree, source)) {
      pairs.appendItem(QPDFObjectHandle::newUnicodeString(key));
      pairs.appendItem(destination);
    }
  }
  return pairs;
}

QPDFObjectHandle attachments_of(QPDF& source) {
  auto pairs = QPDFObjectHandle::newArray();
  QPDFEmbeddedFileDocumentHelper files(source);
  if (files.hasEmbeddedFiles()) {
    for (auto& [name, file] : files.getEmbeddedFiles()) {
      pairs.appendItem(QPDFObjectHandle::newUnicodeString(name));
      pairs.appendItem(file->getObjectHandle());
    }
  }
  return pairs;
}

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

// A name tree of one node, its keys in the order of their bytes as written.
// (qpdf's helper rebalances on every insertion, which costs more than the
// rest of writing a merge's names.)
QPDFObjectHandle name_tree(QPDF& pdf, const std::map<std::string, QPDFObjectHandle>& entries) {
  std::map<std::string, std::pair<QPDFObjectHandle, QPDFObjectHandle>> by_bytes;
  for (const auto& [name, value] : entries) {
    auto key = QPDFObjectHandle::newUnicodeString(name);
    by_bytes.emplace(key.getStringValue(), std::make_pair(key, value));
  }
  auto names = QPDFObjectHandle::newArray();
  for (auto& [bytes, entry] : by_bytes) {
    names.appendItem(entry.first);
    names.appendItem(entry.second);
  }
  auto tree = QPDFObjectHandle::newDictionary();
  tree.replaceKey("/Names", names);
  return pdf.makeIndirectObject(tree);
}

}  // namespace

// Makes the references of one document's links and bookmarks to its named
// destinations name them as the merged document knows them: renamed where
// they clashed, and always by string (the merged document keeps its names in
// the name tree alone). A holder or action met twice is changed once.
class RenameFollower {
 public:
  explicit RenameFollower(const std::map<std::string, std::string>& renames) : renames_(renames) {}

  // Where a link or bookmark goes: its /Dest, or the /D of its GoTo action.
  void follow(QPDFObjectHandle holder) {
    if (first_visit(holder)) {
      follow(holder, "/Dest");
    }
    auto action = holder.getKey("/A");
    if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo") && first_visit(action)) {
      follow(action, "/D");
    }
  }

 private:
  bool first_visit(QPDFObjectHandle object) { return !object.isIndirect() || done_.insert(object.getObjGen()).second; }

  void follow(QPDFObjectHandle holder, const char* key) {
    auto target = holder.getKey(key);
    std::string name;
    if (target.isName()) {
      name = target.getName().substr(1);
    } else if (target.isString()) {
      name = target.getUTF8Value();
    } else {
      return;
    }
    const auto renamed = renames_.find(name);
    holder.replaceKey(key, QPDFObjectHandle::newUnicodeString(renamed == renames_.end() ? name : renamed->second));
  }

  const std::map<std::string, std::string>& renames_;
  std::set<QPDFObjGen> done_;
};

OutputDocument::OutputDocument(bool document_parts) : document_parts_(document_parts), pages_(pdf_), forms_(pdf_) {
  pdf_.emptyPDF();
  pdf_.setSuppressWarnings(true);
  version_ = version_of(pdf_);
}

void OutputDocument::append(QPDF& source) {
  version_.updateIfGreater(version_of(source));
  note_stored_lengths(source);
  if (!document_parts_) {
    for (auto& page : pages_of(source)) {
      pages_.addPage(QPDFPageObjectHelper(page), false);
    }
    return;
  }
  const std::size_t first = page_count_;
  const auto source_pages = append_pages(source);

  // The document-level parts are gathered in one object of the source and
  // copied in one go, so that references to pages land on the copied pages
  // and shared objects are copied once.
  auto root = source.getRoot();
  auto parts = QPDFObjectHandle::newDictionary();
  if (root.getKey("/Outlines").isDictionary()) {
    parts.replaceKey("/Outline", outline_as_data(source));
  }
  if (root.hasKey("/Dests") || root.getKey("/Names").hasKey("/Dests")) {
    parts.replaceKey("/Dests", destinations_of(source));
  }
  if (root.getKey("/Names").hasKey("/EmbeddedFiles")) {
    parts.replaceKey("/Files", attachments_of(source));
  }
  if (root.getKey("/OCProperties").isDictionary()) {
    parts.replaceKey("/Layers", root.getKey("/OCProperties"));
  }
  // Each page keeps the label it had; the pages of a document without labels
  // are labelled with their plain page number in the merged document, so that
  // an earlier document's labels do not run on into them.
  if (root.hasKey("/PageLabels") && QPDFPageLabelDocumentHelper(source).hasPageLabels() && !source_pages.empty()) {
    QPDFPageLabelDocumentHelper labels(source);
    any_labels_ = true;
    Handles copied_labels;
    labels.getLabelsForPageRange(0, static_cast<long long>(source_pages.size()) - 1,
                                 static_cast<long long>(first), copied_labels);
    parts.replaceKey("/Labels", array_of(copied_labels));
  } else if (!source_pages.empty()) {
    labels_.push_back(QPDFObjectHandle::newInteger(static_cast<long long>(first)));
    labels_.push_back(QPDFObjectHandle::parse("<< /S /D /St " + std::to_string(first + 1) + " >>"));
  }
  if (parts.getKeys().empty()) {
    return;
  }
  auto copied = pdf_.copyForeignObject(source.makeIndirectObject(parts));

  const auto renames = append_destinations(copied.getKey("/Dests"));
  RenameFollower follower(renames);
  if (copied.hasKey("/Dests")) {
    const auto& all_pages = pdf_.getAllPages();
    for (std::size_t i = first; i < page_count_; ++i) {
      auto page = all_pages[i];
      auto annotations = page.getKey("/Annots");
      if (annotations.isArray()) {
        for (auto& annotation : annotations.aitems()) {
          follower.follow(annotation);
        }
      }
    }
  }
  append_items(labels_, copied.getKey("/Labels"));
  append_outline(copied.getKey("/Outline"), follower);
  append_attachments(copied.getKey("/Files"));
  append_layers(copied.getKey("/Layers"));
}

std::vector<QPDFObjectHandle> OutputDocument::append_pages(QPDF& source) {
  auto source_pages = pages_of(source);
  // Annotations may point at any page of their document, and a reference to
  // a page not copied yet would be copied as null: so the pages go first,
  // without their annotations, which follow once every page is there.
  std::vector<QPDFObjectHandle> annotations;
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
  const std::size_t first = page_count_;
  page_count_ += source_pages.size();
  append_annotations(source, annotations, first);
  return source_pages;
}

// The annotations of all pages and the form their widgets belong to, copied
// in one go.
void OutputDocument::append_annotations(QPDF& source, const std::vector<QPDFObjectHandle>& annotations,
                                        std::size_t first) {
  auto form = forms_.prepare(source);
  const bool any = std::any_of(annotations.begin(), annotations.end(), [](QPDFObjectHandle item) {
    return !item.isNull();
  });
  if (!any && form.isNull()) {
    return;
  }
  auto parts = QPDFObjectHandle::newDictionary();
  parts.replaceKey("/Annots", array_of(annotations));
  parts.replaceKey("/Form", form);
  auto copied = pdf_.copyForeignObject(source.makeIndirectObject(parts));
  const auto& all_pages = pdf_.getAllPages();
  auto copied_annotations = copied.getKey("/Annots").getArrayAsVector();
  for (std::size_t i = 0; i < copied_annotations.size(); ++i) {
    if (!copied_annotations[i].isNull()) {
      auto page = all_pages[first + i];
      page.replaceKey("/Annots", copied_annotations[i]);
    }
  }
  forms_.append(copied.getKey("/Form"), copied_annotations);
}

OutputDocument::Renames OutputDocument::append_destinations(QPDFObjectHandle pairs) {
  Renames renames;
  if (!pairs.isArray()) {
    return renames;
  }
  auto items = pairs.getArrayAsVector();
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    auto name = items[i].getUTF8Value();
    auto unique = destination_names_.take(name);
    destinations_[unique] = items[i + 1];
    if (unique != name) {
      renames[name] = unique;
    }
  }
  return renames;
}

void OutputDocument::append_outline(QPDFObjectHandle data, RenameFollower& follower) {
  if (!data.isArray() || data.getArrayNItems() == 0) {
    return;
  }
  if (outlines_.isNull()) {
    outlines_ = pdf_.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
  }
  last_outline_item_ = build_outline_items(pdf_, data, outlines_, last_outline_item_, visible_outline_items_,
                                           [&](QPDFObjectHandle item) { follower.follow(item); });
}

void OutputDocument::append_attachments(QPDFObjectHandle pairs) {
  if (!pairs.isArray()) {
    return;
  }
  auto items = pairs.getArrayAsVector();
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    attachments_[attachment_names_.take(items[i].getUTF8Value())] = items[i + 1];
  }
}

// Every document's layers, each with its default state: a layer hidden by
// default in its own document stays hidden.
void OutputDocument::append_layers(QPDFObjectHandle properties) {
  if (!properties.isDictionary()) {
    return;
  }
  any_layers_ = true;
  Handles groups;
  append_items(groups, properties.getKey("/OCGs"));
  auto defaults = properties.getKey("/D");
  append_items(layers_.order, defaults.getKey("/Order"));
  append_items(layers_.radio_buttons, defaults.getKey("/RBGroups"));
  append_items(layers_.locked, defaults.getKey("/Locked"));
  Handles on;
  append_items(on, defaults.getKey("/ON"));
  append_items(layers_.on, defaults.getKey("/ON"));
  if (defaults.getKey("/BaseState").isNameAndEquals("/OFF")) {
    // All off but those listed as on: in the merged document the base state is on.
    for (auto& group : groups) {
      bool listed_on = false;
      for (auto& item : on) {
        listed_on = listed_on || item.getObjGen() == group.getObjGen();
      }
      if (!listed_on) {
        layers_.off.push_back(group);
      }
    }
  } else {
    append_items(layers_.off, defaults.getKey("/OFF"));
  }
  layers_.groups.insert(layers_.groups.end(), groups.begin(), groups.end());
}

void OutputDocument::finish_catalog() {
  auto root = pdf_.getRoot();
  if (!outlines_.isNull()) {
    outlines_.replaceKey("/Count", QPDFObjectHandle::newInteger(visible_outline_items_));
    root.replaceKey("/Outlines", outlines_);
  }
  if (!destinations_.empty() || !attachments_.empty()) {
    auto names = QPDFObjectHandle::newDictionary();
    if (!destinations_.empty()) {
      names.replaceKey("/Dests", name_tree(pdf_, destinations_));
    }
    if (!attachments_.empty()) {
      names.replaceKey("/EmbeddedFiles", name_tree(pdf_, attachments_));
    }
    root.replaceKey("/Names", names);
  }
  if (any_labels_) {
    auto labels = QPDFObjectHandle::newDictionary();
    labels.replaceKey("/Nums", array_of(labels_));
    root.replaceKey("/PageLabels", labels);
  }
  if (any_layers_) {
    auto defaults = QPDFObjectHandle::newDictionary();
    defaults.replaceKey("/Order", array_of(layers_.order));
    defaults.replaceKey("/ON", array_of(layers_.on));
    defaults.replaceKey("/OFF", array_of(layers_.off));
    if (!layers_.radio_buttons.empty()) {
      defaults.replaceKey("/RBGroups", array_of(layers_.radio_buttons));
    }
    if (!layers_.locked.empty()) {
      defaults.replaceKey("/Locked", array_of(layers_.locked));
    }
    auto properties = QPDFObjectHandle::newDictionary();
    properties.replaceKey("/OCGs", array_of(layers_.groups));
    properties.replaceKey("/D", defaults);
    root.replaceKey("/OCProperties", properties);
  }
  forms_.finish();
}

void OutputDocument::write(ReplacementFile& file) {
  finish_catalog();
  store_streams_once(pdf_);
  FileSink sink(file);
  QPDFWriter writer(pdf_);
  writer.setOutputPipeline(&sink);
  // Streams are copied as they are stored (store_streams_once() keeps the
  // writer from encoding encoded ones again); only unencoded ones are
  // compressed.
  writer.setDecodeLevel(qpdf_dl_none);
  writer.setMinimumPDFVersion(version_);
  writer.write();
  sink.check();
}

}  // namespace folder_merge
