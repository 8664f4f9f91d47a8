#include "shell/Shell.h"

#include <gtk/gtk.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "common/App.h"
#include "common/KnownFolders.h"
#include "common/RequestCancel.h"
#include "common/RequestLimits.h"
#include "common/Settings.h"
#include "common/SingleInstance.h"
#include "shell/Desktop.h"
#include "shell/FileDialogs.h"
#include "shell/QuitSignals.h"
#include "shell/ShowRequests.h"
#include "shell/WorkFolders.h"
#include "shell/commands/RevealFile.h"
#include "shell/host/BridgeHost.h"
#include "shell/host/BridgeStartPage.h"
#include "shell/host/ReportHome.h"
#include "shell/service/ActiveMonitorStore.h"
#include "shell/service/ReportResources.h"
#include "shell/service/WindowCommands.h"
#include "tasks/ConsoleSink.h"

namespace vel {

std::shared_ptr<TChrome> GlobalChrome;
std::unique_ptr<TReportServer> GlobalReportServer;

namespace {

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// Frees the process-wide objects in their order (command service, then
// browser host) also when the start-up fails half way.
struct TGlobalsFinalisation {
  ~TGlobalsFinalisation() { Run(); }
  void Run() {
    TConsoleSink::Set(nullptr);
    GlobalReportServer.reset();
    GlobalChrome.reset();
  }
};

// A start-up message in a dialog that does not block the main loop.
void ShowStartMessage(const std::string& text) {
  spdlog::warn("{}", text);
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s",
                             text.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace

TShellOptions TShell::ParseArguments(int argc, char** argv) {
  TShellOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--headless")
      options.headless = true;
    else if (argument == "--help" || argument == "-h")
      options.help = true;
    else if (argument == "--version")
      options.version = true;
    else if (options.unknown.empty())
      options.unknown = argument;
  }
  return options;
}

std::string TShell::Usage() {
  return "Usage: QDReport [--headless]\n"
         "       QDReport --help | --version\n"
         "\n"
         "Colour-quality reports of printed sheets: the window with the pages,\n"
         "the hot folders and the background work.\n"
         "\n"
         "  --headless  run without a window (hot folders and background work only)\n"
         "  --help      print this text and end\n"
         "  --version   print the program's version and end\n"
         "\n"
         "Settings: $XDG_CONFIG_HOME/ZQ/VelmoraReport/settings.json (or $VELMORA_SETTINGS).\n";
}

int TShell::Run(int argc, char** argv) {
  TShellOptions options = ParseArguments(argc, argv);
  // Answered before anything is read or made in the user's folders.
  if (!options.unknown.empty()) {
    std::fprintf(stderr, "QDReport: unknown argument \"%s\"\n%s", options.unknown.c_str(), Usage().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("QDReport %s\n", TApp::GetAppVersion().c_str());
    return 0;
  }

  // SIGTERM and SIGINT end the program at any moment from here on.
  TQuitSignals::Install([] {
    if (GlobalReportServer) GlobalReportServer->QuitApp();
  });
  // Requests made on this thread get the main loop's short time limit.
  TRequestLimits::MarkMainLoopThread();

  TSingleInstance instance(TSingleInstance::RuntimeFolder());
  if (!instance.Acquire()) {
    if (!TSingleInstance::SendShow(TSingleInstance::RuntimeFolder()))
      spdlog::info("Another instance is starting; it has no window yet");
    return 0;
  }
  TShowRequests showRequests(instance.Listen(), [] {
    if (GlobalReportServer) GlobalReportServer->ShowMainWindow();
  });

  const std::string appData = TKnownFolders::AppData();
  TWorkFolders::Prepare(appData);
  try {
    TBridgeStartPage::Install(TWorkFolders::Ui(appData));
  } catch (const std::exception& e) {
    spdlog::error("Cannot install the start page: {}", e.what());
  }
  try {
    TReportResources::Install(TKnownFolders::DocumentsZQ());
    TReportResources::InstallHelp(appData);
  } catch (const std::exception& e) {
    spdlog::error("Cannot install the language files: {}", e.what());
  }
  try {
    TReportResources::InstallTargetsets(TKnownFolders::DocumentsZQ());
  } catch (const std::exception& e) {
    spdlog::error("Cannot install the preinstalled target sets: {}", e.what());
  }

  if (!options.headless && (!HasDisplay() || !gtk_init_check(&argc, &argv))) {
    spdlog::info("No display: running without a window");
    options.headless = true;
  }

  TChrome::SetCacheFolder(TWorkFolders::Cache(appData));
  TGlobalsFinalisation finalisation;
  GlobalChrome = std::make_shared<TChrome>();
  GlobalChrome->SetExtensionFolder(TWorkFolders::Ui(appData));
  TConsoleSink::Set(GlobalChrome);
  TReportServerOptions serviceOptions;
  serviceOptions.broadcast = [](const std::string& id) {
    if (GlobalChrome) GlobalChrome->Broadcast(id);
  };
  if (!options.headless) serviceOptions.showMessage = ShowStartMessage;
  serviceOptions.runCtpSchedule = true;
  GlobalReportServer = std::make_unique<TReportServer>(std::move(serviceOptions));

  int exitCode = 0;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  {
    TreportHome home(*GlobalChrome, options.headless);
    home.SetOnClosed([loop] { g_main_loop_quit(loop); });
    GlobalReportServer->SetMainWindow(&home);
    // The file dialogs of the main window and the window size of the page's
    // commands.
    std::shared_ptr<TGtkFileDialogs> dialogs;
    if (!options.headless && home.Window()) {
      dialogs = std::make_shared<TGtkFileDialogs>(home.Window());
      GlobalReportServer->SetFolderPicker(dialogs.get());
      GlobalReportServer->SetSettingsDesktop(dialogs, RevealFile);
      GlobalReportServer->SetTargetsetFileDialogs(dialogs);
      GlobalReportServer->SetSpotsDesktop(dialogs, RevealFile);
      GlobalReportServer->SetWindowSizer([&home](int w, int h) { gtk_window_resize(home.Window(), w, h); });
    }
    // The page bridge: the start page's `host` object.
    std::unique_ptr<TBridgeHost> bridge;
    if (!options.headless) {
      try {
        bridge = std::make_unique<TBridgeHost>(*GlobalChrome, *GlobalReportServer, GlobalReportServer->Errors(),
                                               [&home] { return home.Timers().timerWatchFiles.Enabled(); });
        bridge->Services().reportServer = GlobalReportServer.get();
        bridge->Services().revealFile = RevealFile;
      } catch (const std::exception& e) {
        spdlog::error("The page bridge cannot start: {}", e.what());
      }
    }

    // The desktop commands act on the main window; without one they are not
    // available.
    TDesktop desktop(options.headless);
    TConfigReportMonitorStore monitorStore(GlobalReportServer->ConfigDoc());
    std::unique_ptr<TWindowCommands> windowCommands;
    if (!options.headless) {
      TWindowCommands::TOptions commandOptions;
      commandOptions.currentJobDatabase = [] { return GlobalReportServer->CurrentJobDatabase(); };
      commandOptions.keyboardProgram = TSettings::Get()->onScreenKeyboard;
      windowCommands = std::make_unique<TWindowCommands>(home.Window(), desktop, monitorStore, commandOptions);
      GlobalReportServer->SetWindowCommands(windowCommands.get());
    }

    TMainTimers& timers = home.Timers();
    timers.timerStartApp.SetHandler(
        [] { GlobalChrome->GoHome(GlobalReportServer->RootURL(), GlobalReportServer->CouchPort()); });
    timers.timerRecheckJobs.SetHandler([] { GlobalReportServer->RecheckReplicatedJobs(); });
    GlobalReportServer->SetRecheckTimer(&timers.timerRecheckJobs);
    timers.timerWatchFiles.SetHandler([] { GlobalReportServer->CheckForFiles(); });
    GlobalReportServer->SetWatchTimer(&timers.timerWatchFiles);
    timers.timerScreensChanged.SetHandler([] { GlobalReportServer->RepositionWindowOnMonitor(); });

    // The database is reached without blocking the main loop: the window
    // shows and the start page loads at once.
    home.Show([] { GlobalReportServer->BootstrapWhenReachable(); });
    if (!home.Closed() && !TQuitSignals::Requested()) g_main_loop_run(loop);

    // Shut-down ends within its bound whatever the database server does.
    TExitGuard::Arm(GlobalReportServer->ExitCode());
    GlobalReportServer->SetMainWindow(nullptr);
    GlobalReportServer->SetFolderPicker(nullptr);
    GlobalReportServer->SetWindowSizer({});
    GlobalReportServer->SetTargetsetFileDialogs(nullptr);
    GlobalReportServer->SetRecheckTimer(nullptr);
    GlobalReportServer->SetWindowCommands(nullptr);
    GlobalReportServer->SetWatchTimer(nullptr);
    exitCode = GlobalReportServer->ExitCode();
    GlobalReportServer->SetSettingsDesktop(nullptr, nullptr);
    GlobalReportServer->SetSpotsDesktop(nullptr, nullptr);
    bridge.reset();
    // Shell finalisation, before the window goes.
    finalisation.Run();
  }
  g_main_loop_unref(loop);
  // A database server this program started ends with it.
  TApp::StopStartedCouchDB();
  // Shut-down is over: the guard stands down and requests may run again (a
  // process that goes on, such as a test, starts the program anew).
  TExitGuard::Disarm();
  TRequestCancel::Resume();
  return exitCode;
}

}  // namespace vel
