// The tokens of PDF syntax, read from a buffer as spans of it: numbers,
// names, strings, keywords and the brackets of arrays and dictionaries.
// Nothing is allocated per token; a token that runs to the end of the bytes
// may be cut short, which the scanner says unless told the bytes are whole.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>

namespace folder_merge::pdf {

// Arrays and dictionaries nested deeper than this within one object are
// refused, or written as null: far deeper than any real object, and where
// qpdf's parser gives up.
inline constexpr int kMaxNesting = 500;

// What each byte is to the syntax, looked up once per byte: the scanner's
// inner loops test every byte of a file's objects.
enum CharacterClass : unsigned char { kSpace = 1, kDelimiter = 2, kHex = 4, kDigit = 8, kInNumber = 16 };

constexpr std::array<unsigned char, 256> character_classes() {
  std::array<unsigned char, 256> classes{};
  for (const unsigned char c : std::string_view(" \n\r\t\f\0", 6)) {
    classes[c] |= kSpace;
  }
  for (const unsigned char c : std::string_view("()<>[]{}/%")) {
    classes[c] |= kDelimiter;
  }
  for (const unsigned char c : std::string_view("0123456789abcdefABCDEF")) {
    classes[c] |= kHex;
  }
  for (const unsigned char c : std::string_view("0123456789")) {
    classes[c] |= kDigit;
  }
  for (const unsigned char c : std::string_view("0123456789.+-")) {
    classes[c] |= kInNumber;
  }
  return classes;
}

inline constexpr std::array<unsigned char, 256> kCharacterClasses = character_classes();

inline bool is_space(char c) { return kCharacterClasses[static_cast<unsigned char>(c)] & kSpace; }

inline bool is_delimiter(char c) { return kCharacterClasses[static_cast<unsigned char>(c)] & kDelimiter; }

inline bool is_regular(char c) { return !(kCharacterClasses[static_cast<unsigned char>(c)] & (kSpace | kDelimiter)); }

inline bool is_hex(char c) { return kCharacterClasses[static_cast<unsigned char>(c)] & kHex; }

// The value of the hexadecimal digit `c` (one that is_hex holds).
inline int hex_digit(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// What a read of an object or a value comes to.
enum class Scan {
  Ok,
  NeedMore,  // the bytes end inside the object: read more of it and scan again
  Bad,
};

enum class TokenKind { End, NeedMore, Bad, Integer, Real, Name, String, Keyword, ArrayOpen, ArrayClose, DictOpen, DictClose };

struct Token {
  TokenKind kind;
  std::size_t begin = 0;
  std::size_t end = 0;
};

inline bool all_digits(std::string_view text) {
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

// Whether all of `text` is a number that `value` can hold; a leading "+"
// is allowed, as PDF allows it.
template <class Number>
bool whole_number(std::string_view text, Number& value) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
  }
  // Most are a few digits, which any number of them this short fits.
  if (!text.empty() && text.size() <= static_cast<std::size_t>(std::numeric_limits<Number>::digits10)) {
    Number digits = 0;
    std::size_t read = 0;
    for (; read < text.size() && text[read] >= '0' && text[read] <= '9'; ++read) {
      digits = static_cast<Number>(digits * 10 + (text[read] - '0'));
    }
    if (read == text.size()) {
      value = digits;
      return true;
    }
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Whether all of `text` is digits, no sign, of a number that `value` can
// hold, which it then gets: how the numbers of a reference and of the
// cross-reference sections are written.
template <class Number>
[[gnu::always_inline]] inline bool digits_number(std::string_view text, Number& value) {
  if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<Number>::digits10)) {
    return all_digits(text) && whole_number(text, value);
  }
  Number digits = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    digits = static_cast<Number>(digits * 10 + (c - '0'));
  }
  value = digits;
  return true;
}

// The integer that all of `text` is ("12", "-3"); none for anything else.
inline std::optional<long long> integer_in(std::string_view text) {
  long long value = 0;
  return whole_number(text, value) ? std::optional<long long>(value) : std::nullopt;
}

inline TokenKind number_kind(std::string_view text) {
  std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  int digits = 0;
  int dots = 0;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.') {
      ++dots;
    } else {
      return TokenKind::Keyword;
    }
  }
  if (digits == 0 || dots > 1) {
    return TokenKind::Keyword;
  }
  return dots == 0 ? TokenKind::Integer : TokenKind::Real;
}

class Scanner {
 public:
  Scanner(std::string_view bytes, bool whole) : bytes_(bytes), whole_(whole) {}

