/*
 * Turns SIGINT and SIGTERM into a callback run by the event loop, through a pipe held in a file
 * static, so only one Interrupt may live at a time.
 */
#include "interrupt.h"

#include <fcntl.h>
#include <unistd.h>

namespace orbane::cli {

namespace {
int s_pipe[2] = {-1, -1};
}

Interrupt::Interrupt(std::function<void()> onInterrupt) : m_on(std::move(onInterrupt)) {
    if (::pipe(s_pipe) != 0)
        return;
    ::fcntl(s_pipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        char c = 0;
        if (::read(s_pipe[0], &c, 1) == 1) {
            m_interrupted = true;
            if (m_on)
                m_on();
        }
    });
    struct sigaction sa {};
    sa.sa_handler = [](int) {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &c, 1);
    };
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &m_oldInt);
    ::sigaction(SIGTERM, &sa, &m_oldTerm);
    m_installed = true;
}

Interrupt::~Interrupt() {
    if (!m_installed)
        return;
    ::sigaction(SIGINT, &m_oldInt, nullptr);
    ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    // The notifier goes before the descriptor it watches is closed. The old handlers are already
    // back, so a later signal no longer reaches the pipe.
    m_notifier.reset();
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

} // namespace orbane::cli
