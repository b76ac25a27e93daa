#include "document_identity.hpp"

#include <qpdf/QPDFCryptoProvider.hh>

#include <string>

namespace folder_merge {

DocumentIdentity::DocumentIdentity() : digest_(QPDFCryptoProvider::getImpl()) { digest_->MD5_init(); }

void DocumentIdentity::add(QPDF& source, std::size_t pages) {
  auto trailer = source.getTrailer();
  // The name after the last separator, taken from qpdf's bytes as they are
  // (a backslash in a POSIX name only shortens what is hashed).
  const auto& path = source.getFilename();
  const auto separator = path.find_last_of("/\\");
  std::string identity = separator == std::string::npos ? path : path.substr(separator + 1);
  identity += '\n' + trailer.getKey("/ID").unparseBinary();
  auto information = trailer.getKey("/Info");
  if (information.isDictionary()) {
    identity += '\n' + information.unparseBinary();
  }
  // The trailer's /Size, not qpdf's count of objects: counting them makes
  // qpdf read every object of the document.
  identity += '\n' + source.getPDFVersion() + ' ' + trailer.getKey("/Size").unparse() + ' ' + std::to_string(pages) +
              '\n';
  // Each input's part stands on its own: a name cannot run into the next.
  identity = std::to_string(identity.size()) + ':' + identity;
  digest_->MD5_update(reinterpret_cast<const unsigned char*>(identity.data()), identity.size());
}

QPDFObjectHandle DocumentIdentity::id() {
  digest_->MD5_finalize();
  QPDFCryptoImpl::MD5_Digest digest;
  digest_->MD5_digest(digest);
  auto part = QPDFObjectHandle::newString(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
  return QPDFObjectHandle::newArray({part, part});
}

}  // namespace folder_merge
