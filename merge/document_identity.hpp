// The /ID of the merged document, from what it is made of: the same inputs
// give the same /ID, other inputs almost surely another one.
//
// The writer can derive an /ID from the written bytes, but hashing them all
// costs more than the rest of writing a folder of scans.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoImpl.hh>

#include <memory>

namespace folder_merge {

class DocumentIdentity {
 public:
  DocumentIdentity();

  // Takes in what tells `source` from other documents: its file name (not
  // the folder), its own /ID, its document information, version, number of
  // objects and pages.
  void add(QPDF& source, std::size_t pages);

  // The /ID array of the merged document; call once, after every add().
  QPDFObjectHandle id();

 private:
  std::shared_ptr<QPDFCryptoImpl> digest_;
};

}  // namespace folder_merge
