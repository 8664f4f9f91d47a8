// Reveal and open on a private session bus (dbus-run-session) with default
// programs from temporary XDG folders: the file manager stub gets the file's
// URI; without an answer the folder opens; URLs reach the default browser.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "common/Str.h"
#include "shell/Desktop.h"
#include "shell/service/WindowCommands.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/LoopWait.h"

namespace vel::test {
namespace {

// The XDG folders of the test run, with one handler for folders, PDF files
// and web pages that notes each argument it gets in a log file.
struct TDesktopWorld {
  // Must stay ahead of `log`, whose initial value is built from it.
  TempFolder root;
  std::string log = root / "opened.txt";

  TDesktopWorld() {
    // The script appends each argument on its own line, so a test can compare exactly what the
    // handler was given.
    const std::string handler = root.Write("bin/open-handler", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log + "'\n");
    // The desktop entry starts the script directly, so it has to be executable.
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    root.Write("data/applications/velmora-test-open.desktop",
               "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" + handler +
                   " %u\nMimeType=inode/directory;application/pdf;x-scheme-handler/http;\n");
    // The entry above only declares which types it can open; this list makes it the default for
    // them.
    root.Write("config/mimeapps.list",
               "[Default Applications]\ninode/directory=velmora-test-open.desktop\n"
               "application/pdf=velmora-test-open.desktop\nx-scheme-handler/http=velmora-test-open.desktop\n");
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  }

  // While the handler has not run there is no log; the stream then fails to open and the result is
  // empty, which lets tests poll this.
  std::vector<std::string> Opened() const {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// Set by main before the tests run and shared by them all, which is why the log is removed between
// tests.
TDesktopWorld* world = nullptr;

// A file manager on the session bus: notes the URIs it is asked to show and
// answers, fails or stays silent.
class TFileManagerStub {
 public:
  enum class TMode { Answer, Fail, Silent };

  explicit TFileManagerStub(TMode mode) : FMode(mode) {
    FBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    static const char* xml =
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
        "<arg type='s' name='startupId' direction='in'/></method></interface></node>";
    FInfo = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so whoever finds the name also finds
    // the method behind it.
    FObject = g_dbus_connection_register_object(FBus, "/org/freedesktop/FileManager1", FInfo->interfaces[0],
                                                &vtable, this, nullptr, nullptr);
    FOwner = g_bus_own_name_on_connection(FBus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                          OnAcquired, nullptr, this, nullptr);
    // Ownership is reported through the main loop. Without this wait a test could call before the
    // name is held and see the case of a missing file manager.
    EXPECT_TRUE(RunLoopUntil([this] { return FOwned; }));
  }
  // Calls left open are answered first, since each invocation has to be completed to be released.
  // Then the name and the object go, before `this`, which they pass to their callbacks, becomes
  // invalid. The flush sends the release out before the next stub asks for the same name, and the
  // last wait lets pending events run.
  ~TFileManagerStub() {
    for (GDBusMethodInvocation* call : FSilent)
      g_dbus_method_invocation_return_value(call, nullptr);
    g_bus_unown_name(FOwner);
    g_dbus_connection_unregister_object(FBus, FObject);
    g_dbus_node_info_unref(FInfo);
    g_dbus_connection_flush_sync(FBus, nullptr, nullptr);
    g_object_unref(FBus);
    RunLoopFor(std::chrono::milliseconds(50));
  }

  std::vector<std::vector<std::string>> calls;

 private:
  static void OnAcquired(GDBusConnection*, const gchar*, gpointer self) { static_cast<TFileManagerStub*>(self)->FOwned = true; }
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<TFileManagerStub*>(data);
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    // The iterator is owned here and freed below. The strings are borrowed from the message, so
    // they are copied into `call`.
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    std::vector<std::string> call;
    for (const gchar* uri = nullptr; g_variant_iter_next(uris, "&s", &uri);) call.emplace_back(uri);
    g_variant_iter_free(uris);
    // Noted before the answer is chosen, so failed and unanswered calls count too.
    self->calls.push_back(call);
    switch (self->FMode) {
      case TMode::Answer:
        // The method has no output arguments, so an empty reply is complete.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        break;
      case TMode::Fail:
        g_dbus_method_invocation_return_error_literal(invocation, G_IO_ERROR, G_IO_ERROR_FAILED, "cannot show");
        break;
      case TMode::Silent:
        // Kept open so that the caller runs into its own time limit; the destructor completes it.
        self->FSilent.push_back(invocation);
        break;
    }
  }

  TMode FMode;
  GDBusConnection* FBus = nullptr;
  GDBusNodeInfo* FInfo = nullptr;
  guint FObject = 0;
  guint FOwner = 0;
  bool FOwned = false;
  std::vector<GDBusMethodInvocation*> FSilent;
};

class DesktopTest : public ::testing::Test {
 protected:
  // Starts each test without earlier entries; removing a file that does not exist is no error.
  void SetUp() override { std::filesystem::remove(world->log); }

