// Interrupts from the user or the system (SIGINT, SIGTERM; the console's Ctrl+C on
// Windows) as a request to cancel the run, for the command-line programs. The one
// place that installs signal handlers (interrupt_posix.cpp).
#pragma once

#include <functional>

namespace veltrano::platform {

// From now on SIGINT and SIGTERM are only remembered, the first one's number kept, until
// the program ends: the run stops and cleans up, however many come. Call it first
// thing, so that none arrives before it.
void catch_interrupts();

// 0 until an interrupt came, then its signal number. Safe from any thread.
int interrupt_signal();
// True once an interrupt came.
inline bool interrupted() {
    return interrupt_signal() != 0;
}

// The exit code of a program that ended on `signal`, as a shell reports it: 130 for
// SIGINT, 143 for SIGTERM.
inline int interrupt_exit_code(int signal) {
    return 128 + signal;
}

// On SIGINT or SIGTERM `cleanup` runs on a thread of its own, then the program ends by
// the signal as it would have without it. Call it once, before any other thread
// starts: the threads started later inherit the blocked signals. False, changing
// nothing, when the thread cannot start.
bool end_on_interrupt(std::function<void()> cleanup);

}  // namespace veltrano::platform
