#pragma once
// The main loop on a GLib main context (the program's GTK main loop, or a
// context of its own). Posted work and timers become sources of the context,
// dispatched by whichever thread iterates it.
#include <glib.h>

#include "tasks/MainLoop.h"

namespace vel {

class TGLibMainLoop : public IMainLoop {
 public:
  // context: nullptr for the global default main context.
  explicit TGLibMainLoop(GMainContext* context = nullptr);
  ~TGLibMainLoop() override;
  TGLibMainLoop(const TGLibMainLoop&) = delete;
  TGLibMainLoop& operator=(const TGLibMainLoop&) = delete;

  void Post(std::function<void()> fn) override;
  void AddTimeout(std::chrono::milliseconds interval, std::function<void()> fn) override;

  GMainContext* Context() const { return FContext; }

 private:
  void Attach(GSource* source, std::function<void()> fn);

  GMainContext* FContext;
};

}  // namespace vel
