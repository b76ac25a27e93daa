#include "file_decryption.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <memory>

namespace folder_merge::pdf {
namespace {

// The padding of passwords, from the standard.
constexpr unsigned char kPadding[32] = {0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e,
                                        0x56, 0xff, 0xfa, 0x01, 0x08, 0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68,
                                        0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};

const unsigned char* bytes_of(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::string rc4(const std::string& key, const std::string& data) {
  auto crypto = QPDFCryptoProvider::getImpl();
  crypto->RC4_init(bytes_of(key), static_cast<int>(key.size()));
  std::string out(data.size(), '\0');
  crypto->RC4_process(bytes_of(data), data.size(), reinterpret_cast<unsigned char*>(out.data()));
  crypto->RC4_finalize();
  return out;
}

std::string md5(const std::string& data) {
  auto crypto = QPDFCryptoProvider::getImpl();
  crypto->MD5_init();
  crypto->MD5_update(bytes_of(data), data.size());
  crypto->MD5_finalize();
  QPDFCryptoImpl::MD5_Digest digest;
  crypto->MD5_digest(digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// AES-128 in CBC mode, the first 16 bytes the IV, padding removed.
std::optional<std::string> aes(const std::string& key, const std::string& data) {
  constexpr std::size_t kBlock = QPDFCryptoImpl::rijndael_buf_size;
  if (data.size() < 2 * kBlock || data.size() % kBlock != 0 || key.size() != 16) {
    return std::nullopt;
  }
  auto crypto = QPDFCryptoProvider::getImpl();
  unsigned char iv[kBlock];
  std::copy_n(bytes_of(data), kBlock, iv);
  crypto->rijndael_init(false, bytes_of(key), key.size(), true, iv);
  std::string out(data.size() - kBlock, '\0');
  for (std::size_t at = kBlock; at < data.size(); at += kBlock) {
    unsigned char block[kBlock];
    std::copy_n(bytes_of(data) + at, kBlock, block);
    crypto->rijndael_process(block, reinterpret_cast<unsigned char*>(out.data()) + at - kBlock);
  }
  crypto->rijndael_finalize();
  const auto pad = static_cast<unsigned char>(out.back());
  if (pad == 0 || pad > kBlock) {
    return std::nullopt;
  }
  out.resize(out.size() - pad);
  return out;
}

}  // namespace

std::string string_bytes(const Value& string) {
  return string.type == Value::Type::String ? QPDFObjectHandle::parse(string.text).getStringValue() : "";
}

std::optional<std::string> empty_password_key(const Value& encrypt, const std::string& first_id) {
  const auto version = encrypt.get("/V").as_integer().value_or(0);
  const auto revision = encrypt.get("/R").as_integer().value_or(0);
  const auto permissions = encrypt.get("/P").as_integer();
  auto bits = encrypt.get("/Length").as_integer().value_or(40);
  if (version == 4) {
    bits = 128;
  }
  if (revision < 2 || revision > 4 || !permissions || bits < 40 || bits > 128 || bits % 8 != 0) {
    return std::nullopt;
  }
  const auto& metadata = encrypt.get("/EncryptMetadata");
  const QPDF::EncryptionData data(static_cast<int>(version), static_cast<int>(revision), static_cast<int>(bits / 8),
                                  static_cast<int>(*permissions), string_bytes(encrypt.get("/O")),
                                  string_bytes(encrypt.get("/U")), "", "", "", first_id,
                                  metadata.type != Value::Type::Boolean || metadata.integer != 0);
  const auto key = QPDF::compute_encryption_key("", data);
  // The user password's check value, as the standard makes it.
  const auto user = string_bytes(encrypt.get("/U"));
  if (revision == 2) {
    return rc4(key, std::string(reinterpret_cast<const char*>(kPadding), 32)) == user ? std::optional(key)
                                                                                       : std::nullopt;
  }
  auto check = rc4(key, md5(std::string(reinterpret_cast<const char*>(kPadding), 32) + first_id));
  for (int round = 1; round <= 19; ++round) {
    auto round_key = key;
    for (auto& c : round_key) {
      c = static_cast<char>(c ^ round);
    }
    check = rc4(round_key, check);
  }
  return user.size() >= 16 && user.compare(0, 16, check) == 0 ? std::optional(key) : std::nullopt;
}

std::optional<std::string> decrypted(const std::string& data, const std::string& key, int number, int generation,
                                     const Value& filter) {
  const bool is_aes = filter.get("/CFM").is_name("/AESV2");
  if (!is_aes && !filter.get("/CFM").is_name("/V2")) {
    return std::nullopt;
  }
  const auto object_key = QPDF::compute_data_key(key, number, generation, is_aes, 4, 4);
  return is_aes ? aes(object_key, data) : std::optional(rc4(object_key, data));
}

}  // namespace folder_merge::pdf
