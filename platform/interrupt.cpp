/*
 * Records the first SIGINT or SIGTERM for a program that polls for it, or has a separate thread
 * wait for either signal and run a cleanup. The handler and interrupt_signal share just one atomic
 * number.
 */
#include "interrupt.h"

#include <signal.h>

#include <atomic>
#include <thread>

namespace veltrano::platform {
namespace {

std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

void remember(int signal) {
    // The exchange succeeds only while the number is still 0, so a later signal never overwrites
    // the first.
    int none = 0;
    received.compare_exchange_strong(none, signal);
}

void install(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // SA_RESETHAND drops the handler on delivery, so the same signal again takes its default
    // action.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void catch_interrupts() {
    install(remember);
}

int interrupt_signal() {
    return received.load(std::memory_order_relaxed);
}

void end_on_interrupt(std::function<void()> cleanup) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([stops, cleanup = std::move(cleanup)] {
        int signal = 0;
        while (sigwait(&stops, &signal) != 0) {
        }
        cleanup();
        ::signal(signal, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
        raise(signal);
    }).detach();
}

}  // namespace veltrano::platform
