#pragma once
// The replication module: keeps continuous replications between this
// workstation's database server and other workstations by writing and
// deleting documents in the server's "_replicator" database.
//
// Its configuration is a JSON array of partners, each
//   {"ip", "enabled", "pull", "push", "target_db"}.
// Entry n of a module with a database name owns the documents
// "<database>-<n>-pull" and "<database>-<n>-push"; the all-jobs module (no
// database name) replicates each entry's "target_db" under index 0. A run
// writes the documents of enabled entries, deletes those of disabled ones and
// afterwards deletes leftover documents of higher indexes up to the first gap.
// Progress is reported as "progress" (percent of the entries begun), the end
// as "done".
#include <memory>
#include <string>
#include <string_view>

#include "common/Json.h"
#include "tasks/CouchDataModule.h"

namespace vel {

// What one replication document is made of.
struct TReplicationDocInputs {
  std::string id;              // "<database>-<n>-pull" or "-push"
  std::string direction;       // "pull" or "push"
  std::string database;        // this server's database
  std::string targetDatabase;  // the partner's database
  std::string remoteHost;      // the partner's "ip" as configured
  std::string localRoot;       // root URL of this server, without account
  std::string partnerRoot;     // root URL of the partner's server, without account
  std::string user, password;  // the database account
};

// The replication document: "_id", "source", "target" (database URLs that
// carry the percent-encoded account), "continuous", "create_target",
// "remote_host", "db", "direction" and a "selector" that leaves design
// documents out, so a partner's server-side scripts never replace ours.
TJson ReplicationDocument(const TReplicationDocInputs& inputs);

// True for a host name or an IP literal that may stand as the host of a URL:
// dot-separated labels of letters, digits and inner hyphens, or an IPv6
// literal in brackets. Anything else ("@", "/", blanks, ":" outside brackets)
// would change what the URL means.
bool IsPartnerHost(std::string_view host);

class TCDMSyncDB : public TCouchDataModuleBase {
 public:
  // Starts the first run at once. dbName: "" for the all-jobs module.
  // mainLoop: where results are handled (nullptr: the default main loop).
  static std::shared_ptr<ICouchDataModule> Create(const std::string& config, const std::string& dbName,
                                                  TCouchCallback callback,
                                                  std::shared_ptr<IMainLoop> mainLoop = nullptr);

  // Signals the running run to stop and starts a new one 100 ms later (a
  // main-loop timer); reloads asked for meanwhile share that new run.
  void ReloadData() override;
  // "Config" replaces the configuration (used from the next run on);
  // "cancel" signals the running run to stop before its next entry.
  void SetNewParams(const std::string& paramKey, const std::string& paramValue) override;

 protected:
  // The run stays active until its last message ("done" or an error), so a
  // reload can stop it; messages of a run that a reload replaced are dropped.
  void HandleTaskMessage(TTaskControl& task, const TJson& result) override;

 private:
  TCDMSyncDB(std::string config, std::string dbName, TCouchCallback callback, std::shared_ptr<IMainLoop> mainLoop);
  void StartTask();

  std::string FConfig;
  std::string FDBName;
  bool FReloadPending = false;
};

}  // namespace vel
