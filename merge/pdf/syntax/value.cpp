/*
 * Turns values into PDF text, looks up and changes the entries of dictionaries, and converts
 * strings between their stored form and their bytes. A string value holds its text as written,
 * brackets and escapes included, so writing it is a plain copy and only string_bytes decodes it. A
 * name is the other way round: held unescaped with its slash, and escaped whenever it is written.
 * Dictionary entries stay in order and may repeat a key, in which case lookups take the last and a
 * change leaves just one.
 */
#include "pdf/syntax/value.hpp"

#include "pdf/syntax/tokens.hpp"

#include <algorithm>

namespace folder_merge::pdf {
namespace {

// Keys are short, and most of a dictionary's are as long as each other
// ("/P", "/S", "/K"): compared from their ends, where they differ, without
// a call to compare bytes.
bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (auto i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

// The first character is taken to be the slash and is skipped unread. "#" is escaped too, or a
// reader would take it for the start of an escape: "/A B" is written "/A#20B".
void write_name(const std::string& name, std::string& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += '/';
  for (std::size_t i = 1; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '#' || c < 0x21 || c > 0x7e || !is_regular(name[i])) {
      out += '#';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    } else {
      out += name[i];
    }
  }
}

void write_value(const Value& value, int depth, std::string& out) {
  using Type = Value::Type;
  // The outermost value is at depth 0, so depth 500 is still written and anything deeper becomes
  // null, which also bounds the recursion.
  if (depth > kMaxNesting) {
    out += "null";
    return;
  }
  switch (value.type) {
    case Type::Null:
      out += "null";
      break;
    case Type::Boolean:
      out += value.integer ? "true" : "false";
      break;
    case Type::Integer:
      out += std::to_string(value.integer);
      break;
    case Type::Real:
    case Type::String:
      out += value.text;
      break;
    case Type::Name:
      write_name(value.text, out);
      break;
    case Type::Reference:
      out += std::to_string(value.integer) + ' ' + std::to_string(value.generation) + " R";
      break;
    case Type::Array:
      out += '[';
      for (const auto& item : value.items) {
        write_value(item, depth + 1, out);
        // The space keeps neighbours apart: 1 and 2 would otherwise run together as 12. It follows
        // the last item too, as in "[1 2 ]".
        out += ' ';
      }
      out += ']';
      break;
    case Type::Dictionary:
      out += "<<";
      for (const auto& [key, item] : value.entries) {
        write_name(key, out);
        out += ' ';
        write_value(item, depth + 1, out);
        out += ' ';
      }
      out += ">>";
      break;
  }
}

}  // namespace

std::string text_of(const Value& value) {
  std::string text;
  write_value(value, 0, text);
  return text;
}

const Value& Value::get(std::string_view key) const {
  // Shared by all lookups that miss, so that a reference can be returned in either case.
  static const Value null;
  // The last of a key given twice is the one readers take.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (same_key(entry->first, key)) {
      return entry->second;
    }
  }
  return null;
}

// As get, but the value may be changed in place, and a miss is a null pointer. Don't keep the
// pointer across a call of set, which can move or erase entries.
Value* Value::find(std::string_view key) {
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (same_key(entry->first, key)) {
      return &entry->second;
    }
  }
  return nullptr;
}

// Setting a null value removes the key. Otherwise the key keeps its first place: /A 1 /B 2 /A 3
// with /A set to 4 becomes /A 4 /B 2.
void Value::set(std::string_view key, Value value) {
  auto same = [&](const std::pair<std::string, Value>& entry) { return same_key(entry.first, key); };
  const auto first = std::find_if(entries.begin(), entries.end(), same);
  if (first == entries.end()) {
    if (value.type != Type::Null) {
      entries.emplace_back(std::string(key), std::move(value));
    }
    return;
  }
  const auto at = first - entries.begin();
  // The later copies go even when the key is being removed, or get would still find one of them.
  entries.erase(std::remove_if(first + 1, entries.end(), same), entries.end());
  if (value.type == Type::Null) {
    entries.erase(entries.begin() + at);
  } else {
    entries[static_cast<std::size_t>(at)].second = std::move(value);
  }
}

namespace {

// Takes the text between the outer parentheses, without them.
std::string literal_bytes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      // An end of line, CR LF or CR alone, is a line feed.
      i += i + 1 < text.size() && text[i + 1] == '\n';
      bytes += '\n';
      continue;
    }
    // Steps onto the escaped character. A backslash that ends the text has none and is dropped.
    if (c != '\\' || ++i == text.size()) {
      if (c != '\\') {
        bytes += c;
      }
      continue;
    }
    c = text[i];
    if (c >= '0' && c <= '7') {
      int code = 0;
      // Takes at most three octal digits, so \0053 is byte 5 and then the character "3". A code
      // past 255 keeps its low eight bits: \777 is 0xFF.
      for (int digits = 0; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits, ++i) {
        code = code * 8 + (text[i] - '0');
      }
      // The loop above stopped one past the last digit, and the outer loop is about to step again.
      --i;
      bytes += static_cast<char>(code & 0xff);
    } else if (c == '\r' || c == '\n') {
      // An escaped end of line continues the string on the next line.
      i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    } else {
      constexpr std::string_view kEscaped = "nrtbf";
      constexpr std::string_view kMeant = "\n\r\t\b\f";
      const auto escape = kEscaped.find(c);
      bytes += escape == std::string_view::npos ? c : kMeant[escape];
    }
  }
  return bytes;
}

