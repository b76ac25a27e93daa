#include "pdf/read/cross_reference.hpp"

#include "pdf/read/stream_filters.hpp"
#include "pdf/syntax/object_syntax.hpp"
#include "pdf/syntax/tokens.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_set>

namespace folder_merge::pdf {
namespace {

// "startxref" is looked for this far from the end of the file.
constexpr std::size_t kTailBytes = 1024;
// More sections than incremental updates ever leave.
constexpr int kMaxSections = 1024;
// PDF's own limit on object numbers.
constexpr long long kMaxObjectNumber = 8'388'607;
// Object numbers below this are taken in a file of any size.
constexpr std::uint64_t kMinNumbersHeld = 1u << 16;
// A cross-reference stream or its decoded data, at most.
constexpr std::size_t kMaxStreamBytes = 64u << 20;
// Most sections are read whole by the first read.
constexpr std::size_t kFirstWindow = 4096;

// Bytes of the file from `start` on, read more of as a parse needs them.
class Window {
 public:
  Window(ByteSource& file, std::uint64_t start) : file_(file), start_(start) { grow(kFirstWindow); }

  std::string_view bytes() const { return bytes_; }
  bool whole() const { return whole_; }
  std::uint64_t start() const { return start_; }

  // Reads at least `size` bytes (fewer at the end of the file); false when
  // the file has no more, or the window would pass `limit`.
  bool grow(std::size_t size, std::size_t limit = kMaxStreamBytes) {
    if (whole_ || bytes_.size() >= limit) {
      return false;
    }
    size = std::min(std::max(size, bytes_.size() * 2), limit);
    const auto had = bytes_.size();
    bytes_.resize(size);
    bytes_.resize(had + file_.read_at(start_ + had, bytes_.data() + had, size - had));
    whole_ = bytes_.size() < size;
    return bytes_.size() > had;
  }

 private:
  ByteSource& file_;
  std::uint64_t start_;
  std::string bytes_;
  bool whole_ = false;
};

// The offset that the last "startxref" of the file gives.
std::uint64_t start_of_sections(ByteSource& file) {
  const auto size = file.file_size();
  const auto tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(size, kTailBytes));
  std::string tail(tail_size, '\0');
  tail.resize(file.read_at(size - tail_size, tail.data(), tail_size));
  const auto keyword = tail.rfind("startxref");
  if (keyword == std::string::npos) {
    throw NotVouched(kNoStartxref);
  }
  Scanner scanner(tail, true);
  scanner.set_position(keyword + 9);
  const auto token = scanner.next();
  std::uint64_t offset = 0;
  const auto text = scanner.text(token);
  if (token.kind != TokenKind::Integer || !digits_number(text, offset) || offset >= size) {
    throw NotVouched("startxref names no place in the file");
  }
  return offset;
}

// The fields of an entry of a classic table as the format has it: ten
// digits of offset, a space, five of generation, a space, "n" or "f".
constexpr std::size_t kEntryFields = 18;

// An entry that begins `bytes` as the format has it, white space after its
// fields; read field by field. False for any other (which the scanner
// reads, as readers accept it).
bool standard_entry(std::string_view bytes, std::uint64_t& offset, std::uint64_t& generation, char& type) {
  if (bytes.size() <= kEntryFields || bytes[10] != ' ' || bytes[16] != ' ' || (bytes[17] != 'n' && bytes[17] != 'f') ||
      !is_space(bytes[kEntryFields])) {
    return false;
  }
  type = bytes[17];
  return digits_number(bytes.substr(0, 10), offset) && digits_number(bytes.substr(11, 5), generation);
}

class SectionReader {
 public:
  SectionReader(ByteSource& file, std::uint64_t offset, std::function<ObjectPlace&(long long)> place)
      : window_(file, offset), place_(std::move(place)) {}

  // Reads the section, one table or one stream; returns its trailer.
  Value read() {
    Scanner scanner(window_.bytes(), window_.whole());
    const auto first = scanner.next();
    if (first.kind == TokenKind::Keyword && scanner.text(first) == "xref") {
      return table(scanner.position());
    }
    return stream();
  }

