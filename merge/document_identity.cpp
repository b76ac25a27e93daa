#include "document_identity.hpp"

#include <qpdf/QPDFCryptoProvider.hh>

#include <string>

namespace folder_merge {

DocumentIdentity::DocumentIdentity() : digest_(QPDFCryptoProvider::getImpl()) { digest_->MD5_init(); }

void DocumentIdentity::add(const std::string& path, const pdf::DocumentValues& values, const std::string& version,
                           std::size_t pages) {
  const auto& trailer = values.trailer();
  // The name after the last separator, taken from qpdf's bytes as they are
  // (a backslash in a POSIX name only shortens what is hashed).
  const auto separator = path.find_last_of("/\\");
  std::string identity = separator == std::string::npos ? path : path.substr(separator + 1);
  identity += '\n' + pdf::text_of(trailer.get("/ID"));
  const auto information = values.resolved(trailer.get("/Info"));
  if (information.type == pdf::Value::Type::Dictionary) {
    identity += '\n' + pdf::text_of(information);
  }
  // The trailer's /Size, not a count of objects: counting them would read
  // every object of the document.
  identity += '\n' + version + ' ' + pdf::text_of(trailer.get("/Size")) + ' ' + std::to_string(pages) + '\n';
  // Each input's part stands on its own: a name cannot run into the next.
  identity = std::to_string(identity.size()) + ':' + identity;
  digest_->MD5_update(reinterpret_cast<const unsigned char*>(identity.data()), identity.size());
}

std::string DocumentIdentity::id() {
  digest_->MD5_finalize();
  QPDFCryptoImpl::MD5_Digest digest;
  digest_->MD5_digest(digest);
  const auto part = pdf::string_value(std::string(reinterpret_cast<const char*>(digest), sizeof digest)).text;
  return "[" + part + " " + part + "]";
}

}  // namespace folder_merge
