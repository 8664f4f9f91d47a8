// Update [--headless] <update id>: installs the announced update package and
// starts the application again. Without a display, or with --headless, the
// same steps run without a window and the status texts are printed.
#include <glib.h>
#include <memory>
#include <string>

#include "updater/ConsoleView.h"
#include "updater/UpdateHome.h"
#ifdef VEL_UPDATE_WINDOW
#include <gtk/gtk.h>

#include "updater/UpdateWindow.h"
#endif

int main(int argc, char** argv) {
  bool headless = false, hasArgument = false;
  std::string updateId;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--headless") headless = true;
    else if (!hasArgument) {
      hasArgument = true;
      updateId = arg;
    }
  }

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const auto quit = [loop] { g_main_loop_quit(loop); };
  vel::IUpdateViewPtr view;
#ifdef VEL_UPDATE_WINDOW
  if (!headless && gtk_init_check(&argc, &argv)) {
    auto window = std::make_shared<vel::TUpdateWindow>(quit);
    window->Show();
    view = window;
  }
#endif
  if (!view) view = std::make_shared<vel::TConsoleView>(quit);

  int exitCode = 1;
  {
    vel::TUpdateOptions options;
    options.folders = vel::TUpdateFolders::FromEnvironment();
    vel::TupdateHome home(view, options, updateId, hasArgument);
    home.FormCreate();
    home.FormShow();
    if (!view->Closed()) g_main_loop_run(loop);
    exitCode = home.ExitCode();
  }
  view.reset();
  g_main_loop_unref(loop);
  return exitCode;
}
