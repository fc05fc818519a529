#include "app/common/ExitSignals.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace dl::app {

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void OnExitSignal(int signal) {
    // The first one counts: a second Ctrl-C while the game saves changes nothing.
    if (caught == 0)
        caught = signal;
}

} // namespace

void InstallExitSignals() {
    struct sigaction action {};
    action.sa_handler = OnExitSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaction(s, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

int ExitSignal() {
    return caught;
}

void EndBySignal(int signal) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal); // a signal whose default is to go on
}

} // namespace dl::app
