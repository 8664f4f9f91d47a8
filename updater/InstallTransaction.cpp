/*
 * Carries out file and database replacements while recording in changes_ what is needed to undo
 * them. ReplaceFile prepares a complete temporary copy, moves the old file aside and renames the
 * copy into place; ReplaceDatabase saves the old documents in memory before deleting. Both throw
 * on failure and leave the earlier changes recorded, so the caller can roll back or simply let the
 * object go out of scope. Commit and Rollback each empty the list and set done_, which turns the
 * destructor's rollback off.
 */
#include "updater/InstallTransaction.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Str.h"

namespace vel {

namespace {

// Reads errno, so it must be called before another system call can overwrite it.
std::string Reason() { return std::strerror(errno); }

// Copies the file's bytes into the open descriptor and flushes them to disk.
bool CopyInto(const std::string& sourcePath, int out, std::string& fault) {
  const int in = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    fault = Reason();
    return false;
  }
  char buffer[64 * 1024];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    // A signal can interrupt the call before any byte is read; that is no error and the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fault = Reason();
      ok = false;
      break;
    }
    if (n == 0) break;
    // write may take fewer bytes than asked. If 65536 were read and 40000 written, the next round
    // starts at offset 40000 with the remaining 25536.
    for (ssize_t off = 0; off < n;) {
      const ssize_t w = ::write(out, buffer + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        fault = Reason();
        ok = false;
        break;
      }
      off += w;
    }
    if (!ok) break;
  }
  ::close(in);
  // The data has to reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (ok && ::fsync(out) != 0) {
    fault = Reason();
    ok = false;
  }
  return ok;
}

}  // namespace

TInstallTransaction::TInstallTransaction(ICouchDBPtr couch, TCouchBulkLoader& loader)
    : couch_(std::move(couch)), loader_(loader) {}

TInstallTransaction::~TInstallTransaction() {
  // A destructor has no way to return the faults; call Rollback directly to learn of them.
  if (!done_) Rollback();
}

std::string TInstallTransaction::TemporaryName(const std::string& destination, const char* kind) const {
  // A unique name beside the destination, so that the rename stays on one file system.
  std::string pattern = destination + "." + kind + "-XXXXXX";
  // mkstemp creates an empty file, which reserves the name until a rename replaces it. On failure
  // the empty result tells the caller that errno holds the reason.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return {};
  ::close(fd);
  return pattern;
}

