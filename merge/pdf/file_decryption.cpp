/*
 * Derives a file key from the empty password and rewrites encrypted objects with it. The key from
 * empty_password_key travels in a Decryption to decrypted_object, which parses the stored object
 * and passes its strings and stream data to decrypted. There the file key is salted per object and
 * the filter chooses RC4 or AES. The helpers report failure as an empty optional, which becomes an
 * exception only for stream data. No state is kept between calls.
 */
#include "file_decryption.hpp"

#include "stored_objects.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <memory>

namespace folder_merge::pdf {
namespace {

// A stream larger than this is not decrypted.
constexpr std::uint64_t kMaxDecryptedStream = 256u << 20;

// The padding of passwords, from the standard.
constexpr unsigned char kPadding[32] = {0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e,
                                        0x56, 0xff, 0xfa, 0x01, 0x08, 0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68,
                                        0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};

const unsigned char* bytes_of(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// RC4 is its own inverse, so this serves both to decrypt data and to encrypt the password check.
// Each call starts a new cipher, since the key stream must begin afresh for every string or
// stream.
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
  // The least possible input is the IV plus one block, as padding adds at least one byte even to
  // empty text.
  if (data.size() < 2 * kBlock || data.size() % kBlock != 0 || key.size() != 16) {
    return std::nullopt;
  }
  auto crypto = QPDFCryptoProvider::getImpl();
  unsigned char iv[kBlock];
  std::copy_n(bytes_of(data), kBlock, iv);
  crypto->rijndael_init(false, bytes_of(key), key.size(), true, iv);
  std::string out(data.size() - kBlock, '\0');
  // Output lags input by the IV: the block at 16 is written at 0. Input of 48 bytes gives 32, and
  // a last byte of 5 then leaves 27.
  for (std::size_t at = kBlock; at < data.size(); at += kBlock) {
    unsigned char block[kBlock];
    std::copy_n(bytes_of(data) + at, kBlock, block);
    crypto->rijndael_process(block, reinterpret_cast<unsigned char*>(out.data()) + at - kBlock);
  }
  crypto->rijndael_finalize();
  // The last byte counts the padding, 1 to 16; a count outside that range is taken as failed
  // decryption.
  const auto pad = static_cast<unsigned char>(out.back());
  if (pad == 0 || pad > kBlock) {
    return std::nullopt;
  }
  out.resize(out.size() - pad);
  return out;
}

// The key of one object's data: the file key salted with the object's
// number and generation. AES-128 takes the whole digest, as viewers read a
// file whose key is shorter.
std::string object_key(const std::string& key, int number, int generation, bool is_aes) {
  // Low bytes go first: object 300, generation 0, appends 2c 01 00 00 00.
  std::string salted = key;
  for (const int shift : {0, 8, 16}) {
    salted += static_cast<char>((number >> shift) & 0xff);
  }
  salted += static_cast<char>(generation & 0xff);
  salted += static_cast<char>((generation >> 8) & 0xff);
  if (is_aes) {
    salted += "sAlT";
  }
  // For RC4 a 5-byte file key gives a 10-byte object key, and a 16-byte one is capped at 16, the
  // digest's size. AES takes 16 in both cases, the only length aes() accepts.
  return md5(salted).substr(0, is_aes ? 16 : std::min<std::size_t>(key.size() + 5, 16));
}

// `value` with the strings it holds decrypted.
void decrypt_strings(Value& value, int number, int generation, const Decryption& how) {
  // Nested strings use the number of the object that contains them. References are not followed,
  // because their targets are encrypted under their own numbers.
  if (value.type == Value::Type::String) {
    if (const auto plain = decrypted(string_bytes(value), how.key, number, generation, how.strings)) {
      value = hex_string(*plain);
    }
  }
  for (auto& item : value.items) {
    decrypt_strings(item, number, generation, how);
  }
  for (auto& entry : value.entries) {
    decrypt_strings(entry.second, number, generation, how);
  }
}

// An /O or /U of revisions 2 to 4 as qpdf takes it: 32 bytes, a shorter
// one padded with zeros (qpdf's key computation reads 32 bytes of each);
// none for a longer one, which qpdf refuses.
std::optional<std::string> check_value(const Value& string) {
  auto bytes = string_bytes(string);
  if (bytes.size() > 32) {
    return std::nullopt;
  }
  bytes.resize(32, '\0');
  return bytes;
}

// Every entry with this key is removed before the new one is appended, so exactly one remains, at
// the end.
void set_key(Value& dictionary, const std::string& key, Value value) {
  auto& entries = dictionary.entries;
  entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == key; }),
                entries.end());
  entries.emplace_back(key, std::move(value));
}

}  // namespace

