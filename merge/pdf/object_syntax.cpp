#include "object_syntax.hpp"

#include <charconv>

namespace folder_merge::pdf {
namespace {

// Deeper than any real object; qpdf's parser gives up at a similar depth.
constexpr int kMaxDepth = 256;

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

bool is_regular(char c) { return !is_space(c) && !is_delimiter(c); }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

enum class Kind { End, NeedMore, Bad, Integer, Real, Name, String, Keyword, ArrayOpen, ArrayClose, DictOpen, DictClose };

struct Token {
  Kind kind;
  std::size_t begin = 0;
  std::size_t end = 0;
};

bool all_digits(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

Kind number_kind(std::string_view text) {
  std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  int digits = 0;
  int dots = 0;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.') {
      ++dots;
    } else {
      return Kind::Keyword;
    }
  }
  if (digits == 0 || dots > 1) {
    return Kind::Keyword;
  }
  return dots == 0 ? Kind::Integer : Kind::Real;
}

class Scanner {
 public:
  Scanner(std::string_view bytes, bool whole) : bytes_(bytes), whole_(whole) {}

  std::size_t position() const { return position_; }
  void set_position(std::size_t position) { position_ = position; }
  std::string_view text(const Token& token) const { return bytes_.substr(token.begin, token.end - token.begin); }
  std::string_view bytes() const { return bytes_; }
  // What a token that runs to the end of the bytes may be: cut short.
  Kind at_end() const { return whole_ ? Kind::End : Kind::NeedMore; }

  Token next() {
    if (!skip_space()) {
      return {at_end()};
    }
    const std::size_t begin = position_;
    const char c = bytes_[position_];
    switch (c) {
      case '(':
        return literal_string(begin);
      case '<':
        if (position_ + 1 >= bytes_.size()) {
          return {at_end()};
        }
        if (bytes_[position_ + 1] == '<') {
          position_ += 2;
          return {Kind::DictOpen, begin, position_};
        }
        return hex_string(begin);
      case '>':
        if (position_ + 1 >= bytes_.size()) {
          return {at_end()};
        }
        if (bytes_[position_ + 1] != '>') {
          return {Kind::Bad};
        }
        position_ += 2;
        return {Kind::DictClose, begin, position_};
      case '[':
        ++position_;
        return {Kind::ArrayOpen, begin, position_};
      case ']':
        ++position_;
        return {Kind::ArrayClose, begin, position_};
      case '/':
        ++position_;
        return regular_run(begin, Kind::Name);
      default:
        if (is_delimiter(c)) {
          return {Kind::Bad};  // ")", "{" or "}", which no object holds outside a string
        }
        return regular_run(begin, Kind::Keyword);
    }
  }

 private:
  // Past white space and comments; false at the end of the bytes.
  bool skip_space() {
    while (position_ < bytes_.size()) {
      const char c = bytes_[position_];
      if (c == '%') {
        while (position_ < bytes_.size() && bytes_[position_] != '\n' && bytes_[position_] != '\r') {
          ++position_;
        }
      } else if (is_space(c)) {
        ++position_;
      } else {
        return true;
      }
    }
    return false;
  }

  Token literal_string(std::size_t begin) {
    int depth = 0;
    for (std::size_t i = begin; i < bytes_.size(); ++i) {
      const char c = bytes_[i];
      if (c == '\\') {
        ++i;  // whatever follows is escaped, a parenthesis included
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        position_ = i + 1;
        return {Kind::String, begin, position_};
      }
    }
    return {at_end()};
  }

  Token hex_string(std::size_t begin) {
    for (std::size_t i = begin + 1; i < bytes_.size(); ++i) {
      const char c = bytes_[i];
      if (c == '>') {
        position_ = i + 1;
        return {Kind::String, begin, position_};
      }
      if (!is_hex(c) && !is_space(c)) {
        return {Kind::Bad};
      }
    }
    return {at_end()};
  }

  Token regular_run(std::size_t begin, Kind kind) {
    while (position_ < bytes_.size() && is_regular(bytes_[position_])) {
      ++position_;
    }
    if (position_ == bytes_.size() && !whole_) {
      return {Kind::NeedMore};
    }
    if (kind == Kind::Keyword) {
      kind = number_kind(bytes_.substr(begin, position_ - begin));
    }
    return {kind, begin, position_};
  }

