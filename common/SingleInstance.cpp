/*
 * Lets one instance per folder run and lets a later start ask it to show itself. Acquire takes a
 * file lock that decides who is the instance; only its holder may call Listen, which replaces the
 * socket in that folder. A second start, whose Acquire answers false, can use SendShow to write
 * one line to that socket, and the running instance picks it up with ReadMessage. The lock lasts
 * as long as its descriptor stays open, so it also ends when the process dies.
 */
#include "common/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/SystemError.h"

namespace vel {

namespace {

bool SocketAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path needs room for its closing NUL, so a length equal to the array's size is already too
  // long.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

TSingleInstance::TSingleInstance(std::string folder) : folder_(std::move(folder)) {}

TSingleInstance::~TSingleInstance() {
  // The socket name is removed while the lock is still held; released earlier, a new instance
  // could bind its socket and lose it here.
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(SocketPath().c_str());
  }
  if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
}

bool TSingleInstance::Acquire() {
  if (lockFd_ >= 0) return true;
  // Close-on-exec keeps started programs from inheriting the descriptor, which would hold the lock
  // beyond this process.
  const int fd = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw ESystemError("Cannot open the lock file " + LockPath());
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  lockFd_ = fd;
  return true;
}

int TSingleInstance::Listen() {
  if (listenFd_ >= 0) return listenFd_;
  if (lockFd_ < 0) throw EGeneralError("Listen needs the instance lock");
  sockaddr_un addr;
  if (!SocketAddress(SocketPath(), addr)) throw EGeneralError("Socket path too long: " + SocketPath());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw ESystemError("Cannot create the instance socket");
  // A socket left by an instance that ended without cleaning up; whoever
  // holds the lock owns the name.
  ::unlink(SocketPath().c_str());
  // bind creates the socket file with the umask applied, so 0077 leaves access to the owner alone
  // from the start.
  const mode_t old = ::umask(0077);
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int bindErr = errno;
  ::umask(old);
  if (bound != 0 || ::listen(fd, 8) != 0) {
    const int err = bound != 0 ? bindErr : errno;
    ::close(fd);
    throw ESystemError("Cannot listen on " + SocketPath(), err);
  }
  listenFd_ = fd;
  return fd;
}

std::string TSingleInstance::ReadMessage(int listenFd) {
  const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return {};
  std::string message;
  ucred peer{};
  socklen_t len = sizeof peer;
  // A peer of another user is not read; the answer stays empty, as it does when accept fails or
  // nothing arrives.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::getuid()) {
    char buf[64];
    pollfd p{fd, POLLIN, 0};
    // A short wait: the sender writes at once, and the main loop must not hang.
    while (message.size() < sizeof buf && ::poll(&p, 1, 200) > 0) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      message.append(buf, static_cast<size_t>(n));
      if (message.find('\n') != std::string::npos) break;
    }
    if (const auto nl = message.find('\n'); nl != std::string::npos) message.resize(nl);
  }
  ::close(fd);
  return message;
}

bool TSingleInstance::SendShow(const std::string& folder) {
  sockaddr_un addr;
  if (!SocketAddress(SocketPathIn(folder), addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool sent = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string message = std::string(kShowMessage) + "\n";
    // Without MSG_NOSIGNAL, a receiver that has already closed would end this process with
    // SIGPIPE. True means the line was handed to the kernel, not that it was read.
    sent = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
  }
  ::close(fd);
  return sent;
}

std::string TSingleInstance::RuntimeFolder() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return dir;
  const uid_t uid = ::getuid();
  // The result of mkdir is ignored because the folder may exist from an earlier run; the check
  // below decides. Mode 0750, for example, is refused, since 0750 & 0077 leaves 0050.
  const std::string folder = "/tmp/velmorareport-" + std::to_string(uid);
  ::mkdir(folder.c_str(), 0700);
  struct stat st {};
  // Someone else's folder (or a link planted in its place) is not used.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 0077) != 0)
    throw EGeneralError("The runtime folder " + folder + " is not private to this user");
  return folder;
}

}  // namespace vel
