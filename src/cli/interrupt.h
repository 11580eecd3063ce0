#pragma once

// Ctrl+C (and termination) for long commands: while an Interrupt object lives, SIGINT and SIGTERM do
// not end the program at once. The handler only writes a byte into a pipe; the event loop (running
// inside the procedure's waits) reads it and calls the given function, which stops the running
// procedure, so the command can put the instrument back as it found it and say so. The old handlers
// come back when the object ends.

#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <memory>

namespace orbane::cli {

class Interrupt {
public:
    explicit Interrupt(std::function<void()> onInterrupt);
    ~Interrupt();
    Interrupt(const Interrupt &) = delete;
    Interrupt &operator=(const Interrupt &) = delete;
    bool interrupted() const { return m_interrupted; }

private:
    std::function<void()> m_on;
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_oldInt {}, m_oldTerm {};
    bool m_installed = false;
    bool m_interrupted = false;
};

} // namespace orbane::cli
