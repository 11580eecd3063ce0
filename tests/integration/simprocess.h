#pragma once

// Runs orbane-sim as a separate process behind a pseudo-terminal, as a real instrument on a serial
// port, with its control channel on standard input.

#include "../common/spin.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

class SimProcess {
public:
    explicit SimProcess(const QStringList &extra = {}, const QString &linkName = QStringLiteral("orbane")) {
        link = dir.filePath(linkName);
        process.setProgram(QStringLiteral(ORBANE_SIM_EXE));
        process.setArguments(
            QStringList{QStringLiteral("--speed"), QStringLiteral("0"), QStringLiteral("--link"), link} + extra);
        process.start();
        started = process.waitForStarted(5000) && spinUntil([this] { return QFile::exists(link); });
    }
    ~SimProcess() {
        process.write("quit\n");
        if (!process.waitForFinished(3000))
            process.kill();
    }
    // Sends a control line and waits for its answer.
    QByteArray control(const QByteArray &line) {
        process.readAllStandardOutput();
        process.write(line + "\n");
        QByteArray answer;
        spinUntil([&] {
            answer += process.readAllStandardOutput();
            return answer.contains("ok ") || answer.contains("error");
        });
        return answer;
    }
    QTemporaryDir dir;
    QString link;
    QProcess process;
    bool started = false;
};
