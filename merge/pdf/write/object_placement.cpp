/*
 * Writes an object to the merged file, or finds an equal one already there and gives its number
 * instead. A hash of the object picks candidates from the shared store, and a comparison with the
 * bytes read back from the merged file decides. Stream data comes from memory, from the part of
 * the document's file that is held, by system copy, or in pieces of 1 MiB. source_ may be null, so
 * it is used only for data that lies in the file.
 */
#include "pdf/write/object_placement.hpp"

#include "files/file_snapshot.hpp"
#include "uncleared_bytes.hpp"

#include <algorithm>
#include <string>

namespace folder_merge::pdf {
namespace {

// How much of each end of a stream's data goes into its hash.
constexpr std::size_t kHashedEnd = 4096;
constexpr std::size_t kCopyChunk = 1u << 20;
// Stream data from this size on is copied by the system, where it can.
constexpr std::uint64_t kSystemCopy = 256u << 10;

constexpr std::string_view kStreamBegin = "\nstream\n";
constexpr std::string_view kStreamEnd = "\nendstream";

}  // namespace

ObjectPlacement::Placed ObjectPlacement::place(int number, const ObjectBytes& object) {
  // Noted before number is replaced by a reserved one below. An object that came with its own
  // number is neither looked up nor added to the store, so it is written even if an equal one
  // exists.
  const bool shareable = number == 0;
  std::uint64_t hash = 0;
  if (shareable) {
    hash = hash_of(object);
    const int same = stored_.find(hash, [&](int written) { return same_as_written(written, object); });
    if (same != 0) {
      return {same, false};
    }
  }
  if (number == 0) {
    number = file_.reserve();
  }
  file_.begin_object(number);
  file_.write(object.head);
  if (object.stream) {
    file_.write(kStreamBegin);
    write_data(object);
    file_.write(kStreamEnd);
  }
  file_.end_object();
  if (shareable) {
    stored_.add(hash, number);
  }
  return {number, true};
}

std::uint64_t ObjectPlacement::hash_of(const ObjectBytes& object) {
  ObjectHash hasher;
  hasher.add(object.head);
  if (!object.stream) {
    return hasher.value();
  }
  const auto size = object.data_size();
  // The length sets a stream apart from a plain object with the same head, and streams of
  // different lengths from each other.
  hasher.add("\nstream " + std::to_string(size));
  if (!object.data_in_file) {
    hasher.add(object.data);
    return hasher.value();
  }
  char end[kHashedEnd];
  // Only the ends of data in the file are read, which keeps hashing cheap for large streams. For
  // 5000 bytes these are 0 to 4095 and 904 to 4999, overlapping. A difference in the middle goes
  // unseen here and is left to same_as_written().
  const auto count = source_->read_at(object.data_offset, end, std::min<std::uint64_t>(size, kHashedEnd));
  hasher.add(std::string_view(end, count));
  if (size > kHashedEnd) {
    const auto last = source_->read_at(object.data_offset + size - kHashedEnd, end, kHashedEnd);
    hasher.add(std::string_view(end, last));
  }
  return hasher.value();
}

bool ObjectPlacement::same_as_written(int number, const ObjectBytes& object) {
  const auto data_size = object.data_size();
  const auto size = object.head.size() + (object.stream ? kStreamBegin.size() + data_size + kStreamEnd.size() : 0);
  // Comparing sizes first avoids most reading: a head of 20 bytes with 100 of data must have a
  // body of 20 + 8 + 100 + 10 = 138. A body of unknown size equals no size, so it is never shared.
  if (file_.body_size(number) != size) {
    return false;
  }
  const auto begin = file_.body_begin(number);
  const auto most = static_cast<std::size_t>(std::min<std::uint64_t>(data_size, kCopyChunk));
  // Theirs read back into the first half of the room; ours, where the
  // document's file is not held, into the second.
  char* theirs = room(2 * std::max(object.head.size(), most));
  // Both halves come from a single room() call, because a later, larger request would replace the
  // memory and leave theirs dangling.
  char* ours = theirs + std::max(object.head.size(), most);
  file_.read_back(begin, theirs, object.head.size());
  const bool same_head = std::string_view(theirs, object.head.size()) == object.head;
  if (!same_head || !object.stream) {
    return same_head;
  }
  const auto held = object.data_in_file ? source_->held() : std::string_view();
  // Subtracting only after the offset is known to fit avoids a sum that could overflow. With 100
  // bytes held, offset 90 and length 20 fail, as 20 > 10.
  const bool is_held = object.data_in_file && object.data_offset <= held.size() &&
                       object.data_length <= held.size() - object.data_offset;
  const auto data_begin = begin + object.head.size() + kStreamBegin.size();
  for (std::uint64_t at = 0; at < data_size; at += kCopyChunk) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, data_size - at));
    file_.read_back(data_begin + at, theirs, piece);
    std::string_view mine;
    if (!object.data_in_file) {
      mine = object.data.substr(static_cast<std::size_t>(at), piece);
    } else if (is_held) {
      mine = held.substr(static_cast<std::size_t>(object.data_offset + at), piece);
    } else if (source_->read_at(object.data_offset + at, ours, piece) == piece) {
      mine = std::string_view(ours, piece);
    } else {
      // A short read counts as different, so place() goes on to write the object, and write_data()
      // reports the changed file.
      return false;
    }
    if (mine != std::string_view(theirs, piece)) {
      return false;
    }
  }
  return true;
}

char* ObjectPlacement::room(std::size_t size) {
  if (size > room_size_) {
    room_ = uncleared_bytes(size);
    room_size_ = size;
  }
  return room_.get();
}

void ObjectPlacement::write_data(const ObjectBytes& object) {
  if (!object.data_in_file) {
    file_.write(object.data);
    return;
  }
  const auto held = source_->held();
  if (object.data_offset <= held.size() && object.data_length <= held.size() - object.data_offset) {
    file_.write(held.substr(static_cast<std::size_t>(object.data_offset), static_cast<std::size_t>(object.data_length)));
    return;
  }
  if (object.data_length >= kSystemCopy && source_->is_open_file()) {
    const int descriptor = input_.descriptor();
    // When copy() returns false none of the data has been written, so the loop below can start
    // from its first byte.
    if (descriptor >= 0 && file_.copy(descriptor, object.data_offset, object.data_length, input_.name())) {
      return;
    }
  }
  std::string piece;
  // Data of 2.5 MiB goes in pieces of 1, 1 and 0.5 MiB, so memory use does not grow with the
  // stream.
  for (std::uint64_t at = 0; at < object.data_length; at += kCopyChunk) {
    piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, object.data_length - at)));
    if (source_->read_at(object.data_offset + at, piece.data(), piece.size()) != piece.size()) {
      throw changed_during_merge(input_.name());
    }
    file_.write(piece);
  }
}

}  // namespace folder_merge::pdf
