/*
 * Gathers the embedded files of each appended document and puts them into the merged catalog as
 * one name tree. take() flattens a source's files into one array, append() reads the pairs back
 * from its copy into files_, and finish() writes out what has gathered there.
 */
#include "attachments.hpp"

#include "name_tree.hpp"

#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>

namespace folder_merge {

// As an array of name, file specification, name, file specification...
QPDFObjectHandle Attachments::take(const AppendedDocument& document) {
  if (!document.source.getRoot().getKey("/Names").hasKey("/EmbeddedFiles")) {
    return QPDFObjectHandle::newNull();
  }
  auto pairs = QPDFObjectHandle::newArray();
  QPDFEmbeddedFileDocumentHelper files(document.source);
  if (files.hasEmbeddedFiles()) {
    for (auto& [name, file] : files.getEmbeddedFiles()) {
      pairs.appendItem(QPDFObjectHandle::newUnicodeString(name));
      pairs.appendItem(file->getObjectHandle());
    }
  }
  return pairs;
}

void Attachments::append(QPDFObjectHandle copied, const AppendedDocument&) {
  if (!copied.isArray()) {
    return;
  }
  auto items = copied.getArrayAsVector();
  // Testing i + 1 keeps an empty array, or a last name without its file, out of the loop.
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    files_[names_.take(items[i].getUTF8Value())] = items[i + 1];
  }
}

void Attachments::finish(QPDFObjectHandle catalog) { add_to_names(output_, catalog, "/EmbeddedFiles", files_); }

}  // namespace folder_merge
