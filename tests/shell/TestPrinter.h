#pragma once
// A real IPP printer for tests: ippeveprinter on a free port, whose print
// command notes each job's IPP attributes and document. The test printer
// announces itself through Avahi; a small stand-in for Avahi's D-Bus service
// on the test's private bus (dbus-run-session) lets it start without one.
#include <gio/gio.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/LoopWait.h"
#include "tests/support/TestDbServer.h"

namespace vel::test {

// A PDF of pageCount empty pages.
inline std::string EmptyPagesPdf(int pageCount) {
  std::vector<std::string> objects;
  std::string kids;
  for (int i = 0; i < pageCount; ++i) kids += std::to_string(3 + i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
  for (int i = 0; i < pageCount; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>");
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Answers Avahi's D-Bus calls well enough for a program to register its
// services: the test process owns the name and replies from GDBus's thread.
class TAvahiStandIn {
 public:
  TAvahiStandIn() {
    FBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!FBus) throw std::runtime_error("no session bus (run under dbus-run-session)");
    FFilter = g_dbus_connection_add_filter(FBus, OnMessage, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        FBus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Avahi", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) throw std::runtime_error("cannot own the Avahi name");
    g_variant_unref(reply);
  }
  ~TAvahiStandIn() {
    g_dbus_connection_remove_filter(FBus, FFilter);
    g_object_unref(FBus);
  }
  TAvahiStandIn(const TAvahiStandIn&) = delete;
  TAvahiStandIn& operator=(const TAvahiStandIn&) = delete;

 private:
  static GDBusMessage* OnMessage(GDBusConnection* bus, GDBusMessage* message, gboolean incoming, gpointer) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    const char* interface = g_dbus_message_get_interface(message);
    if (!interface || std::string(interface).rfind("org.freedesktop.Avahi", 0) != 0) return message;
    const std::string member = g_dbus_message_get_member(message);
    GVariant* body = nullptr;
    if (member == "GetAPIVersion") body = g_variant_new("(u)", 516u);
    else if (member == "GetVersionString") body = g_variant_new("(s)", "avahi 0.8");
    else if (member == "GetState") body = g_variant_new("(i)", 2);
    else if (member == "GetHostName") body = g_variant_new("(s)", "localhost");
    else if (member == "GetDomainName") body = g_variant_new("(s)", "local");
    else if (member == "GetHostNameFqdn") body = g_variant_new("(s)", "localhost.local");
    else if (member == "GetLocalServiceCookie") body = g_variant_new("(u)", 1u);
    else if (member == "EntryGroupNew") body = g_variant_new("(o)", "/Client1/EntryGroup1");
    else if (member == "IsEmpty") body = g_variant_new("(b)", FALSE);
    GDBusMessage* reply = g_dbus_message_new_method_reply(message);
    if (body) g_dbus_message_set_body(reply, body);
    g_dbus_connection_send_message(bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
    g_object_unref(message);
    return nullptr;
  }

  GDBusConnection* FBus = nullptr;
  guint FFilter = 0;
};

inline bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// ippeveprinter on a free port; its print command notes each job's IPP
// attributes and document in a folder of its own. The printer applies a
// job's "page-ranges" to the document it gets, so a job that arrives with
// the whole file and the range "1-1" prints one page.
class TTestPrinter {
 public:
  TTestPrinter() {
    const std::string command = folder.Write("print-command",
                                             "#!/bin/sh\n"
                                             "n=$(ls '" + folder / "jobs" + "' | wc -l)\n"
                                             "job='" + folder / "jobs" + "'/$n\n"
                                             "mkdir \"$job\"\n"
                                             "env | grep '^IPP_' > \"$job/attributes\"\n"
                                             "cp \"$1\" \"$job/document.part\"\n"
                                             "mv \"$job/document.part\" \"$job/document\"\n");
    std::filesystem::permissions(command, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(folder / "jobs");
    std::filesystem::create_directories(folder / "spool");
    port = FreeLoopbackPort();
    ChildCommand child;
    child.argv = {"ippeveprinter", "-p", std::to_string(port), "-n", "localhost", "-d", folder / "spool",
                  "-f", "application/pdf", "-c", command, "VelmoraTestPrinter"};
    // Avahi is looked for on the system bus: the test's private bus here.
    if (const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
      child.environment["DBUS_SYSTEM_BUS_ADDRESS"] = session;
    pid = SpawnDetached(child);
    if (!RunLoopUntil([this] { return Accepts(port); })) throw std::runtime_error("ippeveprinter did not start");
  }
  ~TTestPrinter() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  TTestPrinter(const TTestPrinter&) = delete;
  TTestPrinter& operator=(const TTestPrinter&) = delete;

  std::string Uri() const { return "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print"; }

  struct TJob {
    std::map<std::string, std::string> attributes;
    std::string document;
  };
  // The jobs the print command has finished with.
  std::vector<TJob> Jobs() const {
    std::vector<TJob> jobs;
    for (int n = 0; std::filesystem::exists(folder / ("jobs/" + std::to_string(n) + "/document")); ++n) {
      TJob job;
      std::ifstream attributes(folder / ("jobs/" + std::to_string(n) + "/attributes"));
      for (std::string line; std::getline(attributes, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) job.attributes[line.substr(0, eq)] = line.substr(eq + 1);
      }
      std::ifstream document(folder / ("jobs/" + std::to_string(n) + "/document"), std::ios::binary);
      job.document.assign(std::istreambuf_iterator<char>(document), {});
      jobs.push_back(job);
    }
    return jobs;
  }

  TempFolder folder;
  int port = 0;
  pid_t pid = -1;
};

}  // namespace vel::test
