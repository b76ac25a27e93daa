#include "pdf/repair/recovery.hpp"

#include "pdf/read/keyword_search.hpp"
#include "pdf/read/reader.hpp"
#include "pdf/repair/file_decryption.hpp"
#include "pdf/syntax/object_syntax.hpp"
#include "pdf/syntax/tokens.hpp"
#include "pdf/syntax/value.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <utility>
#include <string_view>
#include <vector>

namespace folder_merge::pdf {
namespace {

// The file is searched in pieces of this size; each piece begins a little
// before, so that the numbers of an "obj" at its start are in it.
constexpr std::size_t kPiece = 1u << 20;
constexpr std::size_t kLookBack = kMaxObjectHeader;
// A trailer dictionary larger than this is damage; so is an object larger
// than this whose "endobj" is missing.
constexpr std::size_t kMaxTrailer = 64u << 10;
constexpr std::size_t kMaxMended = 64u << 10;
// The objects mended are held in memory, in at most this many bytes.
constexpr std::size_t kMaxMendedBytes = 16u << 20;
// Only the last few trailer dictionaries are tried.
constexpr std::size_t kTrailersTried = 16;
// Reading the objects found may read an object's bytes several times over
// (to its end, which a damaged one may lack); past this many times the
// file's size, rebuilding gives up.
constexpr std::uint64_t kReadsPerByte = 64;
constexpr std::uint64_t kMinReadBudget = 64u << 20;

// `file`, read up to a budget of bytes.
class BoundedReads final : public ByteSource {
 public:
  explicit BoundedReads(ByteSource& file)
      : file_(file), left_(std::max(kMinReadBudget, file.file_size() * kReadsPerByte)) {}
  std::size_t read_at(std::uint64_t offset, char* data, std::size_t size) override {
    if (size > left_) {
      throw NotVouched("too much to read to rebuild the index");
    }
    left_ -= size;
    return file_.read_at(offset, data, size);
  }
  std::uint64_t file_size() override { return file_.file_size(); }

 private:
  ByteSource& file_;
  std::uint64_t left_;
};

struct Found {
  std::vector<ObjectHeader> objects;    // in the order of the file
  std::vector<std::uint64_t> trailers;  // where each "trailer" keyword's dictionary begins
};

// One entry of a cross-reference stream: free (0), in the file at an offset
// (1) or in an object stream at an index (2).
struct Entry {
  std::uint8_t type = 0;
  std::uint64_t place = 0;  // the offset, or the object stream's number
  std::uint32_t detail = 0;  // the generation, or the index
};

Found search(ByteSource& file) {
  Found found;
  const auto size = file.file_size();
  std::string piece;
  for (std::uint64_t at = 0; at < size; at += kPiece) {
    const auto start = at >= kLookBack ? at - kLookBack : 0;
    piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size - start, at - start + kPiece + 8)));
    piece.resize(file.read_at(start, piece.data(), piece.size()));
    const std::string_view text(piece);
    const auto own = [&](std::size_t position) { return start + position >= at && start + position < at + kPiece; };
    for (auto obj = text.find("obj"); obj != std::string_view::npos; obj = text.find("obj", obj + 1)) {
      if (own(obj) && ends_word(text, obj + 3)) {
        if (auto header = object_header_before(text, obj)) {
          header->offset += start;
          found.objects.push_back(*header);
        }
      }
    }
    for (auto word = text.find("trailer"); word != std::string_view::npos; word = text.find("trailer", word + 1)) {
      if (own(word) && ends_word(text, word + 7) && (word == 0 || !is_regular(text[word - 1]))) {
        found.trailers.push_back(start + word + 7);
      }
    }
  }
  return found;
}

void put_big_endian(std::uint64_t value, int bytes, std::string& out) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xff);
  }
}

void put_entry(const Entry& entry, std::string& data) {
  data += static_cast<char>(entry.type);
  put_big_endian(entry.place, 8, data);
  put_big_endian(entry.detail, 4, data);
}