  std::string_view bytes_;
  bool whole_;
  std::size_t position_ = 0;
};

Scan failure(Kind kind) { return kind == Kind::NeedMore ? Scan::NeedMore : Scan::Bad; }

bool parse_int(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

class ValueReader {
 public:
  ValueReader(Scanner& scanner, ScannedObject& object) : scanner_(scanner), object_(object) {}

  // One value, whose first token is `token`; `end` becomes its last byte.
  Scan value(const Token& token, int depth, std::size_t& end) {
    if (depth > kMaxDepth) {
      return Scan::Bad;
    }
    end = token.end;
    switch (token.kind) {
      case Kind::Integer:
        return maybe_reference(token, end);
      case Kind::Real:
      case Kind::Name:
      case Kind::String:
        return Scan::Ok;
      case Kind::Keyword: {
        const auto word = scanner_.text(token);
        return word == "true" || word == "false" || word == "null" ? Scan::Ok : Scan::Bad;
      }
      case Kind::ArrayOpen:
        return array(depth, end);
      case Kind::DictOpen:
        return dictionary(depth, end);
      default:
        return failure(token.kind == Kind::End ? Kind::Bad : token.kind);
    }
  }

 private:
  // "N G R" when the two tokens after the integer `first` make it one.
  Scan maybe_reference(const Token& first, std::size_t& end) {
    const auto after_first = scanner_.position();
    const auto second = scanner_.next();
    if (second.kind == Kind::NeedMore) {
      return Scan::NeedMore;
    }
    if (second.kind == Kind::Integer) {
      const auto third = scanner_.next();
      if (third.kind == Kind::NeedMore) {
        return Scan::NeedMore;
      }
      Reference reference{first.begin, third.end};
      if (third.kind == Kind::Keyword && scanner_.text(third) == "R" && all_digits(scanner_.text(first)) &&
          all_digits(scanner_.text(second)) && parse_int(scanner_.text(first), reference.number) &&
          parse_int(scanner_.text(second), reference.generation)) {
        object_.references.push_back(reference);
        end = third.end;
        return Scan::Ok;
      }
    }
    scanner_.set_position(after_first);
    return Scan::Ok;
  }

  Scan array(int depth, std::size_t& end) {
    for (;;) {
      const auto token = scanner_.next();
      if (token.kind == Kind::ArrayClose) {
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
      if (key.kind == Kind::DictClose) {
        end = key.end;
        return Scan::Ok;
      }
      if (key.kind != Kind::Name) {
        return failure(key.kind == Kind::End ? Kind::Bad : key.kind);
      }
      const auto first = scanner_.next();
      if (first.kind == Kind::DictClose) {
        return Scan::Bad;  // a key without a value
      }
      std::size_t value_end = 0;
      if (const auto scan = value(first, depth + 1, value_end); scan != Scan::Ok) {
        return scan;
      }
      if (depth == 0) {
        object_.keys.push_back({std::string(scanner_.text(key)), key.begin, first.begin, value_end});
      }
    }
  }

  Scanner& scanner_;
  ScannedObject& object_;
};

Scan top_value(Scanner& scanner, ScannedObject& object) {
  object.references.clear();
  object.keys.clear();
  const auto first = scanner.next();
  object.value_begin = first.begin;
  return ValueReader(scanner, object).value(first, 0, object.value_end);
}

bool is_keyword(Scanner& scanner, const Token& token, std::string_view word) {
  return token.kind == Kind::Keyword && scanner.text(token) == word;
}

}  // namespace

Scan scan_indirect_object(std::string_view bytes, int number, int generation, bool whole, ScannedObject& object) {
  Scanner scanner(bytes, whole);
  const auto number_token = scanner.next();
  const auto generation_token = scanner.next();
  const auto obj = scanner.next();
  for (const auto& token : {number_token, generation_token, obj}) {
    if (token.kind == Kind::NeedMore) {
      return Scan::NeedMore;
    }
  }
  int stored_number = 0;
  int stored_generation = 0;
  if (number_token.kind != Kind::Integer || generation_token.kind != Kind::Integer || !is_keyword(scanner, obj, "obj") ||
      !parse_int(scanner.text(number_token), stored_number) ||
      !parse_int(scanner.text(generation_token), stored_generation) || stored_number != number ||
      stored_generation != generation) {
    return Scan::Bad;
  }
  if (const auto scan = top_value(scanner, object); scan != Scan::Ok) {
    return scan;
  }
  const auto end = scanner.next();
  if (end.kind == Kind::NeedMore) {
    return Scan::NeedMore;
  }
  if (is_keyword(scanner, end, "endobj")) {
    object.stream = false;
    return Scan::Ok;
  }
  if (!is_keyword(scanner, end, "stream") || bytes.substr(object.value_begin, 2) != "<<") {
    return Scan::Bad;
  }
  // The keyword's end of line is CR LF or LF; a CR alone leaves the
  // data's first byte in doubt.
  auto rest = bytes.substr(end.end);
  if (rest.size() < 2) {
    return whole ? Scan::Bad : Scan::NeedMore;
  }
  object.stream = true;
  if (rest[0] == '\n') {
    object.data_begin = end.end + 1;
  } else if (rest[0] == '\r' && rest[1] == '\n') {
    object.data_begin = end.end + 2;
  } else {
    return Scan::Bad;
  }
  return Scan::Ok;
}

Scan scan_value(std::string_view bytes, ScannedObject& object) {
  Scanner scanner(bytes, true);
  if (const auto scan = top_value(scanner, object); scan != Scan::Ok) {
    return scan;
  }
  object.stream = false;
  return scanner.next().kind == Kind::End ? Scan::Ok : Scan::Bad;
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
