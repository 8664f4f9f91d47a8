#pragma once
// The data files the command service reads at start-up that come with the
// program: the English language file and the help index, installed into the
// documents folder's "lang" folder, and the help pages, installed into the
// application-data folder's "help" folder (one folder per language), each
// when it is missing there. A file that exists is the user's and is never
// replaced.
#include <string>

namespace vel {

class TReportResources {
 public:
  // documentsZQ: the system's folder under the documents folder, ending with
  // "/". Returns how many files were written; throws when one cannot be.
  static int Install(const std::string& documentsZQ);
  // appData: the program's application-data folder, ending with "/". The
  // help pages go to appData + "help/<language>/<file>". Returns how many
  // files were written; throws when one cannot be.
  static int InstallHelp(const std::string& appData);
  // The preinstalled target-set files of the printing standards, each to
  // documentsZQ + "Import/targetset/PSO/<kind>/<year>/<file>", where the
  // first-run installation of the chosen standards reads them. Returns how
  // many files were written; throws when one cannot be.
  static int InstallTargetsets(const std::string& documentsZQ);
};

}  // namespace vel
