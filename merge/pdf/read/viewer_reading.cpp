#include "pdf/read/viewer_reading.hpp"

#include "pdf/syntax/tokens.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace folder_merge::pdf {
namespace {

class ViewersReading {
 public:
  explicit ViewersReading(std::string_view bytes) : scanner_(bytes.substr(0, kMaxViewersReading), true) {}

  // The tokens from here to `endobj`, to the end, or to where the
  // dictionary or array the value begins with is closed: the value's;
  // false at "stream".
  bool take_tokens() {
    std::vector<TokenKind> open;  // the brackets open, to tell a closing one that closes nothing
    for (;;) {
      const auto before = scanner_.position();
      const auto token = scanner_.next();
      if (token.kind == TokenKind::End || token.kind == TokenKind::NeedMore) {
        return true;
      }
      if (token.kind == TokenKind::Keyword) {
        const auto word = scanner_.text(token);
        if (word == "endobj") {
          return true;
        }
        if (word == "obj") {
          // The next object's header: this one ends before it.
          for (int i = 0; i < 2 && !tokens_.empty() && tokens_.back().kind == TokenKind::Integer; ++i) {
            tokens_.pop_back();
          }
          return true;
        }
        if (word == "stream") {
          return false;
        }
      }
      if (token.kind == TokenKind::Bad) {
        // Passed over, a byte on at least: the scanner stops at one.
        scanner_.set_position(std::max(token.end, before + 1));
        continue;
      }
      tokens_.push_back(token);
      if (token.kind == TokenKind::DictOpen || token.kind == TokenKind::ArrayOpen) {
        open.push_back(token.kind);
      } else if (!open.empty() && ((token.kind == TokenKind::DictClose && open.back() == TokenKind::DictOpen) ||
                                   (token.kind == TokenKind::ArrayClose && open.back() == TokenKind::ArrayOpen))) {
        open.pop_back();
        if (open.empty()) {
          return true;
        }
      }
    }
  }

  // "N G obj" numbered so.
  bool take_header(int number, int generation) {
    const auto first = scanner_.next();
    const auto second = scanner_.next();
    const auto keyword = scanner_.next();
    return first.kind == TokenKind::Integer && second.kind == TokenKind::Integer &&
           integer_in(scanner_.text(first)) == number && integer_in(scanner_.text(second)) == generation &&
           keyword.kind == TokenKind::Keyword && scanner_.text(keyword) == "obj";
  }

  // The tokens kept, as text that PDF syntax allows.
  std::string text() {
    std::string out;
    std::vector<Context> open;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      const auto& token = tokens_[i];
      const bool in_dictionary = !open.empty() && open.back().dictionary;
      const bool at_key = in_dictionary && open.back().at_key;
      if (at_key && token.kind != TokenKind::Name && token.kind != TokenKind::DictClose) {
        continue;  // no key: passed over
      }
      if (token.kind == TokenKind::DictClose || token.kind == TokenKind::ArrayClose) {
        const bool closes = !open.empty() && open.back().dictionary == (token.kind == TokenKind::DictClose);
        if (!closes) {
          continue;  // closes nothing open
        }
        if (in_dictionary && !at_key) {
          out += " null";  // a key without its value
        }
        close(open, out);
        continue;
      }
      if (token.kind == TokenKind::Keyword && !known_keyword(scanner_.text(token))) {
        if (in_dictionary) {
          out += " null";  // the key has no value
          open.back().at_key = true;
        }
        continue;
      }
      if (token.kind == TokenKind::Keyword && scanner_.text(token) == "R") {
        continue;  // but after two integers, which take it with them
      }
      out += ' ';
      out += scanner_.text(token);
      if (is_reference_at(i)) {
        out += ' ';
        out += scanner_.text(tokens_[i + 1]);
        out += " R";
        i += 2;
      }
      if (token.kind == TokenKind::DictOpen || token.kind == TokenKind::ArrayOpen) {
        if (open.size() >= static_cast<std::size_t>(kMaxNesting)) {
          return {};
        }
        open.push_back({token.kind == TokenKind::DictOpen, true});
      } else if (at_key) {
        open.back().at_key = false;
      } else {
        value_done(open);
      }
      if (open.empty()) {
        return out;  // the value is whole: what follows is no part of it
      }
    }
    while (!open.empty()) {
      if (open.back().dictionary && !open.back().at_key) {
        out += " null";
      }
      close(open, out);
    }
    return out;
  }

 private:
  struct Context {
    bool dictionary;
    bool at_key;  // in a dictionary: a key comes next
  };

  static bool known_keyword(std::string_view word) {
    return word == "true" || word == "false" || word == "null" || word == "R";
  }

  bool is_reference_at(std::size_t i) const {
    return i + 2 < tokens_.size() && tokens_[i].kind == TokenKind::Integer &&
           tokens_[i + 1].kind == TokenKind::Integer && tokens_[i + 2].kind == TokenKind::Keyword &&
           scanner_.text(tokens_[i + 2]) == "R";
  }

  // A value in a dictionary is done: a key comes next.
  static void value_done(std::vector<Context>& open) {
    if (!open.empty() && open.back().dictionary) {
      open.back().at_key = true;
    }
  }

  static void close(std::vector<Context>& open, std::string& out) {
    out += open.back().dictionary ? " >>" : " ]";
    open.pop_back();
    value_done(open);
  }

  Scanner scanner_;
  std::vector<Token> tokens_;
};

bool parsed(ViewersReading& reading, Value& value) {
  if (!reading.take_tokens()) {
    return false;
  }
  const auto text = reading.text();
  return !text.empty() && parse_value(text, value) == Scan::Ok;
}

}  // namespace

bool read_as_viewers_do(std::string_view bytes, int number, int generation, Value& value) {
  ViewersReading reading(bytes);
  return reading.take_header(number, generation) && parsed(reading, value);
}

bool read_value_as_viewers_do(std::string_view bytes, Value& value) {
  ViewersReading reading(bytes);
  return parsed(reading, value);
}

}  // namespace folder_merge::pdf
