#include "parts/attachments.hpp"
#include "pdf/syntax/text_string.hpp"

#include "parts/name_tree.hpp"

#include <utility>

namespace folder_merge {

// Files by their names, in the order of the names; of two with one name the
// last; only those that are file specifications (dictionaries).
void Attachments::append(const AppendedDocument& document) {
  const auto& values = document.values;
  const auto names = values.resolved(values.catalog().get("/Names"));
  std::map<std::string, pdf::Value> files;
  for_each_name(values, names.get("/EmbeddedFiles"),
                [&](const std::string& name, pdf::Value&& file) { files[name] = std::move(file); });
  for (const auto& [name, file] : files) {
    if (values.resolved(file).type == pdf::Value::Type::Dictionary) {
      files_[names_.take(pdf::text_of_bytes(pdf::text_string_bytes(name)))] =
          document.bridge.text(file);
    }
  }
}

void Attachments::finish(Catalog& catalog) {
  if (!files_.empty()) {
    catalog.names["/EmbeddedFiles"] = pdf::reference_text(write_name_tree(output_, files_));
  }
}

}  // namespace folder_merge
