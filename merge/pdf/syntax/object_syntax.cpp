#include "pdf/syntax/object_syntax.hpp"

#include "pdf/syntax/tokens.hpp"
#include "pdf/syntax/value.hpp"

#include <optional>
#include <tuple>

namespace folder_merge::pdf {
namespace {

// A token that cannot stand where it was read: the bytes cut short, or bad.
Scan failure(TokenKind kind) { return kind == TokenKind::NeedMore ? Scan::NeedMore : Scan::Bad; }

// "/A#20B" is the name "/A B".
std::string unescaped_name(std::string_view stored) {
  if (stored.find('#') == std::string_view::npos) {
    return std::string(stored);
  }
  std::string name;
  name.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '#' && i + 2 < stored.size() && is_hex(stored[i + 1]) && is_hex(stored[i + 2])) {
      name += static_cast<char>(hex_digit(stored[i + 1]) * 16 + hex_digit(stored[i + 2]));
      i += 2;
    } else {
      name += stored[i];
    }
  }
  return name;
}

// Room made at once for an array's items or a dictionary's entries, which
// most objects do not outgrow: each growth moves all of them.
constexpr std::size_t kFirstItems = 8;

// The sink of a walk that builds no value: what the scan alone walks with.
// It takes an integer as stored, of whatever size (the copy keeps its bytes).
struct NoValue {};

bool take_integer(NoValue&, std::string_view) { return true; }
void take_reference(NoValue&, int) {}
void take_text(NoValue&, Value::Type, std::string_view) {}
void take_boolean(NoValue&, bool) {}
void begin_array(NoValue&) {}
NoValue& add_item(NoValue& array) { return array; }
void begin_dictionary(NoValue&) {}
NoValue& add_entry(NoValue& dictionary, std::string_view) { return dictionary; }

// The sink of a walk that builds the value, as parse_value reads it.
bool take_integer(Value& out, std::string_view text) {
  out.type = Value::Type::Integer;
  // Most are digits alone, read where they are; a sign takes the rest.
  return digits_number(text, out.integer) || whole_number(text, out.integer);  // past a long long: no
}
void take_reference(Value& out, int generation) {
  out.type = Value::Type::Reference;  // its number is the integer read
  out.generation = generation;
}
void take_text(Value& out, Value::Type type, std::string_view text) {
  out.type = type;
  out.text = type == Value::Type::Name ? unescaped_name(text) : std::string(text);
}
void take_boolean(Value& out, bool truth) {
  out.type = Value::Type::Boolean;
  out.integer = truth;
}
void begin_array(Value& out) {
  out.type = Value::Type::Array;
  out.items.reserve(kFirstItems);
}
Value& add_item(Value& array) { return array.items.emplace_back(); }
void begin_dictionary(Value& out) {
  out.type = Value::Type::Dictionary;
  out.entries.reserve(kFirstItems);
}
Value& add_entry(Value& dictionary, std::string_view key) {
  return dictionary.entries
      .emplace_back(std::piecewise_construct, std::forward_as_tuple(unescaped_name(key)), std::forward_as_tuple())
      .second;
}

// The one walk of the grammar of values, token by token, no deeper than
// kMaxNesting: what a scan and a parse both read. `Out` is the sink of
// what it reads: a Value it builds, or NoValue for a scan, which so pays
// for no value (each walk is made for its sink, the sink's calls inlined).
// `scanned`, when given, gets the value's references and its own
// dictionary's keys, each key's value from its first byte to its last.
template <typename Out>
class Walk {
 public:
  Walk(Scanner& scanner, ScannedObject* scanned) : scanner_(scanner), scanned_(scanned) {}

  // One value, whose first token is `token`, into `out`; the scanner is
  // left after its last token.
  Scan value(const Token& token, int depth, Out& out) {
    if (depth > kMaxNesting) {
      return Scan::Bad;
    }
    const auto text = scanner_.text(token);
    switch (token.kind) {
      case TokenKind::Integer:
        return take_integer(out, text) ? maybe_reference(token, out) : Scan::Bad;
      case TokenKind::Real:
        take_text(out, Value::Type::Real, text);
        return Scan::Ok;
      case TokenKind::Name:
        take_text(out, Value::Type::Name, text);
        return Scan::Ok;
      case TokenKind::String:
        take_text(out, Value::Type::String, text);
        return Scan::Ok;
      case TokenKind::Keyword:
        if (text == "true" || text == "false") {
          take_boolean(out, text == "true");
          return Scan::Ok;
        }
        return text == "null" ? Scan::Ok : Scan::Bad;
      case TokenKind::ArrayOpen:
        return array(depth, out);
      case TokenKind::DictOpen:
        return dictionary(depth, out);
      default:
        return failure(token.kind);
    }
  }