 private:
  // A classic table: subsections of "first count" and count entries of
  // "offset generation n|f", then "trailer" and its dictionary. Entries are
  // read by their fields, not by their width: some writers end them with
  // one byte, not two.
  Value table(std::size_t position) {
    for (;;) {
      Scanner scanner(window_.bytes(), window_.whole());
      scanner.set_position(position);
      const auto first = scanner.next();
      if (first.kind == TokenKind::Keyword && scanner.text(first) == "trailer") {
        return trailer(scanner.position());
      }
      const auto count = scanner.next();
      std::uint64_t start = 0;
      std::uint64_t entries = 0;
      if (first.kind == TokenKind::NeedMore || count.kind == TokenKind::NeedMore) {
        more();
        continue;
      }
      if (!digits_number(scanner.text(first), start) || !digits_number(scanner.text(count), entries) ||
          start + entries > static_cast<std::uint64_t>(kMaxObjectNumber) + 1) {
        throw NotVouched("a cross-reference table that does not parse");
      }
      position = subsection(scanner.position(), static_cast<long long>(start), static_cast<long long>(entries));
    }
  }

  // The entries of one subsection from `position`; returns where they end.
  std::size_t subsection(std::size_t position, long long first, long long count) {
    // Each entry takes at least 18 bytes: the window holds them all, or
    // the file is too short for them.
    const auto needed = position + static_cast<std::size_t>(count) * 20 + 64;
    while (window_.bytes().size() < needed && window_.grow(needed, std::numeric_limits<std::size_t>::max())) {
    }
    const auto bytes = window_.bytes();
    for (long long i = 0; i < count; ++i) {
      Scanner scanner(bytes, true);
      scanner.set_position(position);
      std::uint64_t offset = 0;
      std::uint64_t generation = 0;
      char type = 0;
      if (scanner.skip_space() && standard_entry(bytes.substr(scanner.position()), offset, generation, type)) {
        scanner.set_position(scanner.position() + kEntryFields);
      } else {
        entry(scanner, offset, generation, type);
      }
      if (generation > 65535) {
        throw NotVouched("a cross-reference table that does not parse");
      }
      position = scanner.position();
      // A table that starts at 1 with the free head of the list (object 0)
      // is one numbered wrong by one, as readers take it.
      if (i == 0 && first == 1 && type == 'f' && offset == 0 && generation == 65535) {
        first = 0;
      }
      add(first + i, type == 'n' ? ObjectPlace::Kind::InFile : ObjectPlace::Kind::Free, offset,
          static_cast<std::uint16_t>(generation), 0);
    }
    return position;
  }

  // An entry written otherwise than the format has it, read by its tokens.
  static void entry(Scanner& scanner, std::uint64_t& offset, std::uint64_t& generation, char& type) {
    const auto offset_token = scanner.next();
    const auto generation_token = scanner.next();
    const auto type_token = scanner.next();
    const auto type_text = scanner.text(type_token);
    if (!digits_number(scanner.text(offset_token), offset) ||
        !digits_number(scanner.text(generation_token), generation) || type_token.kind != TokenKind::Keyword ||
        (type_text != "n" && type_text != "f")) {
      throw NotVouched("a cross-reference table that does not parse");
    }
    type = type_text[0];
  }

  Value trailer(std::size_t position) {
    for (;;) {
      Value dictionary;
      auto at = position;
      const auto scan = parse_value_at(window_.bytes(), window_.whole(), at, dictionary);
      if (scan == Scan::NeedMore) {
        more();
        continue;
      }
      if (scan != Scan::Ok || dictionary.type != Value::Type::Dictionary) {
        throw NotVouched("a trailer that does not parse");
      }
      return dictionary;
    }
  }

  // A cross-reference stream: "N G obj << /Type /XRef ... >> stream".
  Value stream() {
    ScannedObject scanned;
    for (;;) {
      Scanner scanner(window_.bytes(), window_.whole());
      const auto number = scanner.next();
      const auto generation = scanner.next();
      int number_value = 0;
      int generation_value = 0;
      const auto number_text = scanner.text(number);
      const auto generation_text = scanner.text(generation);
      if (number.kind == TokenKind::NeedMore || generation.kind == TokenKind::NeedMore) {
        more();
        continue;
      }
      if (!digits_number(number_text, number_value) || !digits_number(generation_text, generation_value)) {
        throw NotVouched("no cross-reference section where the file says");
      }
      const auto scan =
          scan_indirect_object(window_.bytes(), number_value, generation_value, window_.whole(), scanned);
      if (scan == Scan::NeedMore) {
        more();
        continue;
      }
      if (scan != Scan::Ok || !scanned.stream) {
        throw NotVouched("no cross-reference section where the file says");
      }
      break;
    }
    Value dictionary;
    const auto bytes = window_.bytes();
    if (parse_value(bytes.substr(scanned.value_begin, scanned.value_end - scanned.value_begin), dictionary) !=
            Scan::Ok ||
        !dictionary.get("/Type").is_name("/XRef")) {
      throw NotVouched("no cross-reference section where the file says");
    }
    const auto data = stream_data(scanned.data_begin, dictionary.get("/Length").as_integer());
    const auto entries = decoded(data, dictionary, kMaxStreamBytes);
    if (!entries) {
      throw NotVouched("a cross-reference stream of a filter the reader does not know");
    }
    stream_entries(*entries, dictionary);
    return dictionary;
  }

