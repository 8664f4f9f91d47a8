#pragma once
// Joins PDF files into one: every page of each input, in the order given.
#include <string>
#include <vector>

namespace vel {

// Writes the pages of inputs, in order, to output (replaced when it exists).
// Throws EGeneralError "Error merging PDF files: <reason>" when an input
// cannot be read or the output cannot be written, and for no inputs.
void MergePdfFiles(const std::vector<std::string>& inputs, const std::string& output);

}  // namespace vel
