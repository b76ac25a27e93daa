// An object copied as it is stored in its document's file: its bytes kept,
// its references renumbered (what they refer to written first), and only
// the keys the copy changes in its own dictionary written anew (parent
// tree keys, destination names, a direct /Length, the object's own key
// changes).
#pragma once

#include "pdf/read/reader.hpp"
#include "pdf/write/copy_rules.hpp"
#include "pdf/write/value_writing.hpp"

#include <vector>

namespace folder_merge::pdf {

// `read` as written into `object`, with `changes` (none: null) made; its
// stream data (`file`'s range) deflated by `deflater` where it is stored
// without any encoding. False where that cannot be done in its bytes: no dictionary
// to make `changes` in, keys told apart only once read as qpdf reads them,
// or a range that cannot be read.
bool edit_stored(const StoredBytes& read, const std::vector<KeyChange>* changes, const CopyRules& rules,
                 const ValueWriter& values, const ReferenceNumber& number, ByteSource& file,
                 StreamDeflater& deflater, int depth, WrittenObject& object);

}  // namespace folder_merge::pdf
