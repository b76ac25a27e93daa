#include "stored_streams.hpp"

#include "same_content.hpp"

#include <qpdf/Pl_String.hh>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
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

// The data of `stream` as stored; `length` is what it is expected to take
// (a damaged document's dictionary may claim anything).
std::string stored_bytes(QPDFObjectHandle stream, long long length) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(std::min(length, 64LL << 20)));
  Pl_String sink("stream data", nullptr, bytes);
  stream.pipeStreamData(&sink, 0, qpdf_dl_none);
  return bytes;
}

// A hash of the data's two ends: streams that merely share a length almost
// always differ there, and hashing all of it would cost as much as reading it.
std::size_t hash_of_ends(const std::string& data) {
  constexpr std::size_t kEnd = 4096;
  if (data.size() <= 2 * kEnd) {
    return std::hash<std::string>{}(data);
  }
  const std::string_view view(data);
  return std::hash<std::string_view>{}(view.substr(0, kEnd)) ^
         (std::hash<std::string_view>{}(view.substr(data.size() - kEnd)) << 1);
}

// Streams of one stored length, each put in the place of an earlier equal one
// where there is one. Only a hash of each distinct one is held, and the data
// of the one last found equal: a folder of streams that merely share lengths
// costs a read of each, and a thousand copies of a large font cost the
// memory of two.
void find_copies(std::vector<QPDFObjectHandle>& streams, long long length, Replacements& replacements) {
  struct Distinct {
    QPDFObjectHandle stream;
    std::size_t hash;
  };
  std::vector<Distinct> distinct;
  QPDFObjGen cached;
  std::string cached_data;
  auto data_of = [&](QPDFObjectHandle stream) -> const std::string& {
    if (cached != stream.getObjGen()) {
      cached_data = stored_bytes(stream, length);
      cached = stream.getObjGen();
    }
    return cached_data;
  };
  for (auto& stream : streams) {
    const auto data = stored_bytes(stream, length);
    const auto hash = hash_of_ends(data);
    auto earlier = std::find_if(distinct.begin(), distinct.end(), [&](Distinct& candidate) {
      return candidate.hash == hash && same_stream_dictionary(candidate.stream, stream) &&
             data_of(candidate.stream) == data;
    });
    if (earlier != distinct.end()) {
      replacements.emplace(stream.getObjGen(), earlier->stream);
    } else {
      distinct.push_back({stream, hash});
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
      find_copies(streams, length, replacements);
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
