#include "parts/content_digest.hpp"

#include "pdf/stored_once.hpp"

#include <qpdf/Buffer.hh>

#include <string_view>
#include <vector>

namespace folder_merge {
namespace {

class Digest {
 public:
  bool add(QPDFObjectHandle object, int depth) {
    if (depth > kMaxDepth || ++visited_ > kMaxObjects) {
      return false;
    }
    if (object.isIndirect()) {
      // A loop back to an object being written out further up says which.
      for (std::size_t i = 0; i < path_.size(); ++i) {
        if (path_[i] == object.getObjGen()) {
          out_ += "@" + std::to_string(i) + " ";
          return true;
        }
      }
      path_.push_back(object.getObjGen());
      const bool done = add_value(object, depth);
      path_.pop_back();
      return done;
    }
    return add_value(object, depth);
  }

  std::string take() { return std::move(out_); }

 private:
  static constexpr int kMaxDepth = 32;
  static constexpr int kMaxObjects = 10000;

  bool add_value(QPDFObjectHandle object, int depth) {
    if (object.isArray()) {
      out_ += "[";
      for (auto& item : object.aitems()) {
        if (!add(item, depth + 1)) {
          return false;
        }
      }
      out_ += "]";
      return true;
    }
    if (object.isDictionary()) {
      return add_dictionary(object, depth, false);
    }
    if (object.isStream()) {
      if (!add_dictionary(object.getDict(), depth, true)) {
        return false;
      }
      auto data = object.getRawStreamData();
      pdf::ObjectHash hash;
      hash.add(std::string_view(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
      out_ += "stream " + std::to_string(data->getSize()) + " " + std::to_string(hash.value()) + " ";
      return true;
    }
    out_ += object.unparseBinary() + " ";
    return true;
  }

  bool add_dictionary(QPDFObjectHandle dictionary, int depth, bool of_stream) {
    out_ += "<<";
    for (auto& [key, value] : dictionary.ditems()) {
      if ((of_stream && key == "/Length") || value.isNull()) {
        continue;
      }
      out_ += QPDFObjectHandle::newName(key).unparse() + " ";
      if (!add(value, depth + 1)) {
        return false;
      }
    }
    out_ += ">>";
    return true;
  }

  std::string out_;
  std::vector<QPDFObjGen> path_;
  int visited_ = 0;
};

}  // namespace

std::optional<std::string> content_digest(QPDFObjectHandle object) {
  Digest digest;
  if (!digest.add(object, 0)) {
    return std::nullopt;
  }
  return digest.take();
}

}  // namespace folder_merge
