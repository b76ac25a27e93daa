#include "pdf/repair/file_decryption.hpp"

#include "pdf/read/reader.hpp"

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cstdint>

namespace folder_merge::pdf {
namespace {

// A stream larger than this is not decrypted.
constexpr std::uint64_t kMaxDecryptedStream = 256u << 20;

constexpr std::size_t kBlock = AES_BLOCK_SIZE;

// The padding of passwords, from the standard: the empty password padded.
constexpr unsigned char kPadding[32] = {0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e,
                                        0x56, 0xff, 0xfa, 0x01, 0x08, 0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68,
                                        0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};
const std::string kPaddedPassword(reinterpret_cast<const char*>(kPadding), sizeof kPadding);

const std::uint8_t* bytes_of(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}
std::uint8_t* bytes_of(std::string& text) { return reinterpret_cast<std::uint8_t*>(text.data()); }

std::string rc4(const std::string& key, const std::string& data) {
  arcfour_ctx context;
  arcfour_set_key(&context, key.size(), bytes_of(key));
  std::string out(data.size(), '\0');
  arcfour_crypt(&context, data.size(), bytes_of(out), bytes_of(data));
  return out;
}

// The digest of `data` by the hash whose context, update and digest
// functions are given, `size` bytes long.
template <class Context, class Init, class Update, class Digest>
std::string digest_of(const std::string& data, std::size_t size, Init init, Update update, Digest digest) {
  Context context;
  init(&context);
  update(&context, data.size(), bytes_of(data));
  std::string out(size, '\0');
  digest(&context, size, bytes_of(out));
  return out;
}

std::string md5(const std::string& data) {
  return digest_of<md5_ctx>(data, MD5_DIGEST_SIZE, md5_init, md5_update, md5_digest);
}
std::string sha256(const std::string& data) {
  return digest_of<sha256_ctx>(data, SHA256_DIGEST_SIZE, sha256_init, sha256_update, sha256_digest);
}
std::string sha384(const std::string& data) {
  return digest_of<sha384_ctx>(data, SHA384_DIGEST_SIZE, sha384_init, sha384_update, sha384_digest);
}
std::string sha512(const std::string& data) {
  return digest_of<sha512_ctx>(data, SHA512_DIGEST_SIZE, sha512_init, sha512_update, sha512_digest);
}

// `data`, whole blocks, through AES in CBC mode with `key` (16 or 32 bytes)
// and `iv`, no padding.
std::string aes_cbc_decrypt(const std::string& key, std::string iv, const std::string& data) {
  std::string out(data.size(), '\0');
  if (key.size() == AES128_KEY_SIZE) {
    aes128_ctx context;
    aes128_set_decrypt_key(&context, bytes_of(key));
    cbc_decrypt(&context, reinterpret_cast<nettle_cipher_func*>(aes128_decrypt), kBlock, bytes_of(iv),
                data.size(), bytes_of(out), bytes_of(data));
  } else {
    aes256_ctx context;
    aes256_set_decrypt_key(&context, bytes_of(key));
    cbc_decrypt(&context, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), kBlock, bytes_of(iv),
                data.size(), bytes_of(out), bytes_of(data));
  }
  return out;
}

std::string aes128_cbc_encrypt(const std::string& key, std::string iv, const std::string& data) {
  aes128_ctx context;
  aes128_set_encrypt_key(&context, bytes_of(key));
  std::string out(data.size(), '\0');
  cbc_encrypt(&context, reinterpret_cast<nettle_cipher_func*>(aes128_encrypt), kBlock, bytes_of(iv),
              data.size(), bytes_of(out), bytes_of(data));
  return out;
}

// Of AES data `whole` bytes long (the IV and whole blocks), the bytes that
// are data once decrypted, `last` the last byte decrypted: viewers remove
// the padding it gives, and take a last block that is no padding as data.
std::uint64_t aes_data_size(std::uint64_t whole, unsigned char last) {
  return whole - kBlock - (last == 0 || last > kBlock ? 0 : last);
}

// A string encrypted by AES in CBC mode, its first block the IV, padded as
// the standard pads it: decrypted, the padding removed (see aes_data_size);
// none where it is not whole blocks after the IV, which viewers leave as
// it is stored.
std::optional<std::string> aes(const std::string& key, const std::string& data) {
  if (data.size() < 2 * kBlock || data.size() % kBlock != 0) {
    return std::nullopt;
  }
  auto out = aes_cbc_decrypt(key, data.substr(0, kBlock), data.substr(kBlock));
  out.resize(static_cast<std::size_t>(aes_data_size(data.size(), static_cast<unsigned char>(out.back()))));
  return out;
}

// The key of one object's data: the file key salted with the object's
// number and generation. AES-128 takes the whole digest, as viewers read a
// file whose key is shorter.
std::string object_key(const std::string& key, int number, int generation, bool is_aes) {
  std::string salted = key;
  for (const int shift : {0, 8, 16}) {
    salted += static_cast<char>((number >> shift) & 0xff);
  }
  salted += static_cast<char>(generation & 0xff);
  salted += static_cast<char>((generation >> 8) & 0xff);
  if (is_aes) {
    salted += "sAlT";
  }
  return md5(salted).substr(0, is_aes ? 16 : std::min<std::size_t>(key.size() + 5, 16));
}

// `value` with the strings it holds decrypted, written as qpdf writes them.
void decrypt_strings(Value& value, int number, int generation, const Decryption& how) {
  if (value.type == Value::Type::String) {
    if (const auto plain = decrypted(string_bytes(value), how.key, number, generation, how.strings)) {
      value = string_value(*plain);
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

// Revisions 2 to 4: the key the empty password gives, and the user
// password's check value it makes, compared with /U.
std::optional<std::string> rc4_era_key(const Value& encrypt, const Value& filter, const std::string& first_id,
                                       long long revision) {
  const auto permissions = encrypt.get("/P").as_integer();
  const auto bits = key_bits(encrypt, filter);
  const auto owner = check_value(encrypt.get("/O"));
  const auto user = check_value(encrypt.get("/U"));
  if (!permissions || bits < 40 || bits > 128 || bits % 8 != 0 || !owner || !user) {
    return std::nullopt;
  }
  std::string hashed = kPaddedPassword + *owner;
  for (const int shift : {0, 8, 16, 24}) {
    hashed += static_cast<char>((static_cast<std::uint64_t>(*permissions) >> shift) & 0xff);
  }
  hashed += first_id;
  if (revision >= 4 && !encrypts_metadata(encrypt)) {
    hashed += "\xff\xff\xff\xff";
  }
  const auto length = static_cast<std::size_t>(bits / 8);
  auto key = md5(hashed).substr(0, length);
  for (int round = 0; revision >= 3 && round < 50; ++round) {
    key = md5(key).substr(0, length);
  }
  if (revision == 2) {
    return rc4(key, kPaddedPassword) == *user ? std::optional(key) : std::nullopt;
  }
  auto check = rc4(key, md5(kPaddedPassword + first_id));
  for (int round = 1; round <= 19; ++round) {
    auto round_key = key;
    for (auto& c : round_key) {
      c = static_cast<char>(c ^ round);
    }
    check = rc4(round_key, check);
  }
  return user->compare(0, 16, check) == 0 ? std::optional(key) : std::nullopt;
}

// The hash of revision 6 of the empty password with `salt`: SHA-256, then
// rounds of AES-128 and SHA-256, -384 or -512, as the standard says.
std::string revision_6_hash(const std::string& salt) {
  auto hash = sha256(salt);
  std::string encrypted;
  for (int round = 0; round < 64 || static_cast<unsigned char>(encrypted.back()) > round - 32; ++round) {
    std::string repeated;
    repeated.reserve(64 * hash.size());
    for (int copy = 0; copy < 64; ++copy) {
      repeated += hash;
    }
    encrypted = aes128_cbc_encrypt(hash.substr(0, 16), hash.substr(16, 16), repeated);
    unsigned sum = 0;
    for (std::size_t at = 0; at < 16; ++at) {
      sum += static_cast<unsigned char>(encrypted[at]);
    }
    hash = sum % 3 == 0 ? sha256(encrypted) : sum % 3 == 1 ? sha384(encrypted) : sha512(encrypted);
  }
  return hash.substr(0, 32);
}

// Revisions 5 and 6: the empty password checked against /U's hash and
// validation salt, and the file key decrypted from /UE with the hash of
// its key salt.
std::optional<std::string> aes_256_key(const Value& encrypt, long long revision) {
  const auto user = string_bytes(encrypt.get("/U"));
  const auto user_key = string_bytes(encrypt.get("/UE"));
  if (user.size() < 48 || user_key.size() < 32) {
    return std::nullopt;
  }
  const auto hash = [revision](const std::string& salt) {
    return revision == 5 ? sha256(salt) : revision_6_hash(salt);
  };
  if (hash(user.substr(32, 8)) != user.substr(0, 32)) {
    return std::nullopt;
  }
  return aes_cbc_decrypt(hash(user.substr(40, 8)), std::string(kBlock, '\0'), user_key.substr(0, 32));
}

// The stream's own crypt filter, where its /Filter begins with /Crypt: the
// one its parameters name, that step then dropped from the stream's
// filters; else none.
std::optional<Value> own_crypt_filter(Value& stream, const Value& encrypt) {
  Value* filters = stream.find("/Filter");
  if (filters == nullptr) {
    return std::nullopt;
  }
  const bool listed = filters->type == Value::Type::Array;
  const auto& first = listed ? (filters->items.empty() ? Value() : filters->items.front()) : *filters;
  if (!first.is_name("/Crypt")) {
    return std::nullopt;
  }
  Value* parameters = stream.find("/DecodeParms");
  const auto& named = parameters == nullptr ? Value()
                      : parameters->type == Value::Type::Array
                          ? (parameters->items.empty() ? Value() : parameters->items.front())
                          : *parameters;
  auto filter = crypt_filter(encrypt, named.get("/Name"));
  if (listed) {
    filters->items.erase(filters->items.begin());
    if (parameters != nullptr && parameters->type == Value::Type::Array && !parameters->items.empty()) {
      parameters->items.erase(parameters->items.begin());
    }
  } else {
    stream.set("/Filter", Value());
    stream.set("/DecodeParms", Value());
  }
  return filter;
}

Value filter_of_method(const char* method) {
  Value filter;
  filter.type = Value::Type::Dictionary;
  filter.set("/CFM", name_value(method));
  return filter;
}

}  // namespace

struct DecryptedStream::Rc4 {
  arcfour_ctx context;
  std::uint64_t at = 0;
};

DecryptedStream::DecryptedStream(ByteSource& file, std::uint64_t offset, std::uint64_t length,
                                 const std::string& key, int number, int generation, const Value& filter)
    : file_(&file), offset_(offset), length_(length), size_(length) {
  const auto& method = filter.get("/CFM");
  if (method.is_name("/None") || length == 0) {
    return;
  }
  if (method.is_name("/V2")) {
    method_ = Method::Rc4;
    key_ = object_key(key, number, generation, false);
    return;
  }
  const bool aes_256 = method.is_name("/AESV3") && key.size() == AES256_KEY_SIZE;
  if (!aes_256 && !method.is_name("/AESV2")) {
    throw NotVouched("a stream encrypted by a method not known");
  }
  method_ = Method::Aes;
  key_ = aes_256 ? key : object_key(key, number, generation, true);
  // Viewers decrypt a stream's whole blocks after the IV and pass over
  // bytes after them: with none after the IV, there is no data.
  const auto whole = length - length % kBlock;
  if (whole < 2 * kBlock) {
    size_ = 0;
    return;
  }
  std::string last(2 * kBlock, '\0');
  if (file.read_at(offset + whole - last.size(), last.data(), last.size()) != last.size()) {
    throw NotVouched("an encrypted stream cut short");
  }
  const auto plain = aes_cbc_decrypt(key_, last.substr(0, kBlock), last.substr(kBlock));
  size_ = aes_data_size(whole, static_cast<unsigned char>(plain.back()));
}

DecryptedStream::DecryptedStream(DecryptedStream&&) noexcept = default;
DecryptedStream& DecryptedStream::operator=(DecryptedStream&&) noexcept = default;
DecryptedStream::~DecryptedStream() = default;

std::size_t DecryptedStream::read_at(std::uint64_t at, char* data, std::size_t size) {
  if (at >= size_) {
    return 0;
  }
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - at));
  switch (method_) {
    case Method::Rc4:
      return read_rc4(at, data, size);
    case Method::Aes:
      return read_aes(at, data, size);
    case Method::AsStored:
      break;
  }
  return file_->read_at(offset_ + at, data, size);
}

std::size_t DecryptedStream::read_aes(std::uint64_t at, char* data, std::size_t size) {
  // Block k of the data is stored after the IV, from the block before it.
  const auto first = at / kBlock;
  const auto last = (at + size - 1) / kBlock;
  std::string stored(static_cast<std::size_t>((last - first + 2) * kBlock), '\0');
  if (file_->read_at(offset_ + first * kBlock, stored.data(), stored.size()) != stored.size()) {
    return 0;
  }
  const auto plain = aes_cbc_decrypt(key_, stored.substr(0, kBlock), stored.substr(kBlock));
  return plain.copy(data, size, static_cast<std::size_t>(at - first * kBlock));
}

std::size_t DecryptedStream::read_rc4(std::uint64_t at, char* data, std::size_t size) {
  if (!rc4_ || rc4_->at > at) {
    rc4_ = std::make_unique<Rc4>();
    arcfour_set_key(&rc4_->context, key_.size(), bytes_of(key_));
  }
  // The key stream up to `at`, run through and left.
  std::string skipped;
  while (rc4_->at < at) {
    skipped.resize(static_cast<std::size_t>(std::min<std::uint64_t>(at - rc4_->at, 1u << 16)));
    arcfour_crypt(&rc4_->context, skipped.size(), bytes_of(skipped), bytes_of(skipped));
    rc4_->at += skipped.size();
  }
  const auto count = file_->read_at(offset_ + at, data, size);
  auto* bytes = reinterpret_cast<std::uint8_t*>(data);
  arcfour_crypt(&rc4_->context, count, bytes, bytes);
  rc4_->at += count;
  if (count < size || rc4_->at == size_) {
    rc4_.reset();
  }
  return count;
}

DecryptedObject decrypted_parts(Reader& reader, int number, int generation, const Decryption& how,
                                const Value& encrypt) {
  StoredBytes stored;
  Value value;
  if (!reader.read(number, generation, stored) ||
      parse_value(stored.bytes().substr(stored.scanned.value_begin,
                                        stored.scanned.value_end - stored.scanned.value_begin),
                  value) != Scan::Ok) {
    throw NotVouched("an encrypted object that cannot be read");
  }
  if (how.strings.type != Value::Type::Null) {
    decrypt_strings(value, number, generation, how);
  }
  const auto head = std::to_string(number) + ' ' + std::to_string(generation) + " obj\n";
  if (!stored.scanned.stream) {
    return {head + text_of(value), std::nullopt, "\nendobj\n"};
  }
  const auto own = own_crypt_filter(value, encrypt);
  const auto& filter = own ? *own : how.streams;
  DecryptedStream data(reader.file(), stored.data_offset, stored.data_length, how.key, number, generation,
                       filter.type == Value::Type::Null ? filter_of_method("/None") : filter);
  Value length;
  length.type = Value::Type::Integer;
  length.integer = static_cast<long long>(data.size());
  value.set("/Length", length);
  return {head + text_of(value) + "\nstream\n", std::move(data), "\nendstream\nendobj\n"};
}

std::string decrypted_object(Reader& reader, int number, int generation, const Decryption& how,
                             const Value& encrypt) {
  auto parts = decrypted_parts(reader, number, generation, how, encrypt);
  if (!parts.data) {
    return parts.head + parts.end;
  }
  if (parts.data->size() > kMaxDecryptedStream) {
    throw NotVouched("an encrypted stream larger than is decrypted");
  }
  std::string data(static_cast<std::size_t>(parts.data->size()), '\0');
  if (parts.data->read_at(0, data.data(), data.size()) != data.size()) {
    throw NotVouched("an encrypted stream cut short");
  }
  return parts.head + data + parts.end;
}

long long key_bits(const Value& encrypt, const Value& filter) {
  for (const auto* dictionary : {&filter, &encrypt}) {
    if (const auto length = dictionary->get("/Length").as_integer()) {
      return *length <= 32 ? *length * 8 : *length;
    }
  }
  const auto version = encrypt.get("/V").as_integer();
  return version == 5 ? 256 : version == 4 ? 128 : 40;
}

std::optional<std::string> empty_password_key(const Value& encrypt, const Value& filter,
                                              const std::string& first_id) {
  if (!encrypt.get("/Filter").is_name("/Standard")) {
    return std::nullopt;
  }
  const auto revision = encrypt.get("/R").as_integer().value_or(0);
  if (revision >= 2 && revision <= 4) {
    return rc4_era_key(encrypt, filter, first_id, revision);
  }
  if (revision == 5 || revision == 6) {
    return aes_256_key(encrypt, revision);
  }
  return std::nullopt;
}

Value crypt_filter(const Value& encrypt, const Value& name) {
  if (encrypt.get("/V").as_integer().value_or(0) < 4) {
    return filter_of_method("/V2");
  }
  if (name.type == Value::Type::Null || name.is_name("/Identity")) {
    return filter_of_method("/None");
  }
  return name.type == Value::Type::Name ? encrypt.get("/CF").get(name.text) : Value();
}

void collect_embedded_files(const Value& value, std::set<std::pair<int, int>>& files) {
  for (const auto& [key, file] : value.get("/EF").entries) {
    if (is_reference(file)) {
      files.emplace(static_cast<int>(file.integer), file.generation);
    }
  }
  for (const auto& item : value.items) {
    collect_embedded_files(item, files);
  }
  for (const auto& entry : value.entries) {
    collect_embedded_files(entry.second, files);
  }
}

bool encrypts_metadata(const Value& encrypt) {
  const auto& metadata = encrypt.get("/EncryptMetadata");
  return metadata.type != Value::Type::Boolean || metadata.integer != 0;
}

bool leaves_as_stored(const Value& filter) { return filter.get("/CFM").is_name("/None"); }

std::optional<std::string> decrypted(const std::string& data, const std::string& key, int number,
                                     int generation, const Value& filter) {
  const auto& method = filter.get("/CFM");
  if (method.is_name("/None")) {
    return data;
  }
  if (method.is_name("/AESV3")) {
    return key.size() == AES256_KEY_SIZE ? aes(key, data) : std::nullopt;
  }
  const bool is_aes = method.is_name("/AESV2");
  if (!is_aes && !method.is_name("/V2")) {
    return std::nullopt;
  }
  const auto own_key = object_key(key, number, generation, is_aes);
  return is_aes ? aes(own_key, data) : std::optional(rc4(own_key, data));
}

}  // namespace folder_merge::pdf
