#include "stored_streams.hpp"

#include "same_content.hpp"

#include <qpdf/Pl_String.hh>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace folder_merge {
namespace {

// Never written: store_streams_once() takes it out of every stream.
const std::string kStoredLength = "/PdfMergerStoredLength";

// Below this, a stream stays as it is: the filter's name in its dictionary
// costs more than compressing the data saves.
constexpr long long kWorthCompressing = 128;

using Replacements = std::map<QPDFObjGen, QPDFObjectHandle>;

bool encoded(QPDFObjectHandle dictionary) {
  auto filter = dictionary.getKey("/Filter");
  return filter.isName() || (filter.isArray() && filter.getArrayNItems() > 0);
}

// The length of the stored data: the dictionary's own where the copy holds
// its data in memory (it is then exact), else the one noted in the source.
long long stored_length(QPDFObjectHandle dictionary) {
  for (const auto& key : {std::string("/Length"), kStoredLength}) {
    auto length = dictionary.getKey(key);
    if (length.isInteger()) {
      return length.getIntValue();
    }
  }
  return -1;
}

// /Length is left out: the writer writes its own, and a copy whose data is
// on disk has none.
bool same_dictionary(QPDFObjectHandle a, QPDFObjectHandle b) {
  auto a_items = a.getDictAsMap();
  auto b_items = b.getDictAsMap();
  a_items.erase("/Length");
  b_items.erase("/Length");
  if (a_items.size() != b_items.size()) {
    return false;
  }
  for (auto& [key, value] : a_items) {
    auto other = b_items.find(key);
    if (other == b_items.end() || !same_content(value, other->second)) {
      return false;
    }
  }
  return true;
}

// The data of `stream` as stored.
std::string stored_bytes(QPDFObjectHandle stream) {
  std::string bytes;
  Pl_String sink("stream data", nullptr, bytes);
  stream.pipeStreamData(&sink, 0, qpdf_dl_none);
  return bytes;
}

// Streams of one stored length, each put in the place of an earlier equal one
// where there is one. The data of the distinct ones is held while their
// length is looked at, up to a bound: a stream that finds no room can still
// be given an earlier one's place, but none can be given its own.
void find_copies(std::vector<QPDFObjectHandle>& streams, Replacements& replacements) {
  constexpr std::size_t kMaxHeld = 64u << 20;
  std::vector<std::pair<QPDFObjectHandle, std::string>> distinct;
  std::size_t held = 0;
  for (auto& stream : streams) {
    auto data = stored_bytes(stream);
    auto earlier = std::find_if(distinct.begin(), distinct.end(), [&](auto& candidate) {
      return candidate.second == data && same_dictionary(candidate.first.getDict(), stream.getDict());
    });
    if (earlier != distinct.end()) {
      replacements.emplace(stream.getObjGen(), earlier->first);
    } else if (held + data.size() <= kMaxHeld) {
      held += data.size();
      distinct.emplace_back(stream, std::move(data));
    }
  }
}

// Makes the references in `object` and the direct objects within it lead to
// the replacements.
void redirect(QPDFObjectHandle object, const Replacements& replacements) {
  auto replacement_of = [&](QPDFObjectHandle item) -> const QPDFObjectHandle* {
    if (!item.isIndirect()) {
      redirect(item, replacements);
      return nullptr;
    }
    auto found = replacements.find(item.getObjGen());
    return found == replacements.end() ? nullptr : &found->second;
  };
  if (object.isStream()) {
    redirect(object.getDict(), replacements);
  } else if (object.isDictionary()) {
    for (auto& [key, value] : object.getDictAsMap()) {
      if (const auto* replacement = replacement_of(value)) {
        object.replaceKey(key, *replacement);
      }
    }
  } else if (object.isArray()) {
    const int size = object.getArrayNItems();
    for (int i = 0; i < size; ++i) {
      if (const auto* replacement = replacement_of(object.getArrayItem(i))) {
        object.setArrayItem(i, *replacement);
      }
    }
  }
}

}  // namespace

void note_stored_lengths(QPDF& source) {
  for (auto& object : source.getAllObjects()) {
    if (object.isStream()) {
      auto dictionary = object.getDict();
      auto length = dictionary.getKey("/Length");
      if (length.isInteger()) {
        dictionary.replaceKey(kStoredLength, QPDFObjectHandle::newInteger(length.getIntValue()));
      }
    }
  }
}

void store_streams_once(QPDF& output) {
  auto objects = output.getAllObjects();
  // Candidates by length first, so that only streams that share a length
  // are ever read to be compared.
  std::map<long long, std::vector<QPDFObjectHandle>> by_length;
  for (auto& object : objects) {
    if (!object.isStream()) {
      continue;
    }
    auto dictionary = object.getDict();
    const auto length = stored_length(dictionary);
    dictionary.removeKey(kStoredLength);
    if (encoded(dictionary) || (length >= 0 && length < kWorthCompressing)) {
      object.setFilterOnWrite(false);
    }
    if (length > 0) {
      by_length[length].push_back(object);
    }
  }
  Replacements replacements;
  for (auto& [length, streams] : by_length) {
    if (streams.size() > 1) {
      find_copies(streams, replacements);
    }
  }
  if (replacements.empty()) {
    return;
  }
  for (auto& object : objects) {
    if (!replacements.count(object.getObjGen())) {
      redirect(object, replacements);
    }
  }
  redirect(output.getTrailer(), replacements);
}

}  // namespace folder_merge
