#include "tasks/PdfMerge.h"

#include <memory>

// Only qpdf's current interface (std::shared_ptr), none of its older one.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "common/Str.h"

namespace vel {

void MergePdfFiles(const std::vector<std::string>& inputs, const std::string& output) {
  try {
    if (inputs.empty()) throw EGeneralError("no input files");
    // The first file is the base; the pages of the others are appended to
    // it. Their documents stay open until the output is written, since the
    // copied pages still refer to them.
    QPDF result;
    result.processFile(inputs.front().c_str());
    QPDFPageDocumentHelper resultPages(result);
    std::vector<std::unique_ptr<QPDF>> sources;
    for (size_t i = 1; i < inputs.size(); ++i) {
      auto source = std::make_unique<QPDF>();
      source->processFile(inputs[i].c_str());
      for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source).getAllPages())
        resultPages.addPage(page, false);
      sources.push_back(std::move(source));
    }
    QPDFWriter writer(result, output.c_str());
    writer.write();
  } catch (const std::exception& e) {
    throw EGeneralError(std::string("Error merging PDF files: ") + e.what());
  }
}

}  // namespace vel