// A cross-reference stream at `at`, numbered `own` (past every entry),
// listing `entries` that are not free, and its own, with `keys` for its
// trailer, and the "startxref" that names it. Only runs of the numbers
// found are listed: a file may number its few objects sparsely.
std::string index_section(std::uint64_t at, const std::vector<Entry>& entries, std::size_t own, const std::string& keys) {
  std::string data;
  put_entry({0, 0, 65535}, data);
  std::string runs = "0 1";
  for (std::size_t number = 1; number < entries.size();) {
    if (entries[number].type == 0) {
      ++number;
      continue;
    }
    const auto first = number;
    for (; number < entries.size() && entries[number].type != 0; ++number) {
      put_entry(entries[number], data);
    }
    runs += " " + std::to_string(first) + " " + std::to_string(number - first);
  }
  put_entry({1, at, 0}, data);
  return std::to_string(own) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(own + 1) + " /Index [" + runs + " " +
         std::to_string(own) + " 1] /W [1 8 4] " + keys + " /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

// The dictionary that begins at `offset`, read as a trailer; null when none.
Value trailer_at(ByteSource& file, std::uint64_t offset) {
  std::string bytes(kMaxTrailer, '\0');
  bytes.resize(file.read_at(offset, bytes.data(), bytes.size()));
  std::size_t position = 0;
  Value trailer;
  if (parse_value_at(bytes, bytes.size() < kMaxTrailer, position, trailer) != Scan::Ok ||
      trailer.type != Value::Type::Dictionary) {
    return {};
  }
  return trailer;
}

// The value of the object that `header` begins, read as viewers read an
// object whose "endobj" is missing, or follows bytes that are no part of
// it: to the value's end. None for a stream, or a value that does not parse.
std::optional<Value> value_to_its_end(ByteSource& file, const ObjectHeader& header) {
  std::string bytes(kMaxMended, '\0');
  bytes.resize(file.read_at(header.offset, bytes.data(), bytes.size()));
  const bool whole = bytes.size() < kMaxMended;
  Scanner scanner(bytes, whole);
  if (scan_object_header(scanner, header.number, header.generation) != Scan::Ok) {
    return std::nullopt;
  }
  auto position = scanner.position();
  Value value;
  if (parse_value_at(bytes, whole, position, value) != Scan::Ok) {
    return std::nullopt;
  }
  scanner.set_position(position);
  const auto after = scanner.next();
  if (after.kind == TokenKind::Keyword && scanner.text(after) == "stream") {
    return std::nullopt;
  }
  return value;
}

// Revision 4 encryption that uses RC4 (the /V2 crypt filter) for strings
// and streams alike, with a key shorter than 128 bits, which qpdf reads as
// 128 bits long: the same encryption said in revision 3's words, which
// derive the same keys from the same password (the metadata encrypted).
std::optional<std::string> as_revision_3(const Value& encrypt) {
  const auto& stream_filter = encrypt.get("/StmF");
  if (!encrypt.get("/Filter").is_name("/Standard") || encrypt.get("/V").as_integer() != 4 ||
      encrypt.get("/R").as_integer() != 4 || stream_filter.type != Value::Type::Name ||
      !encrypt.get("/StrF").is_name(stream_filter.text) || encrypt.get("/EncryptMetadata").type != Value::Type::Null) {
    return std::nullopt;
  }
  const auto& filter = encrypt.get("/CF").get(stream_filter.text);
  const auto bits = key_bits(encrypt, filter);
  if (!filter.get("/CFM").is_name("/V2") || bits < 40 || bits >= 128 || bits % 8 != 0) {
    return std::nullopt;
  }
  return "<< /Filter /Standard /V 2 /R 3 /Length " + std::to_string(bits) + " /O " + text_of(encrypt.get("/O")) +
         " /U " + text_of(encrypt.get("/U")) + " /P " + text_of(encrypt.get("/P")) + " >>";
}

// Revision 4 encryption that uses AES (the /AESV2 crypt filter) with a key
// shorter than 128 bits, for which qpdf makes keys too short for AES-128:
// the crypt filter of its streams, or none.
std::optional<Value> short_aes_key(const Value& encrypt) {
  const auto& filter = encrypt.get("/CF").get(encrypt.get("/StmF").text);
  if (!encrypt.get("/Filter").is_name("/Standard") || encrypt.get("/V").as_integer() != 4 ||
      encrypt.get("/R").as_integer() != 4 || !filter.get("/CFM").is_name("/AESV2") ||
      key_bits(encrypt, filter) >= 128) {
    return std::nullopt;
  }
  return filter;
}

// Encryption of a file's embedded files alone (/EFF), strings and streams
// left as they are (/Identity).
bool encrypts_only_embedded_files(const Value& encrypt) {
  auto identity = [&](const char* key) {
    const auto& filter = encrypt.get(key);
    return filter.type == Value::Type::Null || filter.is_name("/Identity");
  };
  return encrypt.get("/Filter").is_name("/Standard") && encrypt.get("/V").as_integer() == 4 && identity("/StmF") &&
         identity("/StrF") && encrypt.get("/EFF").type == Value::Type::Name;
}

class Rebuild {
 public:
  Rebuild(ByteSource& file, const CrossReference* own) : file_(file), found_(search(file)), own_(own) {}

  std::optional<std::string> run() {
    // Numbers past those the reader takes in a file this size are damage;
    // the last numbers it takes are kept for an object encryption() may add
    // and for the index (see tail()).
    max_number_ = object_numbers_held(file_.file_size()) - 3;
    for (const auto& header : found_.objects) {
      if (static_cast<std::size_t>(header.number) < max_number_) {
        set(header.number, {1, header.offset, static_cast<std::uint32_t>(header.generation)}, header.offset);
      }
    }
    if (entries_.empty()) {
      why_none_ = "no PDF object in the file";
      return std::nullopt;
    }
    try {
      add_object_stream_members();
      keep_own_places();
      mend_objects();
      AppendedBytes indexed(file_, tail("/Root 0 0 R"));
      Reader reader(indexed);
      const auto trailer = last_trailer(reader);
      const auto root = catalog(reader, trailer.get("/Root"));
      if (!root) {
        why_none_ = "no catalog (the document's root) among the " + std::to_string(found_.objects.size()) +
                    " objects of the file: cut short before it, or damaged";
        return std::nullopt;
      }
      auto keys = trailer_keys(reader, trailer, *root);
      keys += encryption(reader, trailer);
      return tail(keys);
    } catch (const NotVouched& reason) {
      why_none_ = reason.what();
      return std::nullopt;
    }
  }

  const std::string& why_none() const { return why_none_; }

 private:
  void set(int number, Entry entry, std::uint64_t defined_at) {
    const auto index = static_cast<std::size_t>(number);
    if (index >= entries_.size()) {
      entries_.resize(index + 1);
      defined_at_.resize(index + 1);
    }
    entries_[index] = entry;
    defined_at_[index] = defined_at;
  }

  // An object that the file's own index places where it begins wins over
  // a later one of its number (one whose header was damaged into another's
  // number, say), as viewers read the file through that index.
  void keep_own_places() {
    if (!own_) {
      return;
    }
    for (const auto& header : found_.objects) {
      const auto* place = own_->find(header.number, header.generation);
      if (static_cast<std::size_t>(header.number) < max_number_ && place &&
          place->kind == ObjectPlace::Kind::InFile && place->offset == header.offset) {
        set(header.number, {1, header.offset, static_cast<std::uint32_t>(header.generation)}, header.offset);
      }
    }
  }

  // The bytes after the file: the objects placed there, then the index.
  std::string tail(const std::string& keys) const {
    // The index takes a number no object found has, past those that a
    // file cut short may still refer to (which must stay missing) and the
    // one new object that encryption() may add.
    const auto own = std::max(std::min(4 * found_.objects.size() + 1024, max_number_), entries_.size()) + 1;
    return "\n" + placed_ + index_section(file_.file_size() + 1 + placed_.size(), entries_, own, keys);
  }

  // Object `number` `generation` as `text` after the file, in place of
  // the file's own.
  void place(int number, int generation, const std::string& text) {
    const auto at = file_.file_size() + 1 + placed_.size();
    placed_ += text;
    set(number, {1, at, static_cast<std::uint32_t>(generation)}, at);
  }

  // Whether the object that `header` begins is the one its number names.
  bool current(const ObjectHeader& header) const {
    const auto number = static_cast<std::size_t>(header.number);
    return number < entries_.size() && entries_[number].type == 1 && entries_[number].place == header.offset;
  }

  // A member of an object stream is the object, unless the file defines it
  // again after the stream.
  void add_object_stream_members() {
    AppendedBytes indexed(file_, tail("/Root 0 0 R"));
    Reader reader(indexed);
    for (const auto& header : found_.objects) {
      Value dictionary;
      if (!current(header) || header.generation != 0 ||
          !reader.value(header.number, 0, dictionary) || !dictionary.get("/Type").is_name("/ObjStm")) {
        continue;
      }
      const auto members = reader.members(header.number);
      for (std::size_t index = 0; index < members.size(); ++index) {
        const auto member = static_cast<std::size_t>(members[index]);
        if (member == 0 || member >= max_number_ || members[index] == header.number) {
          continue;
        }
        if (member >= entries_.size() || entries_[member].type == 0 || defined_at_[member] < header.offset) {
          set(members[index], {2, static_cast<std::uint64_t>(header.number), static_cast<std::uint32_t>(index)},
              header.offset);
        }
      }
    }
  }

  // The objects found that the reader cannot read, whose "endobj" is
  // missing or follows bytes that are no part of them (a catalog among
  // them, say), placed after the file as viewers read them.
  void mend_objects() {
    AppendedBytes indexed(file_, tail("/Root 0 0 R"));
    Reader reader(indexed);
    for (const auto& header : found_.objects) {
      Value value;
      if (!current(header) || reader.value(header.number, header.generation, value)) {
        continue;
      }
      if (const auto mended = value_to_its_end(file_, header)) {
        place(header.number, header.generation,
              std::to_string(header.number) + " " + std::to_string(header.generation) + " obj\n" +
                  text_of(*mended) + "\nendobj\n");
      }
      if (placed_.size() > kMaxMendedBytes) {
        throw NotVouched("more objects without their endobj than are mended");
      }
    }
  }

  // The file's last trailer: a trailer dictionary, or a cross-reference
  // stream's dictionary.
  Value last_trailer(Reader& reader) {
    Value trailer;
    std::uint64_t at = 0;
    const auto& offsets = found_.trailers;
    for (std::size_t tried = 0; tried < std::min(kTrailersTried, offsets.size()) && at == 0; ++tried) {
      const auto offset = offsets[offsets.size() - 1 - tried];
      trailer = trailer_at(file_, offset);
      if (trailer.type == Value::Type::Dictionary) {
        at = offset;
      }
    }
    for (const auto& header : found_.objects) {
      Value dictionary;
      if (header.offset > at && current(header) &&
          reader.value(header.number, header.generation, dictionary) && dictionary.get("/Type").is_name("/XRef")) {
        trailer = std::move(dictionary);
        at = header.offset;
      }
    }
    return trailer;
  }

  // The trailer's /Encrypt as the rebuilt file has it: none where it is no
  // encryption dictionary; none where it encrypts only embedded files or
  // has an AES key shorter than 128 bits, the objects concerned then placed
  // after the file decrypted; said in revision 3's words where qpdf reads
  // revision 4's RC4 wrongly, that dictionary placed after the file.
  std::string encryption(Reader& reader, const Value& trailer) {
    const auto& named = trailer.get("/Encrypt");
    Value encrypt = named;
    if (named.type != Value::Type::Dictionary && !is_dictionary(reader, named, encrypt)) {
      return "";
    }
    const auto& id = trailer.get("/ID");
    const auto first_id = id.items.empty() ? "" : string_bytes(id.items[0]);
    if (encrypts_only_embedded_files(encrypt)) {
      decrypt_embedded_files(reader, encrypt, first_id);
      return "";
    }
    if (const auto filter = short_aes_key(encrypt)) {
      const auto key = empty_password_key(encrypt, *filter, first_id);
      if (!key) {
        throw NotVouched("encryption that needs a password");
      }
      const auto& strings = encrypt.get("/CF").get(encrypt.get("/StrF").text);
      decrypt_objects(reader, named, encrypt, {*key, *filter, strings});
      return "";
    }
    if (auto same = as_revision_3(encrypt)) {
      const auto number = static_cast<int>(entries_.size());
      place(number, 0, std::to_string(number) + " 0 obj\n" + *same + "\nendobj\n");
      return " /Encrypt " + std::to_string(number) + " 0 R";
    }
    return " /Encrypt " + text_of(named);
  }

  // The embedded file streams of the file, decrypted with the empty user
  // password, placed after the file; throws NotVouched when the file
  // embeds files that the empty password does not open.
  void decrypt_embedded_files(Reader& reader, const Value& encrypt, const std::string& first_id) {
    std::set<std::pair<int, int>> files;
    for (std::size_t number = 1; number < entries_.size(); ++number) {
      const auto& entry = entries_[number];
      const int generation = entry.type == 1 ? static_cast<int>(entry.detail) : 0;
      Value value;
      if (entry.type != 0 && reader.value(static_cast<int>(number), generation, value)) {
        collect_embedded_files(value, files);
        if (value.get("/Type").is_name("/EmbeddedFile")) {
          files.emplace(static_cast<int>(number), generation);
        }
      }
    }
    if (files.empty()) {
      return;
    }
    const auto& filter = encrypt.get("/CF").get(encrypt.get("/EFF").text);
    const auto key = empty_password_key(encrypt, filter, first_id);
    if (!key) {
      throw NotVouched("embedded files that need a password");
    }
    decrypt(reader, files, {*key, filter, Value()});
  }

  // Every object of the file stored outside object streams but for the
  // encryption dictionary `encrypt` (which `named` names) and
  // cross-reference streams, which are not encrypted, and (/EncryptMetadata
  // false) the metadata streams, decrypted and placed after the file.
  void decrypt_objects(Reader& reader, const Value& named, const Value& encrypt, const Decryption& how) {
    const auto& metadata = encrypt.get("/EncryptMetadata");
    const bool metadata_encrypted = metadata.type != Value::Type::Boolean || metadata.integer != 0;
    auto is_encrypt = [&](std::size_t number) {
      return named.type == Value::Type::Reference && named.integer == static_cast<long long>(number);
    };
    std::set<std::pair<int, int>> objects;
    for (std::size_t number = 1; number < entries_.size(); ++number) {
      const auto& entry = entries_[number];
      const auto generation = static_cast<int>(entry.detail);
      Value value;
      if (entry.type == 1 && !is_encrypt(number) &&
          reader.value(static_cast<int>(number), generation, value) && !value.get("/Type").is_name("/XRef") &&
          (metadata_encrypted || !value.get("/Type").is_name("/Metadata"))) {
        objects.emplace(static_cast<int>(number), generation);
      }
    }
    decrypt(reader, objects, how);
  }

  // The objects decrypted, placed after the file in turn.
  void decrypt(Reader& reader, const std::set<std::pair<int, int>>& objects, const Decryption& how) {
    for (const auto& [number, generation] : objects) {
      place(number, generation, decrypted_object(reader, number, generation, how));
    }
  }

  static bool is_dictionary(Reader& reader, const Value& reference, Value& value) {
    return reference.type == Value::Type::Reference && reference.integer <= std::numeric_limits<int>::max() &&
           reader.value(static_cast<int>(reference.integer), reference.generation, value) &&
           value.type == Value::Type::Dictionary;
  }

  // The trailer's catalog where it leads to one; else the last object of
  // /Type /Catalog with /Pages.
  std::optional<Value> catalog(Reader& reader, const Value& named) {
    Value value;
    if (is_dictionary(reader, named, value) && value.get("/Pages").type != Value::Type::Null) {
      return named;
    }
    std::optional<Value> found;
    std::uint64_t found_at = 0;
    for (std::size_t number = 1; number < entries_.size(); ++number) {
      const auto& entry = entries_[number];
      const int generation = entry.type == 1 ? static_cast<int>(entry.detail) : 0;
      auto reference = reference_to(static_cast<int>(number), generation);
      if (entry.type != 0 && (!found || defined_at_[number] >= found_at) && is_dictionary(reader, reference, value) &&
          value.get("/Type").is_name("/Catalog") && value.get("/Pages").type != Value::Type::Null) {
        found = reference;
        found_at = defined_at_[number];
      }
    }
    return found;
  }

  // The rebuilt trailer's /Root, and the file's /Info and /ID where usable.
  static std::string trailer_keys(Reader& reader, const Value& trailer, const Value& root) {
    std::string keys = "/Root " + text_of(root);
    Value value;
    if (is_dictionary(reader, trailer.get("/Info"), value)) {
      keys += " /Info " + text_of(trailer.get("/Info"));
    }
    const auto& id = trailer.get("/ID");
    if (id.type == Value::Type::Array && id.items.size() == 2 && id.items[0].type == Value::Type::String &&
        id.items[1].type == Value::Type::String) {
      keys += " /ID " + text_of(id);
    }
    return keys;
  }

  ByteSource& file_;
  Found found_;
  const CrossReference* own_;
  std::size_t max_number_ = 0;  // past the numbers of the objects kept
  std::string placed_;          // the objects placed after the file
  std::string why_none_;
  std::vector<Entry> entries_;
  std::vector<std::uint64_t> defined_at_;
};

}  // namespace

std::size_t AppendedBytes::read_at(std::uint64_t offset, char* data, std::size_t size) {
  std::size_t done = 0;
  if (offset < size_) {
    done = file_.read_at(offset, data, static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset)));
    if (done < std::min<std::uint64_t>(size, size_ - offset)) {
      return done;
    }
  }
  const auto from = offset + done - size_;
  if (done < size && from < tail_.size()) {
    done += tail_.copy(data + done, size - done, static_cast<std::size_t>(from));
  }
  return done;
}

std::optional<std::string> rebuilt_index(ByteSource& file, std::string* why_none, const CrossReference* own) {
  BoundedReads bounded(file);
  Rebuild rebuild(bounded, own);
  auto index = rebuild.run();
  if (!index && why_none) {
    *why_none = rebuild.why_none();
  }
  return index;
}

}  // namespace folder_merge::pdf
