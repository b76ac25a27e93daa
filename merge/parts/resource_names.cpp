/*
 * Merges resource dictionaries kind by kind, holding each entry's merged text beside a digest of
 * its content, so that a later entry under a used name is either shared or given a new name. The
 * renames that come out of a merge have to reach whatever uses the old names: one function applies
 * them to a resource dictionary, another rewrites the name operands of content operators through a
 * callback. Names reserved for undefined resources count as taken too, so the order of calls
 * decides which entry keeps a name.
 */
#include "parts/resource_names.hpp"

#include "parts/content_digest.hpp"
#include "parts/unique_name.hpp"
#include "pdf/syntax/tokens.hpp"

#include <map>
#include <set>
#include <vector>

namespace folder_merge {
namespace {

using pdf::Value;

// A resource name with a number: "F1_2".
auto numbered(const std::string& name) {
  // The lambda holds `name` by reference, so the string must outlive it; the callers below use it
  // up within a single call.
  return [&name](int number) { return name + "_" + std::to_string(number); };
}

}  // namespace

ResourceRenames ResourceDictionary::merge(const Value& resources, const pdf::DocumentValues& values,
                                          const pdf::DocumentBridge& bridge) {
  ResourceRenames renames;
  for (const auto& [kind, stored_entries] : resources.entries) {
    const auto entries = values.resolved(stored_entries);
    if (entries.type == Value::Type::Null) {
      continue;
    }
    if (entries.type != Value::Type::Dictionary) {
      if (!kinds_.count(kind)) {
        // Only the first such value is kept, and only while nothing is known of the kind.
        kinds_[kind].other = bridge.text(stored_entries);
      }
      continue;
    }
    auto& merged = kinds_[kind];
    // A dictionary wins over a plain value kept earlier, so `other` and `entries` are never both
    // in use.
    merged.other.reset();
    // Gathered before any entry is taken, so that a rename cannot use up a name this dictionary
    // brings in further on: with /F1 and /F1_2 both incoming, /F1 does not become /F1_2.
    std::set<std::string> own_names;
    for (const auto& [name, entry] : entries.entries) {
      if (entry.type != Value::Type::Null) {
        own_names.insert(name);
      }
    }
    for (const auto& [name, entry] : entries.entries) {
      if (entry.type == Value::Type::Null) {
        continue;
      }
      auto digest = content_digest(entry, values);
      if (!taken(kind, name)) {
        merged.entries[name] = bridge.text(entry);
        digests_[kind + name] = std::move(digest);
        continue;
      }
      const auto& existing = digests_[kind + name];
      // Without a digest equality is unknown, so the entry is renamed. A name that is only
      // reserved has no digest here either, and a definition therefore never lands on it.
      if (digest && existing == digest) {
        continue;
      }
      const auto free = free_name(
          next_suffix_.try_emplace(kind + name, 1).first->second, numbered(name),
          [&, &kind = kind](const std::string& candidate) {
            return taken(kind, candidate) || own_names.count(candidate);
          });
      merged.entries[free] = bridge.text(entry);
      digests_[kind + free] = std::move(digest);
      renames[kind][name] = free;
    }
  }
  return renames;
}

std::string ResourceDictionary::text() const {
  std::map<std::string, std::string> kinds;
  for (const auto& [kind, merged] : kinds_) {
    kinds[kind] = merged.other ? *merged.other : pdf::dictionary_text(merged.entries);
  }
  return pdf::dictionary_text(kinds);
}

// Counting reserved names keeps entries merged later off names that must stay undefined.
bool ResourceDictionary::taken(const std::string& kind, const std::string& name) const {
  const auto missing = missing_.find(kind);
  const auto merged = kinds_.find(kind);
  return (missing != missing_.end() && missing->second.count(name)) ||
         (merged != kinds_.end() && merged->second.entries.count(name));
}

std::string ResourceDictionary::name_for_missing(const std::string& kind, const std::string& name) {
  auto& missing = missing_[kind];
  // Documents lacking the same resource can share one undefined name.
  if (missing.count(name)) {
    return name;
  }
  auto is_taken = [&](const std::string& candidate) { return taken(kind, candidate); };
  auto& next = next_suffix_.try_emplace(kind + name, 1).first->second;
  const auto free = is_taken(name) ? free_name(next, numbered(name), is_taken) : name;
  missing.insert(free);
  return free;
}

Value renamed_resources(const Value& resources, const ResourceRenames& renames, const pdf::DocumentValues& values) {
  Value copy;
  copy.type = Value::Type::Dictionary;
  for (const auto& [kind, stored_entries] : resources.entries) {
    const auto kind_renames = renames.find(kind);
    // A kind without renames gets an empty value here, and is copied below as stored, still a
    // reference if it was one.
    const auto entries = kind_renames == renames.end() ? Value{} : values.resolved(stored_entries);
    if (entries.type != Value::Type::Dictionary) {
      copy.entries.emplace_back(kind, stored_entries);
      continue;
    }
    Value renamed;
    renamed.type = Value::Type::Dictionary;
    for (const auto& [name, entry] : entries.entries) {
      const auto to = kind_renames->second.find(name);
      renamed.entries.emplace_back(to == kind_renames->second.end() ? name : to->second, entry);
    }
    // The renamed entries are written in place of any reference, which leaves the dictionary
    // object it led to unchanged.
    copy.entries.emplace_back(kind, std::move(renamed));
  }
  return copy;
}

namespace {

// The kind of resource that the name operands of a content operator stand for.
const char* resource_kind(std::string_view op) {
  static const std::map<std::string_view, const char*> kinds = {
      {"Tf", "/Font"},       {"gs", "/ExtGState"}, {"cs", "/ColorSpace"}, {"CS", "/ColorSpace"},
      {"scn", "/Pattern"},   {"SCN", "/Pattern"},  {"sh", "/Shading"},    {"Do", "/XObject"},
      {"BDC", "/Properties"}, {"DP", "/Properties"}};
  const auto found = kinds.find(op);
  return found == kinds.end() ? nullptr : found->second;
}

// These three are operands; taken for operators, they would clear the pending names too early.
bool is_operator(std::string_view keyword) { return keyword != "true" && keyword != "false" && keyword != "null"; }

}  // namespace

// Names wait in `pending_names` until the operator after them tells their kind. In "/F1 12 Tf",
// /F1 waits with index 0; Tf makes it a /Font, and if `rename` gives /F1_2, the result is "/F1_2
// 12 Tf".
std::string renamed_in_content(const std::string& content, const ResourceRename& rename) {
  pdf::Scanner scanner(content, true);
  std::vector<std::string> out;
  std::vector<std::pair<std::size_t, std::string>> pending_names;  // operands of the operator to come: where, which
  bool changed = false;
  for (;;) {
    const auto token = scanner.next();
    const auto text = scanner.text(token);
    if (token.kind == pdf::TokenKind::End) {
      break;
    }
    // An inline image's data is no syntax: such text is left as it is.
    if (token.kind == pdf::TokenKind::Bad || token.kind == pdf::TokenKind::NeedMore || text == "ID") {
      // Renames already made in `out` are dropped as well, so the text is never changed in part.
      return content;
    }
    if (token.kind == pdf::TokenKind::Keyword && is_operator(text)) {
      const char* kind = resource_kind(text);
      for (const auto& [index, name] : pending_names) {
        const auto to = kind == nullptr ? name : rename(kind, name);
        if (to != name) {
          out[index] = pdf::text_of(pdf::name_value(to));
          changed = true;
        }
      }
      pending_names.clear();
    } else if (token.kind == pdf::TokenKind::Name) {
      Value name;
      if (pdf::parse_value(text, name) != pdf::Scan::Ok) {
        return content;
      }
      // The token itself is added to `out` below, so the present size is the index it will have.
      pending_names.emplace_back(out.size(), name.text);
    }
    out.emplace_back(text);
  }
  // Unchanged text keeps its own spacing; changed text is joined anew with single spaces, which
  // keep neighbouring tokens apart.
  if (!changed) {
    return content;
  }
  std::string text;
  for (const auto& part : out) {
    text += text.empty() ? part : " " + part;
  }
  return text;
}

}  // namespace folder_merge
