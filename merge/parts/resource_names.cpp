#include "parts/resource_names.hpp"

#include "parts/content_digest.hpp"
#include "parts/unique_name.hpp"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace folder_merge {
namespace {

// A resource name with a number: "F1_2".
auto numbered(const std::string& name) {
  return [&name](int number) { return name + "_" + std::to_string(number); };
}

}  // namespace

ResourceRenames ResourceDictionary::merge(QPDFObjectHandle resources,
                                          const std::function<QPDFObjectHandle(QPDFObjectHandle)>& import) {
  ResourceRenames renames;
  if (!resources.isDictionary()) {
    return renames;
  }
  for (auto& [kind, entries] : resources.ditems()) {
    if (!entries.isDictionary()) {
      if (!dictionary_.hasKey(kind)) {
        dictionary_.replaceKey(kind, import(entries));  // such as a /ProcSet array
      }
      continue;
    }
    auto merged = dictionary_.getKey(kind);
    if (!merged.isDictionary()) {
      merged = QPDFObjectHandle::newDictionary();
      dictionary_.replaceKey(kind, merged);
    }
    const auto own_names = entries.getKeys();
    for (auto& [name, entry] : entries.ditems()) {
      auto digest = content_digest(entry);
      if (!taken(kind, name)) {
        merged.replaceKey(name, import(entry));
        digests_[kind + name] = std::move(digest);
        continue;
      }
      const auto& existing = digests_[kind + name];
      if (digest && existing == digest) {
        continue;
      }
      const auto free = free_name(
          next_suffix_.try_emplace(kind + name, 1).first->second, numbered(name),
          [&, &kind = kind](const std::string& candidate) {
            return taken(kind, candidate) || own_names.count(candidate);
          });
      merged.replaceKey(free, import(entry));
      digests_[kind + free] = std::move(digest);
      renames[kind][name] = free;
    }
  }
  return renames;
}

bool ResourceDictionary::taken(const std::string& kind, const std::string& name) const {
  const auto missing = missing_.find(kind);
  auto dictionary = dictionary_;  // qpdf's accessors are not const
  auto entries = dictionary.getKey(kind);
  return (missing != missing_.end() && missing->second.count(name)) || (entries.isDictionary() && entries.hasKey(name));
}

std::string ResourceDictionary::name_for_missing(const std::string& kind, const std::string& name) {
  auto& missing = missing_[kind];
  if (missing.count(name)) {
    return name;
  }
  auto is_taken = [&](const std::string& candidate) { return taken(kind, candidate); };
  auto& next = next_suffix_.try_emplace(kind + name, 1).first->second;
  const auto free = is_taken(name) ? free_name(next, numbered(name), is_taken) : name;
  missing.insert(free);
  return free;
}

QPDFObjectHandle renamed_resources(QPDFObjectHandle resources, const ResourceRenames& renames) {
  auto copy = QPDFObjectHandle::newDictionary();
  for (auto& [kind, entries] : resources.ditems()) {
    const auto kind_renames = renames.find(kind);
    if (!entries.isDictionary() || kind_renames == renames.end()) {
      copy.replaceKey(kind, entries);
      continue;
    }
    auto renamed = QPDFObjectHandle::newDictionary();
    for (auto& [name, entry] : entries.ditems()) {
      const auto to = kind_renames->second.find(name);
      renamed.replaceKey(to == kind_renames->second.end() ? name : to->second, entry);
    }
    copy.replaceKey(kind, renamed);
  }
  return copy;
}

namespace {

// The kind of resource that the name operands of a content operator stand for.
const char* resource_kind(const std::string& op) {
  static const std::map<std::string, const char*> kinds = {
      {"Tf", "/Font"},       {"gs", "/ExtGState"}, {"cs", "/ColorSpace"}, {"CS", "/ColorSpace"},
      {"scn", "/Pattern"},   {"SCN", "/Pattern"},  {"sh", "/Shading"},    {"Do", "/XObject"},
      {"BDC", "/Properties"}, {"DP", "/Properties"}};
  const auto found = kinds.find(op);
  return found == kinds.end() ? nullptr : found->second;
}

}  // namespace

std::string renamed_in_content(const std::string& content, const ResourceRename& rename) {
  auto input = std::make_shared<BufferInputSource>("content", content);
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  std::vector<std::string> out;
  std::vector<std::pair<std::size_t, std::string>> pending_names;  // operands of the operator to come: where, which
  bool changed = false;
  for (;;) {
    auto token = tokenizer.readToken(input, "content", true);
    const auto type = token.getType();
    if (type == QPDFTokenizer::tt_eof) {
      break;
    }
    if (type == QPDFTokenizer::tt_bad || type == QPDFTokenizer::tt_inline_image) {
      return content;
    }
    if (type == QPDFTokenizer::tt_word) {
      const char* kind = resource_kind(token.getValue());
      for (const auto& [index, name] : pending_names) {
        const auto to = kind == nullptr ? name : rename(kind, name);
        if (to != name) {
          out[index] = QPDFObjectHandle::newName(to).unparse();
          changed = true;
        }
      }
      pending_names.clear();
    } else if (type == QPDFTokenizer::tt_name) {
      pending_names.emplace_back(out.size(), token.getValue());
    }
    out.push_back(token.getRawValue());
  }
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
