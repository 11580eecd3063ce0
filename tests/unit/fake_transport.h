#pragma once

// A transport for tests: records what the link writes and lets the test feed bytes back, optionally
// answering each written command through a reply function.

#include "link/devicelink.h"
#include "link/transport.h"

#include <QList>
#include <QTimer>

#include <functional>
#include <memory>

class FakeTransport : public orbane::link::Transport {
public:
    bool open() override {
        if (!canOpen)
            return false;
        m_open = true;
        ++opens;
        return true;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &bytes) override {
        if (!m_open)
            return false;
        written << bytes;
        if (reply) {
            const QByteArray answer = reply(bytes);
            if (!answer.isEmpty())
                QTimer::singleShot(0, this, [this, answer]() { emit received(answer); });
        }
        return true;
    }
    QString name() const override { return QStringLiteral("fake"); }
    void feed(const QByteArray &bytes) { emit received(bytes); }
    void pull(const QString &why) {
        m_open = false;
        emit lost(why);
    }

    // Puts a new fake under the link; the link owns it.
    static FakeTransport *attach(orbane::link::TRSFrm &link) {
        auto t = std::make_unique<FakeTransport>();
        FakeTransport *fake = t.get();
        link.setTransport(std::move(t));
        return fake;
    }

    bool canOpen = true;
    int opens = 0;
    QList<QByteArray> written;
    std::function<QByteArray(const QByteArray &)> reply;

private:
    bool m_open = false;
};

// A parser at the end of the chain that keeps every line offered to it and takes none.
struct CapturingParser : orbane::link::LineParser {
    QStringList lines;
    bool parse(orbane::link::TRSFrm &, const QString &s, int) override {
        lines << s;
        return false;
    }
};
