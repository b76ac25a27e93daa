#include "document/document_identity.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace folder_merge {

DocumentIdentity::DocumentIdentity() { md5_init(&digest_); }

void DocumentIdentity::add(const std::string& path, const pdf::DocumentValues& values, const std::string& version,
                           std::size_t pages) {
  const auto& trailer = values.trailer();
  // The name after the last separator, taken as its bytes are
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
  md5_update(&digest_, identity.size(), reinterpret_cast<const std::uint8_t*>(identity.data()));
}

std::string DocumentIdentity::id() {
  std::array<std::uint8_t, MD5_DIGEST_SIZE> digest{};
  md5_digest(&digest_, digest.size(), digest.data());
  const auto part = pdf::string_value(std::string(digest.begin(), digest.end())).text;
  return "[" + part + " " + part + "]";
}

}  // namespace folder_merge