  // Where the last token given ends.
  std::size_t position() const { return ahead_count_ ? given_end_ : position_; }
  void set_position(std::size_t position) {
    position_ = position;
    ahead_count_ = 0;
  }
  // Gives back up to two tokens read ahead of the one that ends at `end`:
  // the next calls return them again, without scanning them twice (an
  // integer is only known to begin no reference once the two tokens after
  // it are read).
  void give_back(std::size_t end, const Token& first, const Token* second = nullptr) {
    given_end_ = end;
    ahead_[0] = first;
    ahead_count_ = 1;
    if (second) {
      ahead_[1] = *second;
      ahead_count_ = 2;
    }
    ahead_next_ = 0;
  }
  std::string_view text(const Token& token) const { return bytes_.substr(token.begin, token.end - token.begin); }
  std::string_view bytes() const { return bytes_; }
  // What a token that runs to the end of the bytes may be: cut short.
  TokenKind at_end() const { return whole_ ? TokenKind::End : TokenKind::NeedMore; }

  // Past white space and comments; false at the end of the bytes.
  //
  // This, next() and regular_run() are inlined into every loop that reads
  // tokens: a call per token took a tenth of the reading of an object.
  [[gnu::always_inline]] bool skip_space() {
    if (ahead_count_) {
      set_position(given_end_);
    }
    const char* bytes = bytes_.data();
    const std::size_t size = bytes_.size();
    std::size_t at = position_;
    while (at < size) {
      if (is_space(bytes[at])) {
        ++at;
      } else if (bytes[at] == '%') {
        while (at < size && bytes[at] != '\n' && bytes[at] != '\r') {
          ++at;
        }
      } else {
        break;
      }
    }
    position_ = at;
    return at < size;
  }

  [[gnu::always_inline]] Token next() {
    if (ahead_count_) {
      const Token token = ahead_[ahead_next_++];
      given_end_ = token.end;
      if (ahead_next_ == ahead_count_) {
        ahead_count_ = 0;
      }
      return token;
    }
    if (!skip_space()) {
      return {at_end()};
    }
    const std::size_t begin = position_;
    const char c = bytes_[position_];
    if (!is_delimiter(c)) {
      return regular_run(begin, TokenKind::Keyword);  // a number or a keyword, most tokens
    }
    switch (c) {
      case '(':
        return literal_string(begin);
      case '<':
        if (position_ + 1 >= bytes_.size()) {
          return {at_end()};
        }
        if (bytes_[position_ + 1] == '<') {
          position_ += 2;
          return {TokenKind::DictOpen, begin, position_};
        }
        return hex_string(begin);
      case '>':
        if (position_ + 1 >= bytes_.size()) {
          return {at_end()};
        }
        if (bytes_[position_ + 1] != '>') {
          return {TokenKind::Bad};
        }
        position_ += 2;
        return {TokenKind::DictClose, begin, position_};
      case '[':
        ++position_;
        return {TokenKind::ArrayOpen, begin, position_};
      case ']':
        ++position_;
        return {TokenKind::ArrayClose, begin, position_};
      case '/':
        ++position_;
        return regular_run(begin, TokenKind::Name);
      default:
        return {TokenKind::Bad};  // ")", "{" or "}", which no object holds outside a string
    }
  }

 private:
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
        return {TokenKind::String, begin, position_};
      }
    }
    return {at_end()};
  }

  Token hex_string(std::size_t begin) {
    for (std::size_t i = begin + 1; i < bytes_.size(); ++i) {
      const char c = bytes_[i];
      if (c == '>') {
        position_ = i + 1;
        return {TokenKind::String, begin, position_};
      }
      if (!is_hex(c) && !is_space(c)) {
        return {TokenKind::Bad};
      }
    }
    return {at_end()};
  }

  // A name's or keyword's characters, up to the next white space or
  // delimiter; a keyword of digits alone is an integer, one of the
  // characters of numbers alone may be a number.
  [[gnu::always_inline]] Token regular_run(std::size_t begin, TokenKind kind) {
    const char* bytes = bytes_.data();
    const std::size_t size = bytes_.size();
    std::size_t at = position_;
    unsigned char all = kDigit | kInNumber;  // the classes every character has
    while (at < size) {
      const unsigned char classes = kCharacterClasses[static_cast<unsigned char>(bytes[at])];
      if (classes & (kSpace | kDelimiter)) {
        break;
      }
      all &= classes;
      ++at;
    }
    position_ = at;
    if (at == size && !whole_) {
      return {TokenKind::NeedMore};
    }
    if (kind == TokenKind::Keyword && (all & kDigit)) {
      kind = TokenKind::Integer;
    } else if (kind == TokenKind::Keyword && (all & kInNumber)) {
      kind = number_kind(bytes_.substr(begin, at - begin));
    }
    return {kind, begin, at};
  }

  std::string_view bytes_;
  bool whole_;
  std::size_t position_ = 0;
  // Tokens given back, `ahead_next_` the next to return again.
  Token ahead_[2] = {{TokenKind::End}, {TokenKind::End}};
  int ahead_count_ = 0;
  int ahead_next_ = 0;
  std::size_t given_end_ = 0;
};

}  // namespace folder_merge::pdf
