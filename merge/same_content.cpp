/*
 * Compares two objects by walking both in step, through arrays, dictionaries and streams, and
 * stops at the first difference. Each question gets a new Comparison, whose record of pairs and
 * count of objects are shared by the whole walk.
 */
#include "same_content.hpp"

#include <qpdf/Buffer.hh>

#include <cstring>
#include <set>
#include <utility>

namespace folder_merge {
namespace {

// Good for one question: a false ends the walk, so a pair already in pairs_ is either still being
// compared or was found equal. Asked again, the same instance could take a pair that had failed
// for equal.
class Comparison {
 public:
  bool equal(QPDFObjectHandle a, QPDFObjectHandle b, int depth) {
    if (a.isIndirect() && b.isIndirect()) {
      if (a.getObjGen() == b.getObjGen()) {
        return true;
      }
      // A pair met again is being compared further up: counting it equal
      // here lets loops compare without looping.
      if (!pairs_.emplace(a.getObjGen(), b.getObjGen()).second) {
        return true;
      }
    }
    if (depth > kMaxDepth || ++visited_ > kMaxObjects || a.getTypeCode() != b.getTypeCode()) {
      return false;
    }
    if (a.isArray()) {
      const int size = a.getArrayNItems();
      if (size != b.getArrayNItems()) {
        return false;
      }
      for (int i = 0; i < size; ++i) {
        if (!equal(a.getArrayItem(i), b.getArrayItem(i), depth + 1)) {
          return false;
        }
      }
      return true;
    }
    if (a.isDictionary()) {
      return equal_dictionaries(a, b, depth, false);
    }
    if (a.isStream()) {
      // The dictionaries go first, as a difference there spares reading the data of both streams.
      return equal_stream_dictionaries(a, b, depth) && equal_data(a, b);
    }
    return a.unparseBinary() == b.unparseBinary();
  }

  bool equal_stream_dictionaries(QPDFObjectHandle a, QPDFObjectHandle b, int depth) {
    return equal_dictionaries(a.getDict(), b.getDict(), depth, true);
  }

 private:
  static constexpr int kMaxDepth = 32;
  static constexpr int kMaxObjects = 10000;

  bool equal_dictionaries(QPDFObjectHandle a, QPDFObjectHandle b, int depth, bool of_stream) {
    auto a_items = a.getDictAsMap();
    auto b_items = b.getDictAsMap();
    if (of_stream) {
      a_items.erase("/Length");
      b_items.erase("/Length");
    }
    // With equal sizes, finding each key of one map in the other proves the key sets the same.
    if (a_items.size() != b_items.size()) {
      return false;
    }
    for (auto& [key, value] : a_items) {
      auto other = b_items.find(key);
      if (other == b_items.end() || !equal(value, other->second, depth + 1)) {
        return false;
      }
    }
    return true;
  }

  static bool equal_data(QPDFObjectHandle a, QPDFObjectHandle b) {
    auto a_data = a.getRawStreamData();
    auto b_data = b.getRawStreamData();
    // memcmp must not be given a null pointer, even for no bytes, so empty data is settled by its
    // size.
    return a_data->getSize() == b_data->getSize() &&
           (a_data->getSize() == 0 || std::memcmp(a_data->getBuffer(), b_data->getBuffer(), a_data->getSize()) == 0);
  }

  std::set<std::pair<QPDFObjGen, QPDFObjGen>> pairs_;
  int visited_ = 0;
};

}  // namespace

bool same_content(QPDFObjectHandle a, QPDFObjectHandle b) { return Comparison().equal(a, b, 0); }

bool same_stream_dictionary(QPDFObjectHandle a, QPDFObjectHandle b) {
  return Comparison().equal_stream_dictionaries(a, b, 0);
}

}  // namespace folder_merge