  std::string_view stream_data(std::size_t begin, std::optional<long long> length) {
    if (!length || *length < 0 || static_cast<std::uint64_t>(*length) > kMaxStreamBytes) {
      throw NotVouched("a cross-reference stream of no usable /Length");
    }
    const auto end = begin + static_cast<std::size_t>(*length);
    while (window_.bytes().size() < end + 64 && window_.grow(end + 64)) {
    }
    if (window_.bytes().size() < end || !ends_stream(window_.bytes().substr(end, 64))) {
      throw NotVouched("a cross-reference stream whose /Length does not end at endstream");
    }
    return window_.bytes().substr(begin, end - begin);
  }

  void stream_entries(const std::string& data, const Value& dictionary) {
    const auto& widths = dictionary.get("/W");
    std::size_t width[3] = {};
    if (widths.type != Value::Type::Array || widths.items.size() != 3) {
      throw NotVouched("a cross-reference stream of no usable /W");
    }
    for (int i = 0; i < 3; ++i) {
      const auto w = widths.items[i].as_integer();
      if (!w || *w < 0 || *w > 8) {
        throw NotVouched("a cross-reference stream of no usable /W");
      }
      width[i] = static_cast<std::size_t>(*w);
    }
    const auto entry_size = width[0] + width[1] + width[2];
    const auto size = dictionary.get("/Size").as_integer();
    const auto& index = dictionary.get("/Index");
    std::vector<long long> ranges;
    if (index.type == Value::Type::Array) {
      for (const auto& item : index.items) {
        ranges.push_back(item.as_integer().value_or(-1));
      }
    } else if (size) {
      ranges = {0, *size};
    }
    if (entry_size == 0 || ranges.size() % 2 != 0) {
      throw NotVouched("a cross-reference stream of no usable /Index");
    }
    std::size_t at = 0;
    for (std::size_t r = 0; r < ranges.size(); r += 2) {
      if (ranges[r] < 0 || ranges[r + 1] < 0 || ranges[r] + ranges[r + 1] > kMaxObjectNumber + 1) {
        throw NotVouched("a cross-reference stream of no usable /Index");
      }
      for (long long i = 0; i < ranges[r + 1]; ++i, at += entry_size) {
        if (at + entry_size > data.size()) {
          throw NotVouched("a cross-reference stream shorter than its /Index");
        }
        entry(ranges[r] + i, data.data() + at, width);
      }
    }
  }

  void entry(long long number, const char* bytes, const std::size_t (&width)[3]) {
    std::uint64_t field[3] = {1, 0, 0};  // a type of no width is 1
    for (int f = 0; f < 3; ++f) {
      if (width[f] == 0) {
        continue;
      }
      field[f] = 0;
      for (std::size_t i = 0; i < width[f]; ++i) {
        field[f] = (field[f] << 8) | static_cast<unsigned char>(*bytes++);
      }
    }
    switch (field[0]) {
      case 0:
        add(number, ObjectPlace::Kind::Free, 0, 0, 0);
        break;
      case 1:
        add(number, ObjectPlace::Kind::InFile, field[1],
            static_cast<std::uint16_t>(std::min<std::uint64_t>(field[2], 65535)), 0);
        break;
      case 2:
        if (field[1] > static_cast<std::uint64_t>(kMaxObjectNumber) || field[2] > 0xffffffffu) {
          throw NotVouched("a cross-reference stream entry of no usable object stream");
        }
        add(number, ObjectPlace::Kind::InStream, field[1], 0, static_cast<std::uint32_t>(field[2]));
        break;
      default:
        break;  // a type of a later PDF: a reference to null
    }
  }

