// qpdf's reading of a document, for what the reader's values do not carry:
// opened the first time it is asked for, so that a document the reader
// vouches for, whose parts ask nothing of qpdf, is never read by qpdf.
#pragma once

#include <qpdf/QPDF.hh>

#include <functional>
#include <memory>
#include <utility>

namespace folder_merge::pdf {

class LazyPdf {
 public:
  // One open already (the merged document's own).
  explicit LazyPdf(QPDF& open) : pdf_(&open) {}
  // One that `open` opens the first time it is asked for; `open` throws
  // qpdf's exceptions.
  explicit LazyPdf(std::function<std::unique_ptr<QPDF>()> open) : open_(std::move(open)) {}
  LazyPdf(const LazyPdf&) = delete;
  LazyPdf& operator=(const LazyPdf&) = delete;

  QPDF& get() {
    if (!pdf_) {
      owned_ = open_();
      pdf_ = owned_.get();
    }
    return *pdf_;
  }

  // Whether qpdf has read the document.
  bool opened() const { return pdf_ != nullptr; }

 private:
  std::function<std::unique_ptr<QPDF>()> open_;
  std::unique_ptr<QPDF> owned_;
  QPDF* pdf_ = nullptr;
};

}  // namespace folder_merge::pdf
