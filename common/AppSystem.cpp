// TApp: version, network address, install folder and the running instance.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <fmt/format.h>

#include "common/App.h"
#include "common/SingleInstance.h"

#ifndef VEL_VERSION_MAJOR
#error "the build defines the program version"
#endif

namespace vel {

std::string TApp::VersionText(int major, int minor, int release, int build) {
  std::string text = fmt::format("{}.{}.{}", major, minor, release);
  if (build != 0) text += fmt::format(".{}", build);
  return text;
}

std::string TApp::GetAppVersion() {
  return VersionText(VEL_VERSION_MAJOR, VEL_VERSION_MINOR, VEL_VERSION_PATCH, VEL_VERSION_TWEAK);
}

std::string TApp::GetProgramFilesPath() { return VEL_INSTALL_PREFIX; }

std::string TApp::LocalIP() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "No IP Address";
  std::string found;
  // The first suitable address in list order wins. The loop ends through its condition rather than
  // a return, so the list is freed on every path.
  for (const ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before its family is read.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN];
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
  }
  ::freeifaddrs(list);
  // Failure is reported as this text, not as an empty string; callers must not take every result
  // for an address.
  return found.empty() ? "No IP Address" : found;
}

// Nothing is reported back: a caller cannot tell whether another instance received the request.
void TApp::ReactivateWindow() {
  try {
    TSingleInstance::SendShow(TSingleInstance::RuntimeFolder());
  } catch (const std::exception&) {
    // No usable runtime folder: no instance can be listening there.
  }
}

}  // namespace vel