  // The newest section read first: an object met before keeps its entry.
  void add(long long number, ObjectPlace::Kind kind, std::uint64_t offset, std::uint16_t generation,
           std::uint32_t index) {
    auto& place = place_(number);
    if (place.kind == ObjectPlace::Kind::Missing) {
      place = {kind, generation, index, offset};
    }
  }

  void more() {
    if (!window_.grow(window_.bytes().size() * 2)) {
      throw NotVouched("a cross-reference section cut short");
    }
  }

  Window window_;
  std::function<ObjectPlace&(long long)> place_;
};

}  // namespace

std::optional<std::string> header_version(ByteSource& file) {
  char start[64];
  const std::string_view header(start, file.read_at(0, start, sizeof start));
  constexpr std::string_view kHeader = "%PDF-";
  if (header.substr(0, kHeader.size()) != kHeader) {
    return std::nullopt;
  }
  const auto digits_from = [&header](std::size_t at) {
    const auto end = header.find_first_not_of("0123456789", at);
    return end == std::string_view::npos ? header.size() : end;
  };
  const auto major_end = digits_from(kHeader.size());
  if (major_end == kHeader.size() || major_end >= header.size() || header[major_end] != '.') {
    return std::nullopt;
  }
  const auto minor_end = digits_from(major_end + 1);
  if (minor_end == major_end + 1 || minor_end == header.size()) {
    return std::nullopt;  // no minor digits, or more digits than a version has
  }
  return std::string(header.substr(kHeader.size(), minor_end - kHeader.size()));
}

std::size_t object_numbers_held(std::uint64_t size) {
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(kMaxObjectNumber + 1, std::max<std::uint64_t>(size / 4 + 1024, kMinNumbersHeld)));
}

CrossReference::CrossReference(ByteSource& file, Encrypted encrypted) {
  const auto size = file.file_size();
  max_objects_ = object_numbers_held(size);
  start_ = start_of_sections(file);
  std::vector<std::uint64_t> todo{start_};
  std::unordered_set<std::uint64_t> read;
  auto place_of = [this](long long number) -> ObjectPlace& { return place(number); };
  bool newest = true;
  while (!todo.empty()) {
    const auto offset = todo.back();
    todo.pop_back();
    if (!read.insert(offset).second) {
      continue;  // a /Prev loop
    }
    if (read.size() > kMaxSections) {
      throw NotVouched("more cross-reference sections than a file has");
    }
    auto trailer = SectionReader(file, offset, place_of).read();
    // Pushed last, read first: a hybrid file's stream comes before older sections.
    for (const auto* key : {"/Prev", "/XRefStm"}) {
      const auto next = trailer.get(key).as_integer();
      const bool nowhere = !next || *next < 0 || static_cast<std::uint64_t>(*next) >= size;
      if (trailer.get(key).type != Value::Type::Null && nowhere) {
        throw NotVouched(std::string("a ") + key + " that names no place in the file");
      }
      if (next) {
        todo.push_back(static_cast<std::uint64_t>(*next));
      }
    }
    if (newest) {
      trailer_ = std::move(trailer);
      newest = false;
    }
  }
  places_.shrink_to_fit();  // kept for the document's whole turn
  if (encrypted == Encrypted::Refused && trailer_.get("/Encrypt").type != Value::Type::Null) {
    throw NotVouched(kEncrypted);
  }
  if (trailer_.get("/Root").type != Value::Type::Reference) {
    throw NotVouched("a trailer without a catalog");
  }
}

ObjectPlace& CrossReference::place(long long number) {
  if (number < 0 || static_cast<std::size_t>(number) >= max_objects_) {
    throw NotVouched("an object number past what the file can hold");
  }
  if (static_cast<std::size_t>(number) >= places_.size()) {
    places_.resize(static_cast<std::size_t>(number) + 1);
  }
  return places_[static_cast<std::size_t>(number)];
}

const ObjectPlace* CrossReference::find(int number, int generation) const {
  const auto* found = find(number);
  const bool here = found && (found->kind == ObjectPlace::Kind::InStream ? generation == 0 : found->generation == generation);
  return here ? found : nullptr;
}

const ObjectPlace* CrossReference::find(int number) const {
  if (number <= 0 || static_cast<std::size_t>(number) >= places_.size()) {
    return nullptr;
  }
  const auto& found = places_[static_cast<std::size_t>(number)];
  const bool here = found.kind == ObjectPlace::Kind::InFile || found.kind == ObjectPlace::Kind::InStream;
  return here ? &found : nullptr;
}

}  // namespace folder_merge::pdf
