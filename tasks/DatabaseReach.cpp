/*
 * Decides by exception type whether a failed database call deserves a retry: lost connections and
 * HTTP 5xx count as unreachable, so 503 does and 404 does not.
 */
#include "tasks/DatabaseReach.h"

#include "couch/CouchErrors.h"

namespace vel {

bool IsDatabaseUnreachable(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const ECouchError_ServerOff&) {
    return true;
  } catch (const EHttpConnectionError&) {
    return true;
  } catch (const EHttpError& e) {
    return e.StatusCode() >= 500;
  } catch (...) {
    return false;
  }
}

void MarkWhenUnreachable(TJson& status) {
  // Outside a handler the current exception is null, so status stays untouched.
  if (IsDatabaseUnreachable(std::current_exception())) status["unreachable"] = true;
}

}  // namespace vel
