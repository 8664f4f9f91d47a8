#include "tasks/CDMSyncDB.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <chrono>

#include "common/Rounding.h"
#include "common/Settings.h"
#include "couch/CouchErrors.h"
#include "couch/UrlEncoding.h"
#include "tasks/TaskSettings.h"

namespace vel {

namespace {

constexpr const char* kReplicatorDB = "_replicator";
// Leftover documents are looked for up to this index.
constexpr int kMaxEntries = 100;

// root + account + database: "http://user:password@host:port/database".
std::string DatabaseUrl(std::string root, const std::string& user, const std::string& password,
                        const std::string& database) {
  if (root.empty() || root.back() != '/') root += '/';
  const std::string account = EncodeUrlComponent(user, false) + ":" + EncodeUrlComponent(password, false) + "@";
  const auto schemeEnd = root.find("://");
  const std::size_t at = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
  root.insert(at, account);
  return root + EncodeUrlComponent(database, false);
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string TextMember(const TJson& entry, const char* key) {
  const auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool BoolMember(const TJson& entry, const char* key) {
  const auto it = entry.find(key);
  return it != entry.end() && it->is_boolean() && it->get<bool>();
}

// The members that describe the replication, without the server's own
// bookkeeping ("_id", "_rev", "_replication_state", ...); member order does
// not matter.
nlohmann::json ReplicationMembers(const TJson& doc) {
  nlohmann::json members = nlohmann::json::object();
  for (const auto& [key, value] : doc.items())
    if (key.empty() || key.front() != '_') members[key] = nlohmann::json::parse(value.dump());
  return members;
}

// One run: the entries in order, then the leftovers of higher indexes.
class TParallelWorker : public TParallelBase {
 public:
  void Start() override {
    TParallelBase::Start();
    const TTaskParameters& params = Parameters();
    FDBName = params["DatabaseName"].AsString();
    FConfig = TJson::parse(params["Config"].AsString());
    if (!FConfig.is_array()) throw EGeneralError("The replication configuration is not a JSON array");
    const auto settings = TSettings::Get();
    FUser = settings->databaseUser;
    FPassword = settings->databasePassword;
    FLocalRoot = settings->databaseUrl;

    const std::size_t count = FConfig.size();
    int lastProgress = -1;
    for (std::size_t i = 0; i < count && !IsCancelled(); ++i) {
      const int progress = static_cast<int>(RoundHalfEven(static_cast<double>(i) * 100.0 / count));
      if (progress != lastProgress) {
        lastProgress = progress;
        currentStatus["progress"] = progress;
        SetStatus("progress");
      }
      SyncEntry(FConfig[i].is_object() ? FConfig[i] : TJson::object(), i);
    }

    if (!FDBName.empty() && count < kMaxEntries) {
      for (std::size_t n = count; n < kMaxEntries && !IsCancelled(); ++n) {
        const bool pullExisted = DeleteIfExists(DocId(FDBName, n, "pull"));
        const bool pushExisted = DeleteIfExists(DocId(FDBName, n, "push"));
        if (!pullExisted && !pushExisted) break;
      }
    }
    SetStatus("done");
  }

 private:
  static std::string DocId(const std::string& database, std::size_t n, const char* direction) {
    return database + "-" + std::to_string(n) + "-" + direction;
  }

  void SyncEntry(const TJson& entry, std::size_t index) {
    const std::string entryTarget = TextMember(entry, "target_db");
    const std::string targetDatabase = entryTarget.empty() ? FDBName : entryTarget;
    const std::string database = FDBName.empty() ? entryTarget : FDBName;
    if (database.empty()) {
      spdlog::warn("Replication entry {} names no database; it is passed over", index);
      return;
    }
    const std::size_t n = FDBName.empty() ? 0 : index;
    const std::string ipText = TextMember(entry, "ip");
    const std::string ip = Trimmed(ipText);
    bool enabled = BoolMember(entry, "enabled") && !ip.empty();
    if (enabled && !IsPartnerHost(ip)) {
      spdlog::warn("Replication entry {} of {}: \"{}\" is not a host name; its replications are turned off", index,
                   database, ipText);
      enabled = false;
    }

    for (const char* direction : {"pull", "push"}) {
      const std::string id = DocId(database, n, direction);
      if (!BoolMember(entry, direction) || !enabled) {
        DeleteIfExists(id);
        continue;
      }
      const TReplicationDocInputs inputs{id, direction, database, targetDatabase, ipText, FLocalRoot,
                                         TTaskSettings::RemoteRootUrl(ip), FUser, FPassword};
      Write(ReplicationDocument(inputs));
    }
  }

  // Saves the document unless the same replication is already there. A
  // changed one is replaced: the server does not let anyone but its
  // replicator edit the document of a running replication.
  void Write(TJson doc) {
    const std::string id = doc["_id"].get<std::string>();
    TJson existing;
    try {
      existing = FCouch2->GetDocument(kReplicatorDB, id);
    } catch (const ECouchError_NotFound&) {
    } catch (const std::exception& e) {
      spdlog::warn("Reading the replication document {} failed: {}", id, e.what());
    }
    if (existing.is_object()) {
      if (ReplicationMembers(existing) == ReplicationMembers(doc)) return;
      try {
        FCouch2->DeleteDocument(kReplicatorDB, id, "");
      } catch (const std::exception& e) {
        spdlog::warn("Deleting the replication document {} failed: {}", id, e.what());
      }
    }
    FCouch2->SaveDocument(kReplicatorDB, doc);
  }

  // True when the document existed (and a delete was tried).
  bool DeleteIfExists(const std::string& id) {
    const std::string rev = FCouch2->GetDocumentRevision(kReplicatorDB, id);
    if (rev.empty()) return false;
    try {
      FCouch2->DeleteDocument(kReplicatorDB, id, rev);
    } catch (const std::exception& e) {
      spdlog::warn("Deleting the replication document {} failed: {}", id, e.what());
    }
    return true;
  }

  std::string FDBName;
  TJson FConfig;
  std::string FUser, FPassword, FLocalRoot;
};

bool IsLabelChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

}  // namespace

TJson ReplicationDocument(const TReplicationDocInputs& inputs) {
  const bool pull = inputs.direction == "pull";
  // The partner's side is always its target database, this server's side
  // always the module's database: a pull copies the partner's database into
  // ours, a push ours into the partner's.
  const std::string partner = DatabaseUrl(inputs.partnerRoot, inputs.user, inputs.password, inputs.targetDatabase);
  const std::string local = DatabaseUrl(inputs.localRoot, inputs.user, inputs.password, inputs.database);
  return TJson{{"_id", inputs.id},
               {"source", pull ? partner : local},
               {"target", pull ? local : partner},
               {"continuous", true},
               {"create_target", true},
               {"remote_host", inputs.remoteHost},
               {"db", inputs.database},
               {"direction", inputs.direction},
               {"selector", {{"_id", {{"$not", {{"$regex", "^_design/"}}}}}}}};
}

bool IsPartnerHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 4 || host.back() != ']') return false;
    const std::string_view inner = host.substr(1, host.size() - 2);
    bool colon = false;
    for (char c : inner) {
      if (c == ':')
        colon = true;
      else if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '.')
        return false;
    }
    return colon;
  }
  if (host.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!IsLabelChar(c)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::shared_ptr<ICouchDataModule> TCDMSyncDB::Create(const std::string& config, const std::string& dbName,
                                                     TCouchCallback callback, std::shared_ptr<IMainLoop> mainLoop) {
  std::shared_ptr<TCDMSyncDB> module(new TCDMSyncDB(config, dbName, std::move(callback), std::move(mainLoop)));
  module->StartTask();
  return module;
}

TCDMSyncDB::TCDMSyncDB(std::string config, std::string dbName, TCouchCallback callback,
                       std::shared_ptr<IMainLoop> mainLoop)
    : TCouchDataModuleBase(std::move(callback), std::move(mainLoop)),
      FConfig(std::move(config)),
      FDBName(std::move(dbName)) {}

void TCDMSyncDB::StartTask() {
  RunTask(std::make_shared<TParallelWorker>(), {{"Config", FConfig}, {"DatabaseName", FDBName}});
}

void TCDMSyncDB::ReloadData() {
  if (FTask) FTask->CancellationToken().Signal();
  if (FReloadPending) return;
  FReloadPending = true;
  // The stopped run ends its current entry meanwhile; the main loop goes on.
  const auto loop = FMainLoop ? FMainLoop : IMainLoop::Default();
  loop->AddTimeout(std::chrono::milliseconds(100), [module = weak_from_this()] {
    const auto base = module.lock();
    if (!base) return;
    auto self = std::static_pointer_cast<TCDMSyncDB>(base);
    self->FReloadPending = false;
    self->FTask.reset();
    self->StartTask();
  });
}

void TCDMSyncDB::SetNewParams(const std::string& paramKey, const std::string& paramValue) {
  if (paramKey == "Config") {
    FConfig = paramValue;
  } else if (paramKey == "cancel") {
    if (FTask) FTask->CancellationToken().Signal();
  }
}

void TCDMSyncDB::HandleTaskMessage(TTaskControl& task, const TJson& result) {
  if (!FTask || &task != FTask.get()) return;  // a run that a reload replaced, or one that ended
  const auto status = result.find("status");
  const auto error = result.find("error");
  const bool isError = error != result.end() && error->is_boolean() && error->get<bool>();
  const bool last = isError || (status != result.end() && *status == "done");
  // The run is over once its last answer is handled, also when the callback fails.
  struct TClearTask {
    std::shared_ptr<TTaskControl>& task;
    bool clear;
    ~TClearTask() {
      if (clear) task.reset();
    }
  } clearTask{FTask, last};
  FResults = result;
  if (FCallback) FCallback(isError, FResults);
}

}  // namespace vel
