#pragma once

// Ctrl+C and termination for long commands: while an Interrupt object lives, SIGINT and SIGTERM do
// not end the program at once; they reach the event loop (through a pipe the signal handler writes one
// byte into) and call the given function there, which stops the running procedure, so the command
// can put the instrument back as it found it and say so. A second signal ends the program as usual.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace orbane::cli {

class Interrupt : public QObject {

public:
    explicit Interrupt(std::function<void()> onInterrupt);
    ~Interrupt() override;
    bool interrupted() const { return m_interrupted; }

private:
    std::function<void()> m_on;
    QSocketNotifier *m_notifier = nullptr;
    bool m_interrupted = false;
};

} // namespace orbane::cli