  TempFolder files;
  // The name holds a space, a # and an é of two UTF-8 bytes, which become %20, %23 and %C3%A9 in
  // the URI. Left unescaped, the # would start a fragment and cut the name short.
  std::string file = files.Write("a b#\xC3\xA9.pdf", "%PDF-1.4\n");
  std::string fileUri = "file://" + files.Path() + "/a%20b%23%C3%A9.pdf";
};

TEST_F(DesktopTest, TheFileManagerGetsTheEscapedUriOfTheFile) {
  TFileManagerStub stub(TFileManagerStub::TMode::Answer);
  TDesktop(false).RevealInFolder(file);
  ASSERT_TRUE(RunLoopUntil([&] { return !stub.calls.empty(); }));
  EXPECT_EQ(stub.calls[0], std::vector<std::string>{fileUri});
  // Waits on after the answer, to show that no second call follows and the folder is not opened as
  // well.
  RunLoopFor(std::chrono::milliseconds(300));
  EXPECT_EQ(stub.calls.size(), 1u);
  EXPECT_TRUE(world->Opened().empty());
}

TEST_F(DesktopTest, TheFolderOpensWhenTheFileManagerIsMissingFailsOrStaysSilent) {
  const struct {
    const char* label;
    bool stub;
    TFileManagerStub::TMode mode;
  } cases[] = {
      {"no file manager", false, TFileManagerStub::TMode::Answer},
      {"the file manager fails", true, TFileManagerStub::TMode::Fail},
      {"the file manager does not answer in time", true, TFileManagerStub::TMode::Silent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one log, so an entry from the previous case would end the wait below too
    // early.
    std::filesystem::remove(world->log);
    std::unique_ptr<TFileManagerStub> stub;
    if (c.stub) stub = std::make_unique<TFileManagerStub>(c.mode);
    // The TDesktop is gone at the end of this statement, so the fallback to the folder must work
    // without it.
    TDesktop(false).RevealInFolder(file);
    // In the silent case this has to outlast the time limit for the file manager's answer.
    ASSERT_TRUE(RunLoopUntil([&] { return !world->Opened().empty(); }));
    // The desktop hands a local file to its program as a path.
    EXPECT_EQ(world->Opened(), std::vector<std::string>{files.Path()});
    // A failed or unanswered request is not repeated.
    if (stub) EXPECT_EQ(stub->calls.size(), 1u);
  }
}

TEST_F(DesktopTest, OpenWithDefaultHandsFilesAndUrlsToTheirProgram) {
  TDesktop desktop(false);
  desktop.OpenWithDefault(file);
  // The handler is a separate process, so the first entry is awaited before the second start;
  // otherwise their order in the log could vary.
  ASSERT_TRUE(RunLoopUntil([&] { return world->Opened().size() == 1; }));
  desktop.OpenWithDefault("http://127.0.0.1:5984/_utils/");
  ASSERT_TRUE(RunLoopUntil([&] { return world->Opened().size() == 2; }));
  EXPECT_EQ(world->Opened(), (std::vector<std::string>{file, "http://127.0.0.1:5984/_utils/"}));
  // No program is registered for this scheme, and that is reported as an exception.
  EXPECT_THROW(desktop.OpenWithDefault("nosuchscheme://x"), EGeneralError);
}

TEST_F(DesktopTest, OpenInBrowserOpensTheJobDatabasesAdministrationPageOnly) {
  // Works on a copy of the current settings, so that only the database URL changes.
  SystemSettings settings = *TSettings::Get();
  settings.databaseUrl = "http://127.0.0.1:6123/";
  TSettings::Set(settings);
  struct TNoStore : IActiveMonitorStore {
    int Configured() const override { return 0; }
    void Store(int) override {}
  } store;
  TDesktop desktop(false);
  TWindowCommands::TOptions options;
  // The space in the job's database name must appear as %20 in the opened address.
  options.currentJobDatabase = [] { return std::string("job_7 a"); };
  TWindowCommands commands(nullptr, desktop, store, options);
  // An unknown name comes first, so anything it opened would show up as an extra entry in the
  // comparison below.
  commands.OpenInBrowser("anything else");
  commands.OpenInBrowser("raw_database");
  ASSERT_TRUE(RunLoopUntil([&] { return !world->Opened().empty(); }));
  RunLoopFor(std::chrono::milliseconds(300));
  EXPECT_EQ(world->Opened(),
            std::vector<std::string>{"http://127.0.0.1:6123/_utils/#database/job_7%20a/_all_docs"});
}

TEST_F(DesktopTest, WithoutADesktopNothingIsShownOrOpened) {
  // The stub and the default handler are both ready, so silence can only come from the headless
  // desktop.
  TFileManagerStub stub(TFileManagerStub::TMode::Answer);
  TDesktop desktop(true);
  desktop.RevealInFolder(file);
  desktop.OpenWithDefault(file);
  // That nothing happens can be shown only by giving it time to happen.
  RunLoopFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(stub.calls.empty());
  EXPECT_TRUE(world->Opened().empty());
}

}  // namespace
}  // namespace vel::test

int main(int argc, char** argv) {
  // The XDG folders must be in place before GLib reads them.
  vel::test::TDesktopWorld world;
  // `world` is a local of main, so the pointer stays valid until the last test has run.
  vel::test::world = &world;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
