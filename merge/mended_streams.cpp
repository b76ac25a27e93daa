/*
 * Replaces, in qpdf's document, the data of streams that the reader had to follow to their
 * "endstream". The file is first read through its own index; when the reader refuses that for any
 * reason but encryption, a second pass goes through a rebuilt one.
 */
#include "mended_streams.hpp"

#include "pdf/recovery.hpp"
#include "pdf/stored_objects.hpp"

#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <string>

namespace folder_merge {
namespace {

void mend_with(QPDF& document, pdf::StoredObjects& reader) {
  pdf::StoredBytes stored;
  for (int number = 1; number < reader.places().end(); ++number) {
    const auto* place = reader.places().find(number);
    const int generation = place && place->kind == pdf::ObjectPlace::Kind::InFile ? place->generation : 0;
    if (!place || !reader.read(number, generation, stored) || !stored.data_to_endstream) {
      continue;
    }
    auto stream = document.getObjectByID(number, generation);
    std::string data(static_cast<std::size_t>(stored.data_length), '\0');
    // A short read leaves the stream as qpdf has it, rather than padded with zero bytes.
    if (!stream.isStream() || reader.file().read_at(stored.data_offset, data.data(), data.size()) != data.size()) {
      continue;
    }
    auto dictionary = stream.getDict();
    // The bytes are still encoded as stored, so the stream's own filter and parameters are handed
    // back with them.
    stream.replaceStreamData(data, dictionary.getKey("/Filter"), dictionary.getKey("/DecodeParms"));
  }
}

}  // namespace

void mend_streams(QPDF& document, pdf::ByteSource& file) {
  try {
    pdf::StoredObjects reader(file);
    mend_with(document, reader);
    return;
  } catch (const pdf::NotVouched& reason) {
    if (std::string(reason.what()) == pdf::kEncrypted) {
      return;
    }
  }
  const auto index = pdf::rebuilt_index(file);
  if (!index) {
    return;
  }
  pdf::AppendedBytes indexed(file, *index);
  try {
    pdf::StoredObjects reader(indexed);
    mend_with(document, reader);
  } catch (const pdf::NotVouched&) {
    // Encrypted after all: left as qpdf reads it.
  }
}

}  // namespace folder_merge
