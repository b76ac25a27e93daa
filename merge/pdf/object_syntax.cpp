#include "object_syntax.hpp"

#include "tokens.hpp"
#include "value.hpp"

#include <optional>

namespace folder_merge::pdf {
namespace {

Scan failure(TokenKind kind) { return kind == TokenKind::NeedMore ? Scan::NeedMore : Scan::Bad; }


class ValueReader {
 public:
  ValueReader(Scanner& scanner, ScannedObject& object) : scanner_(scanner), object_(object) {}

  // One value, whose first token is `token`; `end` becomes its last byte.
  Scan value(const Token& token, int depth, std::size_t& end) {
    if (depth > kMaxNesting) {
      return Scan::Bad;
    }
    end = token.end;
    switch (token.kind) {
      case TokenKind::Integer:
        return maybe_reference(token, end);
      case TokenKind::Real:
      case TokenKind::Name:
      case TokenKind::String:
        return Scan::Ok;
      case TokenKind::Keyword: {
        const auto word = scanner_.text(token);
        return word == "true" || word == "false" || word == "null" ? Scan::Ok : Scan::Bad;
      }
      case TokenKind::ArrayOpen:
        return array(depth, end);
      case TokenKind::DictOpen:
        return dictionary(depth, end);
      default:
        return failure(token.kind == TokenKind::End ? TokenKind::Bad : token.kind);
    }
  }

 private:
  // "N G R" when the two tokens after the integer `first` make it one.
  Scan maybe_reference(const Token& first, std::size_t& end) {
    Reference reference;
    bool found = false;
    const auto scan = read_reference(scanner_, first, reference, found);
    if (found) {
      object_.references.push_back(reference);
      end = reference.end;
    }
    return scan;
  }

  Scan array(int depth, std::size_t& end) {
    for (;;) {
      const auto token = scanner_.next();
      if (token.kind == TokenKind::ArrayClose) {
        end = token.end;
        return Scan::Ok;
      }
      std::size_t item_end = 0;
      if (const auto scan = value(token, depth + 1, item_end); scan != Scan::Ok) {
        return scan;
      }
    }
  }

  Scan dictionary(int depth, std::size_t& end) {
    for (;;) {
      const auto key = scanner_.next();
      if (key.kind == TokenKind::DictClose) {
        end = key.end;
        return Scan::Ok;
      }
      if (key.kind != TokenKind::Name) {
        return failure(key.kind == TokenKind::End ? TokenKind::Bad : key.kind);
      }
      const auto first = scanner_.next();
      if (first.kind == TokenKind::DictClose) {
        return Scan::Bad;  // a key without a value
      }
      std::size_t value_end = 0;
      if (const auto scan = value(first, depth + 1, value_end); scan != Scan::Ok) {
        return scan;
      }
      if (depth == 0) {
        object_.keys.push_back({key.begin, key.end, first.begin, value_end});
      }
    }
  }

  Scanner& scanner_;
  ScannedObject& object_;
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
  if (!value) {
    return ValueReader(scanner, object).value(first, 0, object.value_end);
  }
  const auto scan = parse_scanned_value(scanner, first, *value, object);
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
