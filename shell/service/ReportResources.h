#pragma once
// The data files the command service reads at start-up that come with the
// program: the English language file and the help index, installed into the
// documents folder's "lang" folder when they are missing there. A file that
// exists is the user's and is never replaced.
#include <string>

namespace vel {

class TReportResources {
 public:
  // documentsZQ: the system's folder under the documents folder, ending with
  // "/". Returns how many files were written; throws when one cannot be.
  static int Install(const std::string& documentsZQ);
};

}  // namespace vel
