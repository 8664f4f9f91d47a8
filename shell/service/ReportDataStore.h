#pragma once
// The configuration and object documents the command service keeps in
// memory between native calls. An empty reference is a null JSON value (or a
// default record); readers answer "{}" or "[]" for it.
#include <set>
#include <string>

#include "common/Json.h"
#include "documents/ConfigDocs.h"
#include "tasks/CouchDataModule.h"

namespace vel {

struct TReportDataStore {
  TJson languageDoc;           // the user-interface language file
  TConfigDoc configDocCommon;  // "config-common"
  TConfigReportDoc configDoc;  // "config-report"
  // Object families keyed by id.
  TJson targetsetsDocs, pressesDocs, colorDocs, scoringDocs, spotTargetsetsDocs, autoMatchDocs;
  // Families reloaded after a change while the start-up load was running:
  // what they hold is newer than what that load read, so it keeps them.
  std::set<std::string> reloadedFamilies;
  TCurrentReportDoc currentDoc;  // "current-report"
  TPDFConfigDoc pdfConfigDoc;    // "pdf_config"
  TJson setupTargetsets;         // target-set codes still to be installed
  // Tone value curve documents.
  TJson tvi2004, tvi2013, tviJapan2011, tviG72006;
  TJson helpDocs;  // page name -> help file name
  ICouchDataModulePtr cdmJobsStats;

  // Every document reference becomes empty; the statistics module stays.
  void Reset() {
    languageDoc = nullptr;
    configDocCommon = {};
    configDoc = {};
    targetsetsDocs = pressesDocs = colorDocs = scoringDocs = spotTargetsetsDocs = autoMatchDocs = nullptr;
    reloadedFamilies.clear();
    currentDoc = {};
    pdfConfigDoc = {};
    setupTargetsets = nullptr;
    tvi2004 = tvi2013 = tviJapan2011 = tviG72006 = nullptr;
    helpDocs = nullptr;
  }
};

}  // namespace vel
