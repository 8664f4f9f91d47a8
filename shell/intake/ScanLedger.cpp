/*
 * Keeps a map from path to entry in memory and mirrors it to one JSON file. The constructor loads
 * the map, Find answers from memory alone, and Add and Remove change the map and then rewrite the
 * whole file through Save. A failed write reaches the caller of Add, while Remove only logs it.
 */
#include "shell/intake/ScanLedger.h"

#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>

#include "common/Str.h"
#include "shell/service/PrivateFile.h"

namespace vel {

namespace {

TJson IdentityJson(const TScanFileIdentity& id) {
  return {{"device", id.device}, {"inode", id.inode}, {"size", id.size}, {"mtime_ns", id.mtimeNs}};
}

// A missing field reads as 0, so a damaged entry yields an identity that does not match the real
// file.
TScanFileIdentity IdentityFrom(const TJson& json) {
  TScanFileIdentity id;
  id.device = json.value("device", std::uint64_t{0});
  id.inode = json.value("inode", std::uint64_t{0});
  id.size = json.value("size", std::int64_t{0});
  id.mtimeNs = json.value("mtime_ns", std::int64_t{0});
  return id;
}

}  // namespace

TScanLedger::TScanLedger(std::string fileName) : FFileName(std::move(fileName)) {
  std::ifstream in(FFileName, std::ios::binary);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, broken text gives a value that is not an object, which ends in the
  // empty ledger below.
  const TJson parsed = TJson::parse(text.str(), nullptr, false);
  if (parsed.is_object())
    FEntries = parsed;
  else
    spdlog::error("The intake ledger {} cannot be read; it starts empty", FFileName);
}

std::optional<TScanLedgerEntry> TScanLedger::Find(const std::string& path, const TScanFileIdentity& identity) const {
  const auto it = FEntries.find(path);
  if (it == FEntries.end() || !it->is_object()) return std::nullopt;
  TScanLedgerEntry entry;
  entry.path = path;
  entry.identity = IdentityFrom(it->value("file", TJson::object()));
  // The path alone is not enough, since a scanner may reuse a name: an entry made for 100 bytes
  // does not answer for a 120-byte file now at that path.
  if (!(entry.identity == identity)) return std::nullopt;
  entry.job = it->value("job", "");
  entry.number = it->value("number", 0);
  entry.target = it->value("target", "");
  entry.extension = it->value("extension", "xml");
  return entry;
}

void TScanLedger::Add(const TScanLedgerEntry& entry) {
  FEntries[entry.path] = {{"file", IdentityJson(entry.identity)},
                          {"job", entry.job},
                          {"number", entry.number},
                          {"target", entry.target},
                          {"extension", entry.extension}};
  Save();
}

void TScanLedger::Remove(const std::string& path) {
  if (FEntries.erase(path) == 0) return;
  try {
    Save();
  } catch (const std::exception& e) {
    // The entry is already gone from memory, so the next successful save drops it from the file
    // too.
    spdlog::error("The intake ledger keeps {}: {}", path, e.what());
  }
}

void TScanLedger::Save() const {
  // On disk before the move it guards, and readable by the user only: the
  // entries name the user's scan files and jobs.
  WritePrivateFile(FFileName, WriteJson(FEntries));
}

}  // namespace vel
