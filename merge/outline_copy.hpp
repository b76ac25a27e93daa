// Bookmarks (the outline tree) of one document, carried into another.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <functional>

namespace folder_merge {

// The outline of `source` as plain data that copyForeignObject can carry
// across documents: an array with one dictionary per top-level item, holding
// the item's own entries (title, destination or action, colour, style),
// /Open for its state and /Kids, the same for its children. Loops in a
// damaged outline are cut.
QPDFObjectHandle outline_as_data(QPDF& source);

// Builds real outline items in `output` from such data, once it has been
// copied there, as children of `parent`, after `previous` (null when they
// are the first). `fix_targets` is applied to each new item, to let named
// destinations follow their renaming. Returns the last item made, or
// `previous` when there were none; adds to `visible` how many items show
// under `parent` when it is open.
QPDFObjectHandle build_outline_items(QPDF& output, QPDFObjectHandle data, QPDFObjectHandle parent,
                                     QPDFObjectHandle previous, int& visible,
                                     const std::function<void(QPDFObjectHandle)>& fix_targets);

}  // namespace folder_merge
