#pragma once
// One running program per user. The first instance holds an flock lock on
// "velmorareport.lock" in the user's runtime folder and listens on the UNIX
// socket "velmorareport.sock" beside it; a later instance sends "show" there
// (the first brings its window to the front) and exits.
#include <string>

namespace vel {

class TSingleInstance {
 public:
  static constexpr const char* kShowMessage = "show";

  // folder: where lock and socket live; RuntimeFolder() for the program.
  explicit TSingleInstance(std::string folder);
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // True when this is the only instance; the lock is held until destruction.
  // Throws ESystemError when the lock file cannot be opened.
  bool Acquire();
  // After a successful Acquire: opens the socket for the messages of later
  // instances and returns its (non-blocking) listening descriptor, for the
  // main loop to watch. Throws ESystemError.
  int Listen();
  // Accepts one waiting connection from this same user and returns its
  // message ("" when none is waiting, the peer is another user, or it sends
  // nothing in time).
  static std::string ReadMessage(int listenFd);

  // Sends "show" to the instance that listens in that folder; false when none
  // listens.
  static bool SendShow(const std::string& folder);

  // $XDG_RUNTIME_DIR; without it a private folder /tmp/velmorareport-UID
  // (created with mode 0700; refused when it is not this user's own).
  static std::string RuntimeFolder();

  std::string LockPath() const { return folder_ + "/velmorareport.lock"; }
  std::string SocketPath() const { return SocketPathIn(folder_); }
  static std::string SocketPathIn(const std::string& folder) { return folder + "/velmorareport.sock"; }

 private:
  std::string folder_;
  int lockFd_ = -1;
  int listenFd_ = -1;
};

}  // namespace vel
