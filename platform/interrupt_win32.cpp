#include "platform/interrupt.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace veltrano::platform {
namespace {

std::atomic<int> received{0};
std::function<void()> stop_cleanup;

// Ctrl+C and Ctrl+Break count as SIGINT; closing the console as SIGTERM.
int signal_of(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
}

BOOL WINAPI remember(DWORD event) {
    int none = 0;
    // Every one is taken, so that a second one does not cut the clean-up short.
    received.compare_exchange_strong(none, signal_of(event));
    return TRUE;
}

BOOL WINAPI clean_up(DWORD) {
    if (stop_cleanup) stop_cleanup();
    return FALSE;
}

}  // namespace

void catch_interrupts() {
    SetConsoleCtrlHandler(remember, TRUE);
}

int interrupt_signal() {
    return received.load(std::memory_order_relaxed);
}

bool end_on_interrupt(std::function<void()> cleanup) {
    stop_cleanup = std::move(cleanup);
    return SetConsoleCtrlHandler(clean_up, TRUE) != 0;
}

}  // namespace veltrano::platform
