/*
 * Shows an encrypted file that opens with the empty password as if it had been saved decrypted:
 * the original bytes, then decrypted copies of objects its encryption covers, then a
 * cross-reference section listing the copies, whose trailer leads back to the old section by
 * /Prev. Constructing a DecryptedFile runs Decrypting once, which finds the key, picks the objects
 * and lays out pieces in order of offset. read_at then answers from the file below its size and
 * from the pieces above it.
 */
#include "pdf/repair/decrypted_file.hpp"

#include "pdf/read/reader.hpp"
#include "pdf/repair/file_decryption.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace folder_merge::pdf {
namespace {

// An object decrypted after the file: its number, generation and offset.
struct Moved {
  int number = 0;
  int generation = 0;
  std::uint64_t offset = 0;
};

// The crypt filters of a file's streams, strings and embedded files.
struct Filters {
  Value streams;
  Value strings;
  Value files;
};

Filters filters_of(const Value& encrypt) {
  Filters filters{
      crypt_filter(encrypt, encrypt.get("/StmF")), crypt_filter(encrypt, encrypt.get("/StrF")), {}};
  const auto& files = encrypt.get("/EFF");
  // Without /EFF, embedded files are decrypted as other streams are.
  filters.files = files.type == Value::Type::Null ? filters.streams : crypt_filter(encrypt, files);
  for (const auto* filter : {&filters.streams, &filters.strings, &filters.files}) {
    if (filter->type != Value::Type::Dictionary) {
      throw NotVouched("a crypt filter that the encryption dictionary does not define");
    }
  }
  return filters;
}

// The filter whose /Length gives the key's: the first that decrypts.
const Value& key_filter(const Filters& filters) {
  for (const auto* filter : {&filters.streams, &filters.strings, &filters.files}) {
    if (!leaves_as_stored(*filter)) {
      return *filter;
    }
  }
  return filters.streams;
}

std::string method_of(const Value& filter, const std::string& key) {
  const auto& method = filter.get("/CFM");
  // The key is counted in bytes: 5 of them give RC4-40, 16 or more RC4-128.
  return method.is_name("/V2")      ? "RC4-" + std::to_string(8 * std::min<std::size_t>(key.size(), 16))
         : method.is_name("/AESV2") ? std::string("AES-128")
         : method.is_name("/AESV3") ? std::string("AES-256")
         : method.is_name("/None")  ? std::string("identity")
                                    : "unknown " + text_of(method);
}

// "revision 4, AES-128", with each kind of data named where they differ.
std::string how_of(const Value& encrypt, const Filters& filters, const std::string& key) {
  auto how = "revision " + std::to_string(encrypt.get("/R").as_integer().value_or(0)) + ", ";
  const auto streams = method_of(filters.streams, key);
  const auto strings = method_of(filters.strings, key);
  const auto files = method_of(filters.files, key);
  if (streams == strings && streams == files) {
    return how + streams;
  }
  return how + "streams " + streams + ", strings " + strings + ", embedded files " + files;
}

// Whether the stream dictionary `value` has a crypt filter of its own.
bool names_crypt_filter(const Value& value) {
  const auto& filters = value.get("/Filter");
  const auto& first =
      filters.type == Value::Type::Array && !filters.items.empty() ? filters.items.front() : filters;
  return first.is_name("/Crypt");
}

// The cross-reference section that lists `moved`, and the trailer after
// it: `trailer`'s catalog, information and /ID, its /Prev `previous`.
std::string section_of(const std::vector<Moved>& moved, std::uint64_t at, const Value& trailer, int size,
                       std::uint64_t previous) {
  std::string section = "xref\n0 1\n0000000000 65535 f\r\n";
  char entry[32];
  for (std::size_t first = 0; first < moved.size();) {
    auto last = first + 1;
    // Gathers a run of consecutive numbers into one subsection, so `moved` has to be sorted by
    // number: 3, 4, 5, 9 give the headings "3 3" and "9 1".
    while (last < moved.size() && moved[last].number == moved[last - 1].number + 1) {
      ++last;
    }
    section += std::to_string(moved[first].number) + ' ' + std::to_string(last - first) + '\n';
    for (; first < last; ++first) {
      // An entry has a fixed width of 20 bytes, its two-byte line end included, since readers may
      // compute where an entry is.
      std::snprintf(entry, sizeof entry, "%010llu %05d n\r\n",
                    static_cast<unsigned long long>(moved[first].offset), moved[first].generation);
      section += entry;
    }
  }
  section += "trailer\n<< /Size " + std::to_string(size);
  // /Encrypt is not carried over; with it, a reader would decrypt the copies a second time.
  for (const char* key : {"/Root", "/Info", "/ID"}) {
    if (const auto& value = trailer.get(key); value.type != Value::Type::Null) {
      section += std::string(" ") + key + ' ' + text_of(value);
    }
  }
  return section + " /Prev " + std::to_string(previous) + " >>\nstartxref\n" + std::to_string(at) +
         "\n%%EOF\n";
}

// The heads of a file's decrypted objects are held within this many bytes.
constexpr std::uint64_t kMaxHeads = 16u << 20;

}  // namespace