 private:
  // "N G R" when the two tokens after the integer `first` (read into
  // `out`) make it one.
  Scan maybe_reference(const Token& first, Out& out) {
    Reference reference;
    bool found = false;
    const auto scan = read_reference(scanner_, first, reference, found);
    if (found) {
      take_reference(out, reference.generation);
      if (scanned_) {
        scanned_->references.push_back(reference);
      }
    }
    return scan;
  }

  Scan array(int depth, Out& out) {
    begin_array(out);
    for (;;) {
      const auto token = scanner_.next();
      if (token.kind == TokenKind::ArrayClose) {
        return Scan::Ok;
      }
      if (const auto scan = value(token, depth + 1, add_item(out)); scan != Scan::Ok) {
        return scan;
      }
    }
  }

  Scan dictionary(int depth, Out& out) {
    begin_dictionary(out);
    for (;;) {
      const auto key = scanner_.next();
      if (key.kind == TokenKind::DictClose) {
        return Scan::Ok;
      }
      if (key.kind != TokenKind::Name) {
        return failure(key.kind);
      }
      const auto first = scanner_.next();
      if (first.kind == TokenKind::DictClose) {
        return Scan::Bad;  // a key without a value
      }
      if (const auto scan = value(first, depth + 1, add_entry(out, scanner_.text(key))); scan != Scan::Ok) {
        return scan;
      }
      if (scanned_ && depth == 0) {
        scanned_->keys.push_back({key.begin, key.end, first.begin, scanner_.position()});
      }
    }
  }

  Scanner& scanner_;
  ScannedObject* scanned_;
};

// Room made at once for an object's keys and references, which most
// objects do not outgrow: each growth moves all of them.
constexpr std::size_t kFirstKeys = 16;

// The object's value scanned, and read into `value` where one is given.
Scan top_value(Scanner& scanner, ScannedObject& object, Value* value) {
  object.references.clear();
  object.keys.clear();
  object.references.reserve(kFirstKeys);
  object.keys.reserve(kFirstKeys);
  const auto first = scanner.next();
  object.value_begin = first.begin;
  NoValue none;
  const auto scan = value ? parse_scanned_value(scanner, first, *value, object)
                          : Walk<NoValue>(scanner, &object).value(first, 0, none);
  object.value_end = scanner.position();
  return scan;
}

bool is_keyword(Scanner& scanner, const Token& token, std::string_view word) {
  return token.kind == TokenKind::Keyword && scanner.text(token) == word;
}

// "N G obj" as nearly every writer writes it, from the scanner's first
// byte: white space, digits, white space, digits, white space, "obj", read
// a byte at a time rather than as three tokens. None where the bytes hold
// anything else (a comment, a sign, a number of ten digits or more, their
// end), which the tokens then read.
std::optional<Scan> plain_object_header(Scanner& scanner, int number, int generation) {
  const auto bytes = scanner.bytes();
  const auto size = bytes.size();
  std::size_t at = scanner.position();
  auto skip_space = [&] {
    while (at < size && is_space(bytes[at])) {
      ++at;
    }
  };
  skip_space();
  long long numbers[2] = {0, 0};
  for (auto& read : numbers) {
    const auto begin = at;
    for (; at < size && at - begin < 9 && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
      read = read * 10 + (bytes[at] - '0');
    }
    if (at == begin || at >= size || !is_space(bytes[at])) {
      return std::nullopt;
    }
    skip_space();
  }
  if (size - at < 4 || bytes.compare(at, 3, "obj") != 0 || is_regular(bytes[at + 3])) {
    return std::nullopt;
  }
  if (numbers[0] != number || numbers[1] != generation) {
    return Scan::Bad;
  }
  scanner.set_position(at + 3);
  return Scan::Ok;
}

}  // namespace

Scan scan_object_header(Scanner& scanner, int number, int generation) {
  if (const auto plain = plain_object_header(scanner, number, generation)) {
    return *plain;
  }
  const auto number_token = scanner.next();
  const auto generation_token = scanner.next();
  const auto obj = scanner.next();
  for (const auto& token : {number_token, generation_token, obj}) {
    if (token.kind == TokenKind::NeedMore) {
      return Scan::NeedMore;
    }
  }
  int stored_number = 0;
  int stored_generation = 0;
  if (number_token.kind != TokenKind::Integer || generation_token.kind != TokenKind::Integer || !is_keyword(scanner, obj, "obj") ||
      !whole_number(scanner.text(number_token), stored_number) ||
      !whole_number(scanner.text(generation_token), stored_generation) || stored_number != number ||
      stored_generation != generation) {
    return Scan::Bad;
  }
  return Scan::Ok;
}

