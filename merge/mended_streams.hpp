// qpdf's reading of a stream whose /Length does not lead to "endstream"
// ends at the first "endobj" in its data, which may be text the data
// holds; the reader's (to the "endstream" that closes it) is the one
// viewers read. Mended before qpdf writes a document's clean copy.
#pragma once

#include "pdf/cross_reference.hpp"

#include <qpdf/QPDF.hh>

namespace folder_merge {

// Gives each stream of `document` (qpdf's reading of `file`) whose /Length
// does not lead to its "endstream" the data the reader reads of it. The
// reader reads `file` through its own sections or, where it does not vouch
// for them, through an index rebuilt from its objects; an encrypted file,
// whose data the reader does not decrypt, is left as qpdf reads it.
void mend_streams(QPDF& document, pdf::ByteSource& file);

}  // namespace folder_merge
