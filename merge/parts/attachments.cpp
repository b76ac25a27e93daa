#include "parts/attachments.hpp"

#include "parts/name_tree.hpp"

#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>

namespace folder_merge {

void Attachments::append(const AppendedDocument& document) {
  if (!document.source.getRoot().getKey("/Names").hasKey("/EmbeddedFiles")) {
    return;
  }
  QPDFEmbeddedFileDocumentHelper files(document.source);
  if (files.hasEmbeddedFiles()) {
    for (auto& [name, file] : files.getEmbeddedFiles()) {
      files_[names_.take(QPDFObjectHandle::newUnicodeString(name).getUTF8Value())] =
          document.bridge.import(file->getObjectHandle());
    }
  }
}

void Attachments::finish(QPDFObjectHandle catalog) { add_to_names(output_, catalog, "/EmbeddedFiles", files_); }

}  // namespace folder_merge
