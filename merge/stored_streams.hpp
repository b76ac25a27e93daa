// The streams of the merged document, written as their producers stored
// them, and each stored once however many documents carry it.
//
// Documents of one producer often embed the same fonts, pictures and colour
// profiles; stored once, they make the merged file smaller than its inputs
// together. A stream that is already encoded is copied byte for byte,
// however its filters are spelled: decoding and encoding it again would
// cost time and change nothing a reader sees.
#pragma once

#include <qpdf/QPDF.hh>

namespace folder_merge {

// Before `source`'s objects are copied: notes in each of its streams the
// length of its stored data, which a copy whose data stays on disk does not
// carry.
void note_stored_lengths(QPDF& source);

// Before `output` is written: puts the first of each set of streams equal in
// dictionary and stored bytes in the place of the others, takes the notes
// out again, and tells the writer which streams to copy as they are.
void store_streams_once(QPDF& output);

}  // namespace folder_merge