// Builds what follows the file. at_ counts each byte laid out, whether in a piece or still in
// text_, and text_ holds the last of them. run moves the pieces into its result, so an instance
// serves one run.
class Decrypting {
 public:
  explicit Decrypting(ByteSource& file)
      : file_(file), reader_(file, Encrypted::Read), at_(file.file_size()) {}

  // Fills `decrypted` with the pieces after the file.
  void run(DecryptedFile& decrypted) {
    const auto& trailer = reader_.places().trailer();
    const auto& named = trailer.get("/Encrypt");
    const auto encrypt = encryption_dictionary(named);
    const auto filters = filters_of(encrypt);
    const auto& id = trailer.get("/ID");
    const auto first_id = id.items.empty() ? "" : string_bytes(id.items[0]);
    const auto key = empty_password_key(encrypt, key_filter(filters), first_id);
    if (!key) {
      throw NotVouched(kNeedsPassword);
    }
    // 0 where the dictionary stands in the trailer itself: object numbers are tried from 1, so it
    // matches none.
    const int encrypt_number = is_reference(named) ? static_cast<int>(named.integer) : 0;
    std::vector<Moved> moved;
    // Keeps the first copy off the file's last line, which may lack a line end. After a file of
    // 1000 bytes the first copy is at 1001.
    add_text("\n");
    add_copies(encrypted_objects(encrypt, filters, encrypt_number), encrypt, filters, *key, moved);
    // at_ is read before the section is added, so it is the offset of its "xref", which startxref
    // has to give.
    add_text(section_of(moved, at_, trailer, reader_.places().end(), reader_.places().start()));
    flush_text();
    decrypted.pieces_ = std::move(pieces_);
    decrypted.size_ = at_;
    decrypted.how_ = how_of(encrypt, filters, *key);
  }

 private:
  struct Covered {
    int number;
    int generation;
    bool is_file;  // an embedded file's stream
  };

  Value encryption_dictionary(const Value& named) {
    Value encrypt = named;
    if (is_reference(named) && !reader_.value(static_cast<int>(named.integer), named.generation, encrypt)) {
      throw NotVouched("an encryption dictionary that cannot be read");
    }
    if (encrypt.type != Value::Type::Dictionary) {
      throw NotVouched("an /Encrypt that is no encryption dictionary");
    }
    return encrypt;
  }

  void add_text(const std::string& text) {
    text_ += text;
    at_ += text.size();
    // Not lowered when text is flushed: the bound is on all the text added, the section included,
    // but not on stream data.
    heads_ += text.size();
    if (heads_ > kMaxHeads) {
      throw NotVouched("an encrypted file whose objects take more room than is kept for them");
    }
  }

  void flush_text() {
    if (!text_.empty()) {
      // The offset is right only while text_ is the last thing counted in at_, so this has to run
      // before stream data is added. It is worked out before the move, as braces evaluate left to
      // right.
      pieces_.push_back({at_ - text_.size(), std::move(text_), std::nullopt});
      text_.clear();
    }
  }

  // The objects decrypted with `key`, one after another; `moved` gets
  // where each is.
  void add_copies(const std::vector<Covered>& objects, const Value& encrypt, const Filters& filters,
                  const std::string& key, std::vector<Moved>& moved) {
    for (const auto& [number, generation, is_file] : objects) {
      Decryption how{key, is_file ? filters.files : filters.streams, filters.strings};
      for (auto* filter : {&how.streams, &how.strings}) {
        if (leaves_as_stored(*filter)) {
          *filter = Value();
        }
      }
      moved.push_back({number, generation, at_});
      auto parts = decrypted_parts(reader_, number, generation, how, encrypt);
      add_text(parts.head);
      if (parts.data) {
        // Stream data becomes a piece of its own, read from its source when read_at reaches it.
        // at_ is raised by hand below, as add_text does not see this data.
        flush_text();
        const auto size = parts.data->size();
        pieces_.push_back({at_, {}, std::move(parts.data)});
        at_ += size;
      }
      add_text(parts.end);
    }
  }

