/*
 * Starts one child process per call, blocks until it ends or a minute has passed, and returns what
 * it left behind, so calls share only the home folder and the port named in their arguments.
 */
#pragma once

// Runs orbane-cli as a separate process and collects its exit status and output.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

struct CliRun {
    // Stays -1 when the process does not start or is killed after the timeout, which matches no
    // status a test expects.
    int code = -1;
    QByteArray out, err;
};

inline CliRun cli(const QStringList &args, const QString &home, const QString &locale = QString()) {
    QProcess p;
    if (!locale.isEmpty()) {
        // Starts from the inherited environment because setProcessEnvironment replaces it as a
        // whole.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LC_ALL", "LANG", "LC_NUMERIC"})
            env.insert(QString::fromLatin1(name), locale);
        p.setProcessEnvironment(env);
    }
    p.setProgram(QStringLiteral(ORBANE_CLI_EXE));
    p.setArguments(QStringList{QStringLiteral("--home"), home} + args);
    p.start();
    CliRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        return r;
    }
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
