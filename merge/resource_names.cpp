/*
 * Folds the resource dictionaries of several documents into one and carries the new names to
 * whatever used the old ones. Each call to merge() returns the renames for the one dictionary it
 * took in, and the two free functions apply such a map to a resource dictionary or to content. A
 * map belongs with the dictionary it was returned for, since the same name may be changed
 * differently in the next.
 */
#include "resource_names.hpp"

#include "same_content.hpp"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace folder_merge {

ResourceRenames ResourceDictionary::merge(QPDFObjectHandle resources) {
  ResourceRenames renames;
  if (!resources.isDictionary()) {
    return renames;
  }
  for (auto& [kind, entries] : resources.ditems()) {
    if (!entries.isDictionary()) {
      // The first value seen for such a kind stays; it has no named entries to merge.
      if (!dictionary_.hasKey(kind)) {
        dictionary_.replaceKey(kind, entries);  // such as a /ProcSet array
      }
      continue;
    }
    auto merged = dictionary_.getKey(kind);
    if (!merged.isDictionary()) {
      merged = QPDFObjectHandle::newDictionary();
      dictionary_.replaceKey(kind, merged);
    }
    // Names still to come from this dictionary must not be taken: with /F1 and /F1_1 incoming and
    // /F1 clashing, /F1 can become /F1_2, which leaves /F1_1 its name.
    const auto own_names = entries.getKeys();
    for (auto& [name, entry] : entries.ditems()) {
      auto there = merged.getKey(name);
      if (there.isNull()) {
        merged.replaceKey(name, entry);
        continue;
      }
      if (same_content(there, entry)) {
        continue;
      }
      // The counter is held by reference, so the next clash of this kind and name goes on after
      // the last suffix given instead of trying from 1 again. The break skips the loop's own
      // increment, hence the one before it.
      for (int& suffix = next_suffix_.try_emplace(kind + name, 1).first->second;; ++suffix) {
        auto candidate = name + "_" + std::to_string(suffix);
        if (!merged.hasKey(candidate) && !own_names.count(candidate)) {
          merged.replaceKey(candidate, entry);
          renames[kind][name] = candidate;
          ++suffix;
          break;
        }
      }
    }
  }
  return renames;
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

std::string renamed_in_content(const std::string& content, const ResourceRenames& renames) {
  if (renames.empty()) {
    return content;
  }
  auto input = std::make_shared<BufferInputSource>("content", content);
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  std::vector<std::string> out;
  std::vector<std::pair<std::size_t, std::string>> pending_names;  // operands of the operator to come: where, which
  bool changed = false;
  for (;;) {
    // With bad tokens allowed, damage arrives as tt_bad instead of an exception, and the whole
    // text is then given back untouched.
    auto token = tokenizer.readToken(input, "content", true);
    const auto type = token.getType();
    if (type == QPDFTokenizer::tt_eof) {
      break;
    }
    if (type == QPDFTokenizer::tt_bad || type == QPDFTokenizer::tt_inline_image) {
      return content;
    }
    // Operands come before their operator, so a name waits until the operator tells its kind. In
    // "/F1 12 Tf" with /F1 renamed to /F1_1, the name waits with index 0, and Tf, standing for
    // /Font, rewrites out[0].
    if (type == QPDFTokenizer::tt_word) {
      const char* kind = resource_kind(token.getValue());
      const auto kind_renames = kind == nullptr ? renames.end() : renames.find(kind);
      if (kind_renames != renames.end()) {
        for (const auto& [index, name] : pending_names) {
          const auto to = kind_renames->second.find(name);
          if (to != kind_renames->second.end()) {
            out[index] = QPDFObjectHandle::newName(to->second).unparse();
            changed = true;
          }
        }
      }
      pending_names.clear();
    } else if (type == QPDFTokenizer::tt_name) {
      pending_names.emplace_back(out.size(), token.getValue());
    }
    out.push_back(token.getRawValue());
  }
  // Rejoining puts single spaces between tokens and drops comments, so text with nothing to rename
  // keeps its own bytes.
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
