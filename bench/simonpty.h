#pragma once

// orbane-sim in a process of its own behind a pseudo-terminal at the given pace; quit when dropped.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

struct SimOnPty {
    explicit SimOnPty(double pace) {
        link = dir.filePath(QStringLiteral("orbane"));
        process.start(QStringLiteral(ORBANE_SIM_EXE),
                      {QStringLiteral("--speed"), QString::number(pace), QStringLiteral("--link"), link});
        QElapsedTimer t;
        t.start();
        while (process.waitForStarted(5000) && !QFile::exists(link) && t.elapsed() < 5000)
            QThread::msleep(10);
    }
    ~SimOnPty() {
        process.write("quit\n");
        if (!process.waitForFinished(3000))
            process.kill();
    }
    QTemporaryDir dir;
    QString link;
    QProcess process;
};
