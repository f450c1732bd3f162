#include "platform/interrupt.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

namespace veltrano::platform {
namespace {

std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

void remember(int signal) {
    int none = 0;
    received.compare_exchange_strong(none, signal);
}

void install(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // Kept until the program ends: a second interrupt during the clean-up must not end
    // it by the default action halfway.
    action.sa_flags = SA_RESTART;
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

namespace {

struct Watch {
    sigset_t stops;
    std::function<void()> cleanup;
};

void* watch_for_stop(void* arg) {
    Watch* watch = static_cast<Watch*>(arg);
    int signal = 0;
    while (sigwait(&watch->stops, &signal) != 0) {
    }
    // This runs on an ordinary thread, not in a handler, so the cleanup may take locks and
    // allocate.
    watch->cleanup();
    ::signal(signal, SIG_DFL);
    // raise aims at this thread, where a blocked signal would merely stay pending.
    pthread_sigmask(SIG_UNBLOCK, &watch->stops, nullptr);
    raise(signal);
    return nullptr;
}

}  // namespace

bool end_on_interrupt(std::function<void()> cleanup) {
    // Made once and kept: the watching thread reads it until the program ends.
    static Watch watch;
    sigemptyset(&watch.stops);
    sigaddset(&watch.stops, SIGINT);
    sigaddset(&watch.stops, SIGTERM);
    watch.cleanup = std::move(cleanup);
    sigset_t before;
    // Blocked before the thread is created, because it inherits this mask; the old one is kept for
    // a failed start.
    pthread_sigmask(SIG_BLOCK, &watch.stops, &before);
    // A small stack: the sorter may run under a tight address-space limit.
    pthread_attr_t attributes;
    pthread_t thread;
    const bool started = pthread_attr_init(&attributes) == 0 &&
                         pthread_attr_setstacksize(&attributes, 64 * 1024) == 0 &&
                         pthread_create(&thread, &attributes, watch_for_stop, &watch) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return false;
    }
    pthread_detach(thread);
    return true;
}

}  // namespace veltrano::platform
