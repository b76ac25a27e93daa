// Whether two objects of one document say the same thing.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

namespace folder_merge {

// True when `a` and `b` are the same object, or equal all the way down:
// the same values, dictionaries with the same keys, arrays in the same
// order, streams with the same dictionary and the same bytes as stored.
// A stream's /Length is left out: its bytes say it, and a copy whose data
// stays on disk has none. Errs towards false: a structure too large or too
// deep to compare counts as different. Reads stream data; throws what
// reading it throws.
bool same_content(QPDFObjectHandle a, QPDFObjectHandle b);

// The same for the dictionaries of two streams, their data left aside.
bool same_stream_dictionary(QPDFObjectHandle a, QPDFObjectHandle b);

}  // namespace folder_merge
