/*
 * Copies an object by editing its stored text: edits are collected as byte ranges with their new
 * text, then applied together. The stream data is dealt with first, since the new /Length is taken
 * from its result. Key changes come next and record the ranges they replace, so that renumbering
 * passes over the references in them. The edits are put in order of position before the text is
 * assembled.
 */
#include "pdf/write/stored_edit.hpp"

#include "pdf/syntax/text_string.hpp"
#include "pdf/syntax/tokens.hpp"
#include "pdf/write/merged_file.hpp"

#include <algorithm>
#include <utility>

namespace folder_merge::pdf {
namespace {

using namespace std::string_view_literals;

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;  // of the bytes, begin and end

std::string_view value_of(std::string_view bytes, const KeyValue& key) {
  return bytes.substr(key.value_begin, key.end - key.value_begin);
}

std::string_view type_of(std::string_view bytes, const ScannedObject& scanned) {
  for (const auto& key : scanned.keys) {
    if (key_of(bytes, key) == "/Type"sv) {
      return value_of(bytes, key);
    }
  }
  return {};
}

// Holds views and references into its arguments, which must outlive it. Call edit_keys, then
// renumber, then edited: renumber depends on the ranges that edit_keys replaced.
class StoredEdit {
 public:
  StoredEdit(const StoredBytes& read, const std::vector<KeyChange>* changes, const CopyRules& rules,
             const ValueWriter& values, int depth)
      : bytes_(read.bytes()),
        scanned_(read.scanned),
        changes_(changes),
        rules_(rules),
        values_(values),
        depth_(depth) {}

  // Edits the keys of the object's own dictionary that the copy writes
  // anew; false where the object's own changes cannot be made in its bytes.
  bool edit_keys(const std::string& length);
  // Renumbers the references outside the keys written anew.
  void renumber(const ReferenceNumber& number);
  // The bytes with every edit made; once.
  std::string edited();

 private:
  std::string change_text(const KeyChange& change) const;
  const KeyChange* own_change(std::string_view key) const;
  void rename_destinations();
  void rename_destination(std::size_t begin, std::size_t end);
  // The /D of a GoTo action, among `keys` (of a dictionary at `offset`).
  void rename_action(const std::vector<KeyValue>& keys, std::size_t offset);