Scan scan_indirect_object(std::string_view bytes, int number, int generation, bool whole, ScannedObject& object,
                          Value* value) {
  Scanner scanner(bytes, whole);
  if (const auto scan = scan_object_header(scanner, number, generation); scan != Scan::Ok) {
    return scan;
  }
  if (const auto scan = top_value(scanner, object, value); scan != Scan::Ok) {
    return scan;
  }
  const auto end = scanner.next();
  if (end.kind == TokenKind::NeedMore) {
    return Scan::NeedMore;
  }
  if (is_keyword(scanner, end, "endobj")) {
    object.stream = false;
    return Scan::Ok;
  }
  if (!is_keyword(scanner, end, "stream") || bytes.substr(object.value_begin, 2) != "<<") {
    return Scan::Bad;
  }
  // The keyword's end of line is CR LF or LF, after spaces or tabs that
  // some writers leave (viewers pass over them); a CR alone leaves the
  // data's first byte in doubt.
  auto line_end = end.end;
  while (line_end < bytes.size() && (bytes[line_end] == ' ' || bytes[line_end] == '\t')) {
    ++line_end;
  }
  auto rest = bytes.substr(line_end);
  if (rest.size() < 2) {
    return whole ? Scan::Bad : Scan::NeedMore;
  }
  object.stream = true;
  if (rest[0] == '\n') {
    object.data_begin = line_end + 1;
  } else if (rest[0] == '\r' && rest[1] == '\n') {
    object.data_begin = line_end + 2;
  } else {
    return Scan::Bad;
  }
  return Scan::Ok;
}

Scan scan_value(std::string_view bytes, ScannedObject& object, Value* value) {
  Scanner scanner(bytes, true);
  if (const auto scan = top_value(scanner, object, value); scan != Scan::Ok) {
    return scan;
  }
  object.stream = false;
  return scanner.next().kind == TokenKind::End ? Scan::Ok : Scan::Bad;
}

Scan parse_scanned_value(Scanner& scanner, const Token& first, Value& value, ScannedObject& scanned) {
  value = Value();
  return Walk<Value>(scanner, &scanned).value(first, 0, value);
}

Scan parse_value(std::string_view bytes, Value& value) {
  std::size_t position = 0;
  if (parse_value_at(bytes, true, position, value) != Scan::Ok) {
    return Scan::Bad;
  }
  Scanner rest(bytes, true);
  rest.set_position(position);
  return rest.next().kind == TokenKind::End ? Scan::Ok : Scan::Bad;
}

Scan parse_value_at(std::string_view bytes, bool whole, std::size_t& position, Value& value) {
  Scanner scanner(bytes, whole);
  scanner.set_position(position);
  value = Value();
  const auto scan = Walk<Value>(scanner, nullptr).value(scanner.next(), 0, value);
  if (scan == Scan::Ok) {
    position = scanner.position();
  }
  return scan;
}

Scan parse_indirect_object(std::string_view bytes, int number, int generation, bool whole, Value& value,
                           bool& stream) {
  Scanner scanner(bytes, whole);
  if (const auto scan = scan_object_header(scanner, number, generation); scan != Scan::Ok) {
    return scan;
  }
  auto position = scanner.position();
  if (const auto scan = parse_value_at(bytes, whole, position, value); scan != Scan::Ok) {
    return scan;
  }
  scanner.set_position(position);
  const auto end = scanner.next();
  const auto word = end.kind == TokenKind::Keyword ? scanner.text(end) : std::string_view();
  if (end.kind == TokenKind::NeedMore) {
    return Scan::NeedMore;
  }
  stream = word == "stream" && value.type == Value::Type::Dictionary;
  return word == "endobj" || stream ? Scan::Ok : Scan::Bad;
}

bool ends_stream(std::string_view bytes) {
  Scanner scanner(bytes, true);
  if (bytes.substr(0, 2) == "\r\n") {
    scanner.set_position(2);
  } else if (!bytes.empty() && (bytes[0] == '\n' || bytes[0] == '\r')) {
    scanner.set_position(1);
  }
  if (bytes.substr(scanner.position(), 9) != "endstream") {
    return false;
  }
  const auto endstream = scanner.next();
  const auto endobj = scanner.next();
  return is_keyword(scanner, endstream, "endstream") && is_keyword(scanner, endobj, "endobj");
}

std::string edited(std::string_view bytes, std::size_t begin, std::size_t end, const std::vector<Edit>& edits) {
  std::string out;
  out.reserve(end - begin + edits.size() * 4);
  std::size_t at = begin;
  for (const auto& edit : edits) {
    out.append(bytes.substr(at, edit.begin - at));
    out += edit.text;
    at = edit.end;
  }
  out.append(bytes.substr(at, end - at));
  return out;
}

}  // namespace folder_merge::pdf
