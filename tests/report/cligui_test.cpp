// orbane-cli makes documents without any display: their commands get a QGuiApplication on the
// offscreen platform even when the environment names one that needs a display.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(CliGui, DocumentCommandStartsWithoutADisplay) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORBANE_CLI_EXE), {QStringLiteral("--home"), home.path(), QStringLiteral("verify")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray err = p.readAllStandardError();
    // A platform needing a display would abort at the application's start; the command instead
    // reaches its own argument check.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.constData();
    EXPECT_FALSE(err.contains("could not connect to display")) << err.constData();
    EXPECT_FALSE(err.contains("platform plugin")) << err.constData();
    EXPECT_TRUE(err.contains("orbane-cli: ")) << err.constData();
}

} // namespace