  std::string_view bytes_;
  const ScannedObject& scanned_;
  const std::vector<KeyChange>* changes_;
  const CopyRules& rules_;
  const ValueWriter& values_;
  int depth_;
  std::vector<Edit> edits_;
  Spans replaced_;  // key spans written anew, whose references are not followed
};

bool StoredEdit::edit_keys(const std::string& length) {
  // Changes are matched by the key's bytes, but a name may be escaped: /T#79pe is /Type. Such a
  // key would seem absent and be added a second time, so a '#' refuses the edit, before any value
  // is written or reference numbered.
  if (changes_ && (bytes_.substr(scanned_.value_begin, 2) != "<<" ||
                   std::any_of(scanned_.keys.begin(), scanned_.keys.end(),
                               [this](const KeyValue& key) { return key_of(bytes_, key).find('#') != std::string_view::npos; }))) {
    return false;
  }
  for (const auto& key : scanned_.keys) {
    const auto name = key_of(bytes_, key);
    std::optional<std::string> text;
    // The object's own change is looked up first, so it wins over the rules for the same key.
    if (const auto* change = own_change(name)) {
      text = change_text(*change);
    } else if (name == "/Length"sv && scanned_.stream) {
      text = "/Length " + length;
    } else if (is_parent_key(name) && rules_.parent_keys) {
      const auto changed = rules_.parent_key(integer_in(value_of(bytes_, key)));
      // Without a new number the text is empty, which deletes the entry; a text left unset would
      // keep the stored bytes.
      text = changed ? std::string(name) + " " + *changed : "";
    } else if (name == "/OC"sv && rules_.optional_content_ignored && value_of(bytes_, key).substr(0, 2) == "<<") {
      // Only a dictionary written in place is dropped here; an /OC that is a reference stays and
      // is renumbered.
      text = "";
    }
    if (text) {
      edits_.push_back({key.key_begin, key.end, *text});
      replaced_.emplace_back(key.key_begin, key.end);
    }
  }
  // Keys the object does not have yet go before its dictionary's end.
  if (changes_) {
    for (const auto& change : *changes_) {
      const bool present = std::any_of(scanned_.keys.begin(), scanned_.keys.end(),
                                       [&](const KeyValue& key) { return key_of(bytes_, key) == change.key; });
      if (!present && change.value.type != Value::Type::Null) {
        // The two bytes before `value_end` are the closing >>. With <</A 1>> at offset 0, ending
        // at 8, a new /B 2 goes in at 6 and gives <</A 1 /B 2 >>.
        const auto end = scanned_.value_end - 2;
        edits_.push_back({end, end, " " + change_text(change) + " "});
      }
    }
  }
  if (rules_.rename_destination) {
    rename_destinations();
  }
  return true;
}

// A change to null gives no text, which removes a key that is present. References in other values
// go through `values_` here, so they must not be renumbered again.
std::string StoredEdit::change_text(const KeyChange& change) const {
  std::string text;
  if (change.value.type != Value::Type::Null) {
    text = change.key + " ";
    values_.write(change.value, depth_, 1, text);
  }
  return text;
}

const KeyChange* StoredEdit::own_change(std::string_view key) const {
  if (!changes_) {
    return nullptr;
  }
  const auto found =
      std::find_if(changes_->begin(), changes_->end(), [&](const KeyChange& change) { return change.key == key; });
  return found == changes_->end() ? nullptr : &*found;
}

void StoredEdit::rename_destinations() {
  rename_action(scanned_.keys, 0);
  for (const auto& key : scanned_.keys) {
    const auto name = key_of(bytes_, key);
    if (name == "/Dest"sv) {
      rename_destination(key.value_begin, key.end);
    } else if (name == "/A"sv && value_of(bytes_, key).substr(0, 2) == "<<") {
      ScannedObject action;
      // The scan counts from the start of the action, so `key.value_begin` is passed along to
      // bring its offsets back to `bytes_`.
      if (scan_value(value_of(bytes_, key), action) == Scan::Ok) {
        rename_action(action.keys, key.value_begin);
      }
    }
  }
}

void StoredEdit::rename_action(const std::vector<KeyValue>& keys, std::size_t offset) {
  // /D may stand before /S, so the action's kind is settled before any entry is touched.
  const bool go_to = std::any_of(keys.begin(), keys.end(), [&](const KeyValue& key) {
    return key_of(bytes_.substr(offset), key) == "/S"sv &&
           bytes_.substr(offset + key.value_begin, key.end - key.value_begin) == "/GoTo";
  });
  for (const auto& key : keys) {
    if (go_to && key_of(bytes_.substr(offset), key) == "/D"sv) {
      rename_destination(offset + key.value_begin, offset + key.end);
    }
  }
}

void StoredEdit::rename_destination(std::size_t begin, std::size_t end) {
  const auto token = bytes_.substr(begin, end - begin);
  const bool name = !token.empty() && token[0] == '/';
  // A single < opens a hex string, while << opens a dictionary. Arrays and references match
  // neither test and are left alone.
  const bool string = !token.empty() && (token[0] == '(' || (token[0] == '<' && token.substr(0, 2) != "<<"));
  Value value;
  if ((!name && !string) || parse_value(token, value) != Scan::Ok) {
    return;
  }
  const auto old_name = name ? value.text.substr(1) : text_of_string(value);
  if (const auto renamed = renamed_target(name, old_name, rules_.rename_destination)) {
    // The new name is written as a string even where the old one was a name object.
    edits_.push_back({begin, end, string_value(*renamed).text});
    replaced_.emplace_back(begin, end);
  }
}

void StoredEdit::renumber(const ReferenceNumber& number) {
  edits_.reserve(edits_.size() + scanned_.references.size());
  for (const auto& ref : scanned_.references) {
    // What stood in a replaced range is gone or already renumbered. Following it could number an
    // object the copy no longer refers to, and would lay a second edit over the same bytes.
    const bool inside = std::any_of(replaced_.begin(), replaced_.end(),
                                    [&](const auto& span) { return ref.begin >= span.first && ref.end <= span.second; });
    if (!inside) {
      edits_.push_back({ref.begin, ref.end, reference_text(number(ObjectId{ref.number, ref.generation}, depth_ + 1))});
    }
  }
}

std::string StoredEdit::edited() {
  // Most objects have their references renumbered and nothing else, which
  // the scan lists in order.
  const auto before = [](const Edit& a, const Edit& b) { return a.begin < b.begin; };
  // Key edits are listed before reference edits, whatever their positions. The sort is stable
  // because keys added at the dictionary's end share one begin and so keep the order of
  // `changes_`.
  if (!std::is_sorted(edits_.begin(), edits_.end(), before)) {
    std::stable_sort(edits_.begin(), edits_.end(), before);
  }
  return pdf::edited(bytes_, scanned_.value_begin, scanned_.value_end, edits_);
}

}  // namespace

bool edit_stored(const StoredBytes& read, const std::vector<KeyChange>* changes, const CopyRules& rules,
                 const ValueWriter& values, const ReferenceNumber& number, ByteSource& file,
                 StreamDeflater& deflater, int depth, WrittenObject& object) {
  const std::string_view bytes = read.bytes();
  const auto& scanned = read.scanned;
  const auto type = type_of(bytes, scanned);
  if (rules.optional_content_ignored && type == "/OCMD" && !scanned.stream) {
    object.head = kNoMembership;
    return true;
  }
  object.layer = type == "/OCG";
  const bool encoded = std::any_of(scanned.keys.begin(), scanned.keys.end(),
                                   [bytes](const KeyValue& key) {
    const auto name = key_of(bytes, key);
    return name == "/Filter"sv || name == "/DecodeParms"sv;
  });
  // Must run before edit_keys, which writes `object.length` into the dictionary.
  if (!take_stream_data(scanned, read.data_offset, read.data_length, encoded, file, deflater, object)) {
    return false;
  }
  StoredEdit edit(read, changes, rules, values, depth);
  if (!edit.edit_keys(object.length)) {
    return false;
  }
  edit.renumber(number);
  object.head = edit.edited();
  return true;
}

}  // namespace folder_merge::pdf
