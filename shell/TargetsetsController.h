#pragma once
// The page's target-set and ink-target functions: reads of target sets, spot
// target sets and ink targets, deletion and export, the file imports (CGATS,
// CxF job template, JSON, a measured sheet, the preinstalled catalogue), the
// ink-target save and the paper's neutral print density.
//
// Outcomes the page must hear about go to the owner through one callback with
// a TTargetsetCallbackType code and a JSON payload; the owner turns each code
// into a broadcast, a page error or a reload. The controller talks to the
// local database only (its own client), also in remote mode. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/Json.h"
#include "couch/ICouchDB.h"
#include "tasks/JobDatabases.h"

namespace vel {

enum class TTargetsetCallbackType : int {
  tctInvalidFile = 0,        // a picked file is of no known format; no payload
  tctCGATSParamsNeeded = 1,  // {"format", "path", "name"}
  tctCGATSError = 2,         // {"error_fields": [...]}
  tctCGATSDone = 3,          // {"name"}
  tctSaveError = 4,          // {"error"}
  tctAlreadyExists = 5,      // {}
  tctFromMeasurement = 6,    // {"name"}; sent by nothing here
  tctImportError = 7,        // {"error"}
  tctImportComplete = 8,     // no payload
  tctDeleteDone = 9,         // {"type": "targetsets" or "spot_targetsets"}
};

using TTargetsetCallback = std::function<void(TTargetsetCallbackType, const TJson& payload)>;

// The chosen path of a file dialog; nothing when the user cancelled.
using TPickedFile = std::function<void(const std::optional<std::string>& path)>;

// The file dialogs the controller opens. A dialog returns once it is shown;
// its answer comes later, on the main loop, never inside the call. A dialog
// that cannot open raises and never answers.
class ITargetsetFileDialogs {
 public:
  virtual ~ITargetsetFileDialogs() = default;
  // An open dialog: one existing file of the file system, one filter.
  virtual void PickOpenFile(const std::string& filterMask, TPickedFile answer) = 0;
  // A save dialog: one filter, a default extension and file name, asking
  // before a file is overwritten.
  virtual void PickSaveFile(const std::string& filterMask, const std::string& defaultExtension,
                            const std::string& fileName, TPickedFile answer) = 0;
};

// The end of an export: the written file's path, or "" when nothing was
// written (cancelled, nothing found, failed).
using TExportDone = std::function<void(const std::string& path)>;

// The read-only catalogue of target sets shipped with the system.
inline constexpr const char* kPreinstalledTargetsetsDB = "velmora-preinstalled-targetsets";

class ITargetsetsController {
 public:
  virtual ~ITargetsetsController() = default;

  // Reads. The ones answering a neutral value say so; the others raise.
  virtual TJson GetInktarget(const std::string& targetsetId, const std::string& colorId) = 0;
  virtual TJson GetInktargets(const std::string& targetsetId) = 0;
  virtual TJson GetSpotInktargets(const std::string& targetsetId, const std::string& spotName) = 0;
  // {} on a failure, but for a database that cannot be reached, which
  // raises (an empty list would read as lost target sets).
  virtual TJson GetTargetsets() = 0;
  virtual TJson GetSpotTargetsets() = 0;
  virtual void DeleteTargetset(const std::string& name, const std::string& docId, const std::string& docRev,
                               bool isSpot) = 0;
  // Asks for the file, then writes the set; `done` runs once, on the main
  // loop after the dialog. Raises (and never calls `done`) when the dialog
  // cannot open.
  virtual void ExportTargetset(const std::string& name, TExportDone done) = 0;
  virtual TJson GetPreinstalledTargetsets() = 0;  // [] on any failure
  virtual double GetPaperNDPC(const std::string& targetsetId) = 0;  // 0 on any failure
  virtual double CalculateVisualDNDPC(double lightness) = 0;         // 0 on failure
  virtual void SaveInktarget(const std::string& payload) = 0;
  virtual void StoreFileForImport(const std::string& path, const std::string& format) = 0;
  // Shows the open dialog and returns; the chosen file is recognised when
  // the dialog answers. Raises when the dialog cannot open.
  virtual void PickTargetsetFileForImport() = 0;
  virtual void ImportCGATS(const TJson& params) = 0;
  virtual void ImportFromMeasurement(const std::string& jobDB, const std::string& number, const TJson& params) = 0;
  virtual void ImportFromPreinstalled(const TJson& payload) = 0;
};

// What a picked import file holds.
enum class TImportFileFormat : int { Unknown = 0, Cgats = 1, JsonTargetset = 2, CxfJobTemplate = 3 };

struct TDetectedImportFile {
  TImportFileFormat format = TImportFileFormat::Unknown;
  std::string name;  // the CGATS descriptor, or the CxF file's name without extension
};

// Recognises a target-set import file; a file that cannot be read as one
// format is simply not of that format.
TDetectedImportFile DetectImportFileFormat(const std::string& path);

class TTargetsetsController : public ITargetsetsController {
 public:
  // `couch` is the controller's own client of the local database; without
  // one, a client of the configured database URL is made.
  TTargetsetsController(TTargetsetCallback callback, std::shared_ptr<ITargetsetFileDialogs> dialogs,
                        ICouchDBPtr couch = nullptr);

  TJson GetInktarget(const std::string& targetsetId, const std::string& colorId) override;
  TJson GetInktargets(const std::string& targetsetId) override;
  TJson GetSpotInktargets(const std::string& targetsetId, const std::string& spotName) override;
  TJson GetTargetsets() override;
  TJson GetSpotTargetsets() override;
  void DeleteTargetset(const std::string& name, const std::string& docId, const std::string& docRev,
                       bool isSpot) override;
  void ExportTargetset(const std::string& name, TExportDone done) override;
  TJson GetPreinstalledTargetsets() override;
  double GetPaperNDPC(const std::string& targetsetId) override;
  double CalculateVisualDNDPC(double lightness) override;
  void SaveInktarget(const std::string& payload) override;
  void StoreFileForImport(const std::string& path, const std::string& format) override;
  void PickTargetsetFileForImport() override;
  void ImportCGATS(const TJson& params) override;
  void ImportFromMeasurement(const std::string& jobDB, const std::string& number, const TJson& params) override;
  void ImportFromPreinstalled(const TJson& payload) override;

 private:
  void Notify(TTargetsetCallbackType type, const TJson& payload = TJson());
  void WriteExport(const std::string& name, const std::string& path, const TExportDone& done);
  void ImportPickedFile(const std::string& path);
  // Stores a new target set under its "_id" unless one exists: callback 3, or
  // 4 "Targetset already exists". An empty name is refused with callback 4.
  void StoreNewTargetset(TJson doc, const std::string& name);

  TTargetsetCallback FCallback;
  std::shared_ptr<ITargetsetFileDialogs> FDialogs;
  ICouchDBPtr FCouch;
  std::string FRawFile;
  std::string FRawFormat;
  // Dialog answers arriving after the controller went find it gone.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace vel
