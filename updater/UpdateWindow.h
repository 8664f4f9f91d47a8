#pragma once
// The updater's window: caption "Velmora Update", 535 x 166, white, centred
// on the screen, one status label and one progress bar.
#include <functional>

#include "updater/UpdateView.h"

typedef struct _GtkWidget GtkWidget;

namespace vel {

class TUpdateWindow : public IUpdateView {
 public:
  // Needs an initialised GTK. onClose: called once when the window closes.
  explicit TUpdateWindow(std::function<void()> onClose);
  ~TUpdateWindow() override;

  void Show();
  void SetCaption(const std::string& text) override;
  void SetProgress(int position) override;
  void ShowInformation(const std::string& text) override;
  void Close() override;
  bool Interactive() const override { return true; }
  bool Closed() const override { return closed_; }

 private:
  static void OnDestroy(GtkWidget* widget, void* self);

  std::function<void()> onClose_;
  GtkWidget* window_ = nullptr;
  GtkWidget* lblMain_ = nullptr;
  GtkWidget* progressMain_ = nullptr;
  bool closed_ = false;
};

}  // namespace vel