std::string decrypted_object(StoredObjects& reader, int number, int generation, const Decryption& how) {
  StoredBytes stored;
  Value value;
  // The read must come first, as it fills in the length and the bounds used after it. Checking the
  // length here also keeps an oversized stream from being allocated below.
  if (!reader.read(number, generation, stored) || stored.data_length > kMaxDecryptedStream ||
      parse_value(stored.bytes()
                      .substr(stored.scanned.value_begin, stored.scanned.value_end - stored.scanned.value_begin),
                  value) != Scan::Ok) {
    throw NotVouched("an encrypted object that cannot be read");
  }
  if (how.strings.type != Value::Type::Null) {
    decrypt_strings(value, number, generation, how);
  }
  const auto head = std::to_string(number) + ' ' + std::to_string(generation) + " obj\n";
  if (!stored.scanned.stream) {
    return head + text_of(value) + "\nendobj\n";
  }
  std::string data(static_cast<std::size_t>(stored.data_length), '\0');
  data.resize(reader.file().read_at(stored.data_offset, data.data(), data.size()));
  // Empty data skips decryption, since AES would refuse it for lacking an IV and the whole object
  // would fail.
  if (how.streams.type != Value::Type::Null && !data.empty()) {
    auto plain = decrypted(data, how.key, number, generation, how.streams);
    if (!plain) {
      throw NotVouched("a stream that does not decrypt");
    }
    data = std::move(*plain);
  }
  // AES drops the IV and padding, so 48 stored bytes become 16 to 31 and the old /Length no longer
  // holds. A /Length that was a reference becomes a direct number too.
  Value length;
  length.type = Value::Type::Integer;
  length.integer = static_cast<long long>(data.size());
  set_key(value, "/Length", length);
  return head + text_of(value) + "\nstream\n" + data + "\nendstream\nendobj\n";
}

long long key_bits(const Value& encrypt, const Value& filter) {
  for (const auto* dictionary : {&filter, &encrypt}) {
    if (const auto length = dictionary->get("/Length").as_integer()) {
      // Values up to 16 count as bytes: 5 becomes 40 and 16 becomes 128, while 128 stays. The
      // result is not range-checked here; empty_password_key does that.
      return *length <= 16 ? *length * 8 : *length;
    }
  }
  return encrypt.get("/V").as_integer() == 4 ? 128 : 40;
}

std::optional<std::string> empty_password_key(const Value& encrypt, const Value& filter, const std::string& first_id) {
  const auto version = encrypt.get("/V").as_integer().value_or(0);
  const auto revision = encrypt.get("/R").as_integer().value_or(0);
  const auto permissions = encrypt.get("/P").as_integer();
  const auto bits = key_bits(encrypt, filter);
  const auto owner = check_value(encrypt.get("/O"));
  const auto user = check_value(encrypt.get("/U"));
  // Past this check the optionals hold values and may be dereferenced. Bits must divide by 8
  // because the key length is handed on in bytes.
  if (revision < 2 || revision > 4 || !permissions || bits < 40 || bits > 128 || bits % 8 != 0 || !owner || !user) {
    return std::nullopt;
  }
  // Only an explicit false turns this flag off; an absent entry or one of another type counts as
  // true. The flag can change the computed key.
  const auto& metadata = encrypt.get("/EncryptMetadata");
  const QPDF::EncryptionData data(static_cast<int>(version), static_cast<int>(revision), static_cast<int>(bits / 8),
                                  static_cast<int>(*permissions), *owner, *user, "", "", "", first_id,
                                  metadata.type != Value::Type::Boolean || metadata.integer != 0);
  const auto key = QPDF::compute_encryption_key("", data);
  // The user password's check value, as the standard makes it.
  if (revision == 2) {
    // Revision 2 compares all 32 bytes of /U with the encrypted padding.
    return rc4(key, std::string(reinterpret_cast<const char*>(kPadding), 32)) == *user ? std::optional(key)
                                                                                        : std::nullopt;
  }
  auto check = rc4(key, md5(std::string(reinterpret_cast<const char*>(kPadding), 32) + first_id));
  for (int round = 1; round <= 19; ++round) {
    // Each round starts from a copy of the file key, so the XOR with 1 to 19 does not accumulate
    // and the key returned stays unchanged.
    auto round_key = key;
    for (auto& c : round_key) {
      c = static_cast<char>(c ^ round);
    }
    check = rc4(round_key, check);
  }
  // The check is a 16-byte digest encrypted repeatedly, so only the first half of /U takes part.
  return user->compare(0, 16, check) == 0 ? std::optional(key) : std::nullopt;
}

std::optional<std::string> decrypted(const std::string& data, const std::string& key, int number, int generation,
                                     const Value& filter) {
  const bool is_aes = filter.get("/CFM").is_name("/AESV2");
  if (!is_aes && !filter.get("/CFM").is_name("/V2")) {
    return std::nullopt;
  }
  const auto own_key = object_key(key, number, generation, is_aes);
  // RC4 accepts any length and cannot signal a wrong key; only the AES branch can come back empty.
  return is_aes ? aes(own_key, data) : std::optional(rc4(own_key, data));
}

}  // namespace folder_merge::pdf
