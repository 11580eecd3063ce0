#pragma once

// A transport that passes everything through to another one and keeps what the program wrote, so a
// window test can see the commands a button sent.

#include "link/transport.h"

#include <QByteArrayList>

#include <memory>

class TransportSpy : public orbane::link::Transport {
public:
    explicit TransportSpy(std::unique_ptr<orbane::link::Transport> inner) : m_inner(std::move(inner)) {
        connect(m_inner.get(), &Transport::received, this, &Transport::received);
        connect(m_inner.get(), &Transport::lost, this, &Transport::lost);
    }

    bool open() override { return m_inner->open(); }
    void close() override { m_inner->close(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    bool write(const QByteArray &bytes) override {
        m_written += bytes;
        return m_inner->write(bytes);
    }
    void purge() override { m_inner->purge(); }
    QString name() const override { return m_inner->name(); }
    QString errorString() const override { return m_inner->errorString(); }

    // The commands written so far, without ESC and line end, oldest first.
    QByteArrayList commands() const {
        QByteArrayList out;
        for (QByteArray c : m_written.split('\n')) {
            if (c.endsWith('\r'))
                c.chop(1);
            if (c.startsWith('\x1b'))
                out << c.mid(1);
        }
        return out;
    }
    void clear() { m_written.clear(); }

private:
    std::unique_ptr<orbane::link::Transport> m_inner;
    QByteArray m_written;
};
