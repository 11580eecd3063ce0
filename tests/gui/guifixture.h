#pragma once

// Shared by the window tests: a fresh program folder for each test (the shipped language files and an
// ORBANEConnect.INI), the program started in it on the demo instrument, and finding and clicking
// controls by the objectName they carry.

#include "app/application.h"
#include "app/mainwindow.h"
#include "link/devicelinkwindow.h"
#include "link/selectcomport.h"
#include "records/devicerecords.h"
#include "settings/aboutwindow.h"
#include "settings/passwordwindow.h"
#include "settings/softwaresettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Types a name into a save dialog's name field, as the operator does (selectFile() leaves a field
// that has the focus alone), and accepts the dialog.
inline bool typeFileName(QFileDialog *d, const QString &path) {
    auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit)
        return false;
    edit->setText(path);
    QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    return true;
}

// How long a test waits for the demo instrument: a measurement, a record, an upload.
constexpr int kDemoTimeoutMs = 20000;

// A test's program; deleting it deletes its windows too.
using RunningApplication = std::unique_ptr<orbane::gui::Application>;

class GuiFixture {
protected:
    // The program folder of the running test, with a trailing '/'.
    QString home() const { return m_dir ? m_dir->path() + QLatin1Char('/') : QString(); }

    // A new program folder with the English and German language files and ini as ORBANEConnect.INI.
    bool prepareHome(const QByteArray &ini) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid() || !QDir().mkpath(home() + QStringLiteral("Language")))
            return false;
        for (const char *lang : {"English", "Deutsch"})
            if (!QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/Language/%1.txt").arg(QLatin1String(lang)),
                             home() + QStringLiteral("Language/%1.txt").arg(QLatin1String(lang))))
                return false;
        QFile f(home() + QStringLiteral("ORBANEConnect.INI"));
        return f.open(QIODevice::WriteOnly) && f.write(ini) == ini.size();
    }

    // The program in a new program folder (see prepareHome) on the demo instrument with sample under
    // it (a simulator sample name; empty: the simulator's own), started: windows created, main window
    // shown. Null when the folder could not be made or the start failed.
    RunningApplication startApplication(const QByteArray &ini, const QString &sample = QString()) {
        orbane::resetDeviceState();
        if (!prepareHome(ini))
            return nullptr;
        RunningApplication app(new orbane::gui::Application(home(), QStringLiteral("demo")));
        app->setDemoSample(sample);
        if (!app->start())
            return nullptr;
        return app;
    }

    static QByteArray readAll(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The one child of root named objectName; null (with a warning naming it) when there is none or
    // more than one, so a test never clicks the wrong control.
    template <typename T = QAbstractButton> static T *child(QObject *root, const char *objectName) {
        const QList<T *> found = root->findChildren<T *>(QString::fromLatin1(objectName));
        if (found.size() != 1) {
            qWarning("%d controls named %s", static_cast<int>(found.size()), objectName);
            return nullptr;
        }
        return found.first();
    }

    // Clicks the button named objectName below root; false when there is no such single button or it
    // is disabled.
    static bool click(QObject *root, const char *objectName) {
        QAbstractButton *b = child(root, objectName);
        if (!b || !b->isEnabled())
            return false;
        b->click();
        return true;
    }

    // Deals with the modal dialogs the code under test opens next, in order: a timer offers each new
    // active modal widget to the first waiting step, which returns true once it has handled it (and
    // closed it). Steps not reached within timeoutMs are dropped, so a missing dialog fails the test's
    // own checks instead of hanging it. A step closes its dialog with a queued call (accept, a button
    // click), so a dialog the closing opens is offered to the next step.
    using ModalStep = std::function<bool(QWidget *)>;
    static void answerModals(QList<ModalStep> steps, int timeoutMs = 10000) {
        auto *timer = new QTimer(qApp);
        auto pending = std::make_shared<QList<ModalStep>>(std::move(steps));
        auto handled = std::make_shared<QPointer<QWidget>>();
        const QDeadlineTimer deadline(timeoutMs);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, pending, handled, deadline]() {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal != handled->data() && !pending->isEmpty() && pending->first()(modal)) {
                *handled = modal;
                pending->removeFirst();
            }
            if (pending->isEmpty() || deadline.hasExpired())
                timer->deleteLater();
        });
        timer->start(20);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