  // Every object stored in the file that its encryption covers, in the
  // order of their numbers.
  std::vector<Covered> encrypted_objects(const Value& encrypt, const Filters& filters, int encrypt_number) {
    const bool metadata_encrypted = encrypts_metadata(encrypt);
    const bool strings_stored = leaves_as_stored(filters.strings);
    const bool streams_stored = leaves_as_stored(filters.streams);
    std::vector<Covered> objects;
    std::set<std::pair<int, int>> files;
    for (int number = 1; number < reader_.places().end(); ++number) {
      const auto place = reader_.places().entry(number);
      Value value;
      bool stream = false;
      // The encryption dictionary is itself not encrypted, and an object in an object stream is
      // covered by the encryption of that stream. An object that cannot be read is passed over
      // here.
      if (number == encrypt_number || place.kind != ObjectPlace::Kind::InFile ||
          !reader_.value(number, place.generation, value, stream)) {
        continue;
      }
      collect_embedded_files(value, files);
      const auto& type = value.get("/Type");
      // Cross-reference streams are stored unencrypted, and metadata streams too where the
      // dictionary says so.
      if (type.is_name("/XRef") || (!metadata_encrypted && stream && type.is_name("/Metadata"))) {
        continue;
      }
      const bool is_file = stream && type.is_name("/EmbeddedFile");
      // With encrypted strings each object that comes this far is listed, whether or not it has
      // any. Otherwise only a stream is, if streams are encrypted, it names its own crypt filter
      // or it is an embedded file.
      if (!strings_stored || (stream && (!streams_stored || names_crypt_filter(value))) || is_file) {
        objects.push_back({number, place.generation, is_file});
      }
    }
    // Embedded files that a file specification names, found on the way
    // (the objects are in the order of their numbers).
    std::vector<Covered> named_files;
    for (const auto& [number, generation] : files) {
      const auto at =
          std::lower_bound(objects.begin(), objects.end(), number,
                           [](const Covered& object, int wanted) { return object.number < wanted; });
      if (at != objects.end() && at->number == number) {
        at->is_file = true;
      } else if (const auto place = reader_.places().entry(number);
                 place.kind == ObjectPlace::Kind::InFile && place.generation == generation) {
        // Kept apart, since adding to `objects` here would break the order the binary search
        // needs.
        named_files.push_back({number, generation, true});
      }
    }
    objects.insert(objects.end(), named_files.begin(), named_files.end());
    // section_of needs the numbers in order to form its runs.
    std::sort(objects.begin(), objects.end(),
              [](const Covered& a, const Covered& b) { return a.number < b.number; });
    return objects;
  }

  ByteSource& file_;
  Reader reader_;
  std::uint64_t at_;  // where the next byte after the file goes
  std::string text_;  // held, not yet a piece
  std::uint64_t heads_ = 0;
  // In order of offset with no gap between them, which read_at's search relies on.
  std::vector<DecryptedFile::Piece> pieces_;
};

DecryptedFile::DecryptedFile(ByteSource& file) : file_(file) { Decrypting(file).run(*this); }

// A read may cross from the file into the pieces: with a file of 1000 bytes, 20 bytes at 990 are
// 10 from each. A short read from the file is returned as it is.
std::size_t DecryptedFile::read_at(std::uint64_t offset, char* data, std::size_t size) {
  const auto own_size = file_.file_size();
  std::size_t done = 0;
  if (offset < own_size) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, own_size - offset));
    done = file_.read_at(offset, data, wanted);
    if (done < wanted) {
      return done;
    }
  }
  // The pieces from the one that holds the first byte asked for.
  auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), offset + done,
                                [](std::uint64_t at, const Piece& p) { return at < p.begin; });
  // The search gives the first piece beginning after the byte, so the one holding it is before:
  // with pieces at 1000, 1500 and 1600, byte 1550 finds 1600 and steps back to 1500.
  if (piece != pieces_.begin()) {
    --piece;
  }
  for (; done < size && piece != pieces_.end(); ++piece) {
    const auto at = offset + done;
    // Passes over an empty piece, such as a stream with no data, and an offset past the end, for
    // which 0 is returned.
    if (at < piece->begin || at >= piece->begin + piece->size()) {
      continue;
    }
    const auto within = at - piece->begin;
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - done, piece->size() - within));
    const auto count = piece->data ? piece->data->read_at(within, data + done, wanted)
                                   : piece->text.copy(data + done, wanted, static_cast<std::size_t>(within));
    done += count;
    if (count < wanted) {
      break;
    }
  }
  return done;
}

}  // namespace folder_merge::pdf
