#include "interrupt.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orbane::cli {

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void onSignal(int sig) {
    // Only what is safe in a signal handler: one write; the second signal ends the program.
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    std::signal(sig, SIG_DFL);
}

} // namespace

Interrupt::Interrupt(std::function<void()> onInterrupt) : m_on(std::move(onInterrupt)) {
    if (g_pipe[0] < 0 && ::pipe(g_pipe) != 0)
        return;
    for (int fd : g_pipe)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this]() {
        char buffer[16];
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        m_interrupted = true;
        if (m_on)
            m_on();
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

Interrupt::~Interrupt() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

} // namespace orbane::cli