std::string hex_bytes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 2 + 1);
  // The first digit of a pair while it waits for the second; -1 when none waits.
  int high = -1;
  for (const char c : text) {
    if (!is_hex(c)) {
      continue;
    }
    if (high < 0) {
      high = hex_digit(c);
    } else {
      bytes += static_cast<char>(high * 16 + hex_digit(c));
      high = -1;
    }
  }
  // An odd last digit counts as followed by 0: 901FA is the bytes 90 1F A0.
  if (high >= 0) {
    bytes += static_cast<char>(high * 16);
  }
  return bytes;
}

}  // namespace

// An empty result may be an empty string or a value that is no string; a caller that cares must
// look at the type.
std::string string_bytes(const Value& string) {
  const std::string_view text = string.text;
  if (string.type != Value::Type::String || text.size() < 2) {
    return {};
  }
  const auto inside = text.substr(1, text.size() - 2);
  return text[0] == '(' ? literal_bytes(inside) : hex_bytes(inside);
}

// Works for any bytes, zero included, since each becomes two digits: the bytes 0 and 255 are held
// as <00ff>.
Value hex_string(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  Value string;
  string.type = Value::Type::String;
  string.text.reserve(bytes.size() * 2 + 2);
  string.text += '<';
  for (const unsigned char c : bytes) {
    string.text += kDigits[c >> 4];
    string.text += kDigits[c & 15];
  }
  string.text += '>';
  return string;
}

namespace {

bool is_printable(unsigned char c) { return c >= 32 && c <= 126; }

// qpdf's rule: hexadecimal for a string with control characters, or with
// more than a fifth of its bytes outside printable ASCII.
bool reads_better_in_hex(const std::string& bytes) {
  std::size_t unusual = 0;
  for (const unsigned char c : bytes) {
    if (c == 0 || !(is_printable(c) || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f')) {
      // Bytes below 24, other than the five with an escape letter, settle it at once; 24 to 31 and
      // those above 126 are only counted.
      if (c < 24) {
        return true;
      }
      ++unusual;
    }
  }
  // With ten bytes, two unusual ones stay literal (10 > 10 fails) and three go to hexadecimal. An
  // empty string stays literal, "()".
  return 5 * unusual > bytes.size();
}

}  // namespace

// The result decodes to the same bytes through string_bytes, whichever form is chosen.
Value string_value(const std::string& bytes) {
  if (reads_better_in_hex(bytes)) {
    return hex_string(bytes);
  }
  Value string;
  string.type = Value::Type::String;
  string.text.reserve(bytes.size() + 2);
  string.text += '(';
  for (const unsigned char c : bytes) {
    switch (c) {
      case '\n': string.text += "\\n"; break;
      // A bare carriage return would be read back as a line feed, so it has to be escaped.
      case '\r': string.text += "\\r"; break;
      case '\t': string.text += "\\t"; break;
      case '\b': string.text += "\\b"; break;
      case '\f': string.text += "\\f"; break;
      case '(': string.text += "\\("; break;
      case ')': string.text += "\\)"; break;
      case '\\': string.text += "\\\\"; break;
      default:
        if (is_printable(c) || c >= 160) {
          string.text += static_cast<char>(c);
        } else {
          static constexpr char kOctal[] = "01234567";
          string.text += '\\';
          // Three digits even for small codes, so that a digit following in the string isn't taken
          // into the escape: byte 128 is \200, byte 24 is \030.
          string.text += kOctal[c >> 6];
          string.text += kOctal[(c >> 3) & 7];
          string.text += kOctal[c & 7];
        }
    }
  }
  string.text += ')';
  return string;
}

// `name` needs its leading slash and no # escapes: write_name drops the first character and would
// turn "#" into "#23".
Value name_value(const std::string& name) {
  Value value;
  value.type = Value::Type::Name;
  value.text = name;
  return value;
}

// The values must be PDF text already, as they are copied unchanged, while the keys are escaped
// here. The map gives the keys in sorted order: /Length with "12" makes "<< /Length 12 >>".
std::string dictionary_text(const std::map<std::string, std::string>& entries) {
  std::string text = "<<";
  for (const auto& [key, value] : entries) {
    text += ' ';
    write_name(key, text);
    text += ' ' + value;
  }
  return text + " >>";
}

}  // namespace folder_merge::pdf
