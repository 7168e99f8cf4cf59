#pragma once
// SIGTERM (a logout or a shutdown), SIGHUP (the terminal gone) and SIGINT (Ctrl+C) as a
// call on the event loop: the handler only writes the signal's number to a socket pair,
// which a notifier reads.
#include <functional>

namespace platform {

// From now on those signals call `leave` with the signal's number, on the event loop.
// Needs the application object; a second call replaces the function.
void OnLeaveSignal(std::function<void(int signal)> leave);

}  // namespace platform
