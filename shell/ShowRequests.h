#pragma once
// The first instance's side of the single-instance guard: the main loop
// watches the listening socket and calls onShow for each "show" request of a
// later instance.
#include <glib.h>

#include <functional>

namespace vel {

class TShowRequests {
 public:
  // Watches listenFd on the default main context until Stop.
  TShowRequests(int listenFd, std::function<void()> onShow);
  ~TShowRequests();
  TShowRequests(const TShowRequests&) = delete;
  TShowRequests& operator=(const TShowRequests&) = delete;

 private:
  static gboolean OnReadable(gint fd, GIOCondition, gpointer self);

  std::function<void()> FOnShow;
  guint FSource = 0;
};

}  // namespace vel
