// The bookmarks (outline) of the merged file: an item for each document
// with pages, named after its file and opening its first page, with the
// document's own bookmarks beneath it, each open or closed as it was.
#pragma once

#include "parts/document_part.hpp"
#include "parts/named_destinations.hpp"

namespace folder_merge {

class Outline final : public DocumentPart {
 public:
  // Bookmarks going to named destinations follow their renaming there.
  Outline(QPDF& output, NamedDestinations& destinations) : output_(output), destinations_(destinations) {}

  // Makes the document's item, and real outline items from the copied data
  // beneath it.
  void append(const AppendedDocument& document) override;
  void finish(QPDFObjectHandle catalog) override;

 private:
  // Makes real items from such data at the top level, after those there.
  void add(QPDFObjectHandle items);

  QPDF& output_;
  NamedDestinations& destinations_;
  QPDFObjectHandle outlines_ = QPDFObjectHandle::newNull();  // the /Outlines dictionary, once there is an item
  QPDFObjectHandle last_item_ = QPDFObjectHandle::newNull();
  int visible_items_ = 0;
};

}  // namespace folder_merge
