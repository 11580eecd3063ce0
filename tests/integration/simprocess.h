#pragma once

// Runs orbane-sim as a separate process behind a pseudo-terminal, as a real instrument on a serial
// port, with its control channel on standard input.

#include "../common/spin.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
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
    // The commands the simulator received since it was last asked (its control line "received";
    // "stage received" for the linear stage).
    QStringList received(const QByteArray &controlLine = "received") {
        process.readAllStandardOutput();
        process.write(controlLine + "\n");
        QByteArray answer;
        spinUntil([&] {
            answer += process.readAllStandardOutput();
            // Lines the simulator printed before (its start-up lines) are not the answer.
            const qsizetype at = answer.indexOf("ok received");
            return at >= 0 && answer.indexOf('\n', at) >= 0;
        });
        // One answer line: "ok received N: A; B; C" ("ok received 0:" when nothing came).
        QString text = QString::fromLatin1(answer.mid(answer.indexOf("ok received")));
        text = text.left(static_cast<int>(text.indexOf(QLatin1Char('\n')))).trimmed();
        const int colon = static_cast<int>(text.indexOf(QLatin1Char(':')));
        if (!text.startsWith(QLatin1String("ok received")) || colon < 0)
            return {QStringLiteral("bad answer: ") + text};
        const QString list = text.mid(colon + 1).trimmed();
        return list.isEmpty() ? QStringList() : list.split(QStringLiteral("; "));
    }
    QTemporaryDir dir;
    QString link;
    QProcess process;
    bool started = false;
};
