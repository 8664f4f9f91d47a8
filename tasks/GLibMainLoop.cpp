/*
 * Runs callables on a GLib context by wrapping each in a one-shot source. Immediate and delayed
 * work share one attach path, which hands the callable to GLib together with the function that
 * frees it. A process-wide default loop is kept behind a mutex and created on first use.
 */
#include "tasks/GLibMainLoop.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <mutex>

namespace vel {

namespace {

using TWork = std::function<void()>;

gboolean RunOnce(gpointer data) {
  auto* fn = static_cast<TWork*>(data);
  try {
    (*fn)();
  } catch (const std::exception& e) {
    // Nothing may unwind through the C main loop.
    spdlog::error("Unhandled failure in main-loop work: {}", e.what());
  } catch (...) {
    spdlog::error("Unhandled failure in main-loop work");
  }
  // Removing the source after one run makes timeouts fire once instead of repeating.
  return G_SOURCE_REMOVE;
}

// GLib calls this when the source is destroyed, so work that never ran is freed too.
void FreeWork(gpointer data) { delete static_cast<TWork*>(data); }

}  // namespace

TGLibMainLoop::TGLibMainLoop(GMainContext* context)
    : FContext(context ? g_main_context_ref(context) : g_main_context_ref(g_main_context_default())) {}

TGLibMainLoop::~TGLibMainLoop() { g_main_context_unref(FContext); }

void TGLibMainLoop::Attach(GSource* source, std::function<void()> fn) {
  // Sources of one priority are dispatched in the order they were attached,
  // which keeps posted work in posting order.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, RunOnce, new TWork(std::move(fn)), FreeWork);
  g_source_attach(source, FContext);
  // The context holds its own reference after attaching; this drops the creator's.
  g_source_unref(source);
}

void TGLibMainLoop::Post(std::function<void()> fn) { Attach(g_idle_source_new(), std::move(fn)); }

void TGLibMainLoop::AddTimeout(std::chrono::milliseconds interval, std::function<void()> fn) {
  Attach(g_timeout_source_new(static_cast<guint>(interval.count())), std::move(fn));
}

namespace {
std::mutex defaultMutex;
std::shared_ptr<IMainLoop> defaultLoop;
}  // namespace

std::shared_ptr<IMainLoop> IMainLoop::Default() {
  std::lock_guard lock(defaultMutex);
  // Setting a null default makes the next call here build a fresh loop.
  if (!defaultLoop) defaultLoop = std::make_shared<TGLibMainLoop>();
  return defaultLoop;
}

void IMainLoop::SetDefault(std::shared_ptr<IMainLoop> loop) {
  std::lock_guard lock(defaultMutex);
  defaultLoop = std::move(loop);
}

}  // namespace vel