void TInstallTransaction::ReplaceFile(const std::string& sourcePath, const std::string& destination) {
  const std::string copyFault = "Unable to copy file " + sourcePath + ". ";
  const std::string temporary = TemporaryName(destination, "update");
  if (temporary.empty()) throw EGeneralError(copyFault + Reason());

  // The new file keeps the mode of the file it replaces, else it takes the
  // package's; a program the package marks executable stays executable.
  struct stat st {};
  // Starts at 0644, takes the package file's permissions, then those of an existing regular
  // destination.
  mode_t mode = 0644;
  if (::stat(sourcePath.c_str(), &st) == 0) mode = st.st_mode & 0777;
  const bool executable = (mode & 0111) != 0;
  if (::lstat(destination.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 0777;
    // Grants execution to whoever may read: shifting the read bits by two turns 0644 into 0755 and
    // 0640 into 0750.
    if (executable) mode |= (mode & 0444) >> 2;
  }

  std::string fault;
  const int out = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  // mkstemp made the file with mode 0600, so the wanted mode is set explicitly; fchmod is not
  // narrowed by the umask.
  bool ok = out >= 0 && CopyInto(sourcePath, out, fault) && ::fchmod(out, mode) == 0;
  // CopyInto fills in its own reason; an empty one means that open or fchmod failed, and errno
  // still tells why.
  if (out < 0 || (ok == false && fault.empty())) fault = Reason();
  // close can report a late write error, which counts as a failed copy unless an earlier fault is
  // already held.
  if (out >= 0 && ::close(out) != 0 && ok) {
    ok = false;
    fault = Reason();
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    throw EGeneralError(copyFault + fault);
  }

  TChange change;
  change.destination = destination;
  // Without an existing destination the backup stays empty, which later tells Rollback to delete
  // the new file instead of restoring one.
  if (::lstat(destination.c_str(), &st) == 0) {
    change.backup = TemporaryName(destination, "replaced");
    if (change.backup.empty() || ::rename(destination.c_str(), change.backup.c_str()) != 0) {
      // The reason is saved first because unlink may change errno. The backup name is only an
      // empty placeholder at this point, so it is removed.
      const std::string reason = Reason();
      if (!change.backup.empty()) ::unlink(change.backup.c_str());
      ::unlink(temporary.c_str());
      throw EGeneralError("Unable to clear target file " + destination + ". " + reason);
    }
  }
  if (::rename(temporary.c_str(), destination.c_str()) != 0) {
    const std::string reason = Reason();
    // This change is not yet in changes_, so Rollback would not know of it; the original is put
    // back here.
    if (!change.backup.empty()) ::rename(change.backup.c_str(), destination.c_str());
    ::unlink(temporary.c_str());
    throw EGeneralError(copyFault + reason);
  }
  changes_.push_back(std::move(change));
}

void TInstallTransaction::ReplaceDatabase(const std::string& dbName, const TJson& docs, const std::string& source,
                                          const std::string& sourcePath) {
  TChange change;
  change.database = true;
  change.dbName = dbName;
  try {
    change.existed = couch_->IsDatabaseAvailable(dbName);
    if (change.existed) {
      // Every document with its attachments, to put back as it was.
      couch_->StartQuery();
      couch_->AddQueryParam("include_docs", "true");
      couch_->AddQueryParam("attachments", "true");
      change.original = TJson::array();
      for (const auto& row : couch_->GetAllDocs(dbName))
        if (row.contains("doc") && row["doc"].is_object()) change.original.push_back(row["doc"]);
    }
    // Recorded before the deletion, so that a failure in deleting, creating or loading still lets
    // Rollback restore the saved documents.
    changes_.push_back(std::move(change));
    couch_->DeleteDatabase(dbName);
  } catch (const std::exception& e) {
    throw EGeneralError("Unable to clear couchapp " + source + ". " + e.what());
  }
  try {
    couch_->CreateDatabase(dbName);
    loader_.Load(dbName, docs);
  } catch (const std::exception& e) {
    throw EGeneralError("Unable to copy file " + sourcePath + ". " + e.what());
  }
}

void TInstallTransaction::Commit() {
  // Until this point the replaced files lie beside the new ones; after it there is nothing left to
  // undo.
  for (const auto& change : changes_)
    if (!change.database && !change.backup.empty()) ::unlink(change.backup.c_str());
  changes_.clear();
  done_ = true;
}

std::vector<std::string> TInstallTransaction::Rollback() {
  std::vector<std::string> faults;
  // Last change first, so that if one destination was replaced twice, the oldest original is the
  // one that remains.
  for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
    if (!it->database) {
      // rename puts the backup over the new file in a single step, so the destination is never
      // missing in between.
      const bool ok = it->backup.empty() ? ::unlink(it->destination.c_str()) == 0
                                         : ::rename(it->backup.c_str(), it->destination.c_str()) == 0;
      if (!ok) faults.push_back(it->destination + ": " + Reason());
      continue;
    }
    // A fault is noted and the loop goes on, so one database that fails does not keep the other
    // changes from being undone.
    try {
      couch_->DeleteDatabase(it->dbName);
      // A database that did not exist before is only deleted; an existing one is created anew and
      // loaded from the saved documents.
      if (it->existed) {
        couch_->CreateDatabase(it->dbName);
        loader_.Load(it->dbName, it->original);
      }
    } catch (const std::exception& e) {
      faults.push_back(it->dbName + ": " + e.what());
    }
  }
  changes_.clear();
  done_ = true;
  return faults;
}

}  // namespace vel
