// The bookmarks (outline) of the merged file: an item for each document
// with pages, named after its file and opening its first page, with the
// document's own bookmarks beneath it, each open or closed as it was.
#pragma once

#include "parts/document_part.hpp"
#include "parts/named_destinations.hpp"

#include <string>

namespace folder_merge {

class Outline final : public DocumentPart {
 public:
  // Bookmarks going to named destinations follow their renaming there.
  Outline(pdf::MergedObjects& output, NamedDestinations& destinations)
      : output_(output), destinations_(destinations) {}

  // Writes the document's own items, and holds its item, whose next one
  // comes with a later document.
  void append(const AppendedDocument& document) override;
  void finish(Catalog& catalog) override;

  // An item as read: what it says of itself, as the merged file's text, and
  // its kids; the links between items are made anew.
  struct Item {
    std::string keys;
    bool open = true;
    std::vector<Item> kids;
  };

 private:
  // Writes `item`'s kids, and holds the item, at the top level after those
  // there.
  void add_top(const Item& item);

  pdf::MergedObjects& output_;
  NamedDestinations& destinations_;
  int outlines_ = 0;  // the merged file's number of the /Outlines dictionary, once there is an item
  int first_ = 0;
  // The last item at the top level: its number, and its text but for its
  // /Next and its end.
  int last_ = 0;
  std::string last_text_;
  int visible_items_ = 0;
};

}  // namespace folder_merge
