// A scripted session with the orbane-sim executable through a real pseudo-terminal, as the program
// will talk to it: the device is opened like a serial port and commands are framed ESC ... CR LF.

#include "harness.h"

#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace simtest;

namespace {

// Runs the simulator as a child process with its link and state file in a fresh temporary
// directory, so each test starts from the default state. Instrument commands go through the
// terminal at m_fd, control lines through the standard input of m_sim.
class PtySession : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown() still runs; m_fd is then possibly
    // still -1, which is why it is checked there.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_link = m_dir.filePath(QStringLiteral("orbane"));
        m_sim.setProgram(QStringLiteral(ORBANE_SIM_EXE));
        m_sim.setArguments({QStringLiteral("--speed"), QStringLiteral("0"), QStringLiteral("--link"), m_link,
                            QStringLiteral("--state"), m_dir.filePath(QStringLiteral("state.json"))});
        m_sim.start();
        ASSERT_TRUE(m_sim.waitForStarted(5000));
        ASSERT_TRUE(m_sim.waitForReadyRead(5000));
        const QByteArray first = m_sim.readLine();
        ASSERT_TRUE(first.startsWith("instrument: /dev/")) << first.constData();
        // Both lines may have arrived in one piece. Waiting for more data would then run into the
        // time-out, so the buffer is looked at first.
        ASSERT_TRUE(m_sim.canReadLine() || m_sim.waitForReadyRead(5000));
        ASSERT_TRUE(m_sim.readLine().startsWith("link: "));
        ASSERT_TRUE(spinUntil([&] { return QFile::exists(m_link); }));
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        m_fd = ::open(m_link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(m_fd, 0);
        // Raw mode is needed for the framing: with usual terminal settings a received CR turns
        // into LF, so ask() would never find CR LF, and echo would send the replies back to the
        // simulator.
        termios t{};
        ASSERT_EQ(::tcgetattr(m_fd, &t), 0);
        ::cfmakeraw(&t);
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    void TearDown() override {
        if (m_fd >= 0)
            ::close(m_fd);
        // A test may have stopped the simulator itself. waitForFinished() then returns false at
        // once and kill() has no process left to end.
        m_sim.write("quit\n");
        if (!m_sim.waitForFinished(5000))
            m_sim.kill();
    }
    // Sends a command and collects lines until one contains `until` (or the time-out).
    QList<QByteArray> ask(const QByteArray &command, const QByteArray &until, int timeoutMs = 10000) {
        const QByteArray framed = "\x1b" + command + "\r\n";
        EXPECT_EQ(::write(m_fd, framed.constData(), static_cast<size_t>(framed.size())), framed.size());
        QList<QByteArray> lines;
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            int nl;
            // Complete lines are taken out before more is read; a partial line waits in m_buffer
            // for its rest. Whatever follows the matching line also stays there and is returned by
            // the next call, so `until` should name the last line of a reply.
            while ((nl = m_buffer.indexOf("\r\n")) >= 0) {
                lines << m_buffer.left(nl);
                m_buffer.remove(0, nl + 2);
                if (lines.last().contains(until))
                    return lines;
            }
            pollfd p{m_fd, POLLIN, 0};
            // Waiting in steps of 100 ms lets the loop look at the deadline even when nothing
            // arrives.
            if (::poll(&p, 1, 100) > 0) {
                char buf[8192];
                const ssize_t n = ::read(m_fd, buf, sizeof buf);
                if (n > 0)
                    m_buffer.append(buf, static_cast<int>(n));
            }
        }
        ADD_FAILURE() << "no " << until.constData() << " after " << command.constData();
        return lines;
    }
    QTemporaryDir m_dir;
    QString m_link;
    QProcess m_sim;
    int m_fd = -1;
    QByteArray m_buffer;
};

TEST_F(PtySession, ScriptedSessionParsesBack) {
    const QByteArray banner = ask("I", "ORBA NE").last();
    EXPECT_EQ(cols(banner, 18, 22), QByteArray("12345"));
    const QByteArray battery = ask("B", "Battery").last();
    EXPECT_GT(decv(cols(battery, 9, 13)), 3000);

    m_sim.write("sample glass-b\n");
    // The answer is awaited before measuring, because standard input and the terminal are separate
    // channels with no order between them.
    ASSERT_TRUE(m_sim.waitForReadyRead(5000));
    EXPECT_TRUE(m_sim.readLine().startsWith("ok sample"));
    const QList<QByteArray> f365 = ask("FS10000", "FSFINISH");
    int points = 0;
    for (const QByteArray &l : f365)
        if (l.startsWith("SPC"))
            points += 10;
    EXPECT_EQ(points, 580);
    EXPECT_NEAR(decv(cols(Harness::find(f365, "Peak"), 22, 26)), 405, 3);

    const QByteArray mkr = ask("KR 100", "MKR").last();
    EXPECT_EQ(cols(mkr, 6, 6), QByteArray("1"));
    const QList<QByteArray> dump = ask("MR", "ENDMBUFFER");
    EXPECT_TRUE(dump.first().startsWith("MBUFFER"));
    EXPECT_EQ(dump.size(), 2 + 12 + 1); // the demo memory plus the new record
    const QList<QByteArray> ka = ask("KA", "FCONEND");
    EXPECT_EQ(ka.size(), 6);
    EXPECT_EQ(cols(ka[1], 14, 17), QByteArray("017C")); // first peak wavelength 380 nm

    // Writes 0190 (400) over the default 017C (380) and reads it back with two different commands.
    // ED 3F then has to bring the default back, which the last EG proves.
    EXPECT_TRUE(ask("EP 57F12 0190", "EE_PUT").last().startsWith("EE_PUTU"));
    EXPECT_EQ(cols(ask("EG 57F12", "EE_GET").last(), 17, 20), QByteArray("0190"));
    EXPECT_EQ(cols(ask("Er 57F12", "EE_R4L").last(), 17, 20), QByteArray("0190"));
    const QList<QByteArray> ed = ask("ED 3F", "UV 256 Calib Data Default Saved to EEPROM");
    EXPECT_EQ(ed.size(), 6);
    EXPECT_EQ(cols(ask("EG 57F12", "EE_GET").last(), 17, 20), QByteArray("017C"));

    // The state file follows the instrument.
    m_sim.write("quit\n");
    // The state file is read only after the process has ended, when nothing can still be writing
    // it.
    ASSERT_TRUE(m_sim.waitForFinished(5000));
    QFile state(m_dir.filePath(QStringLiteral("state.json")));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_TRUE(state.readAll().contains("orbane-sim-state 1"));
    EXPECT_FALSE(QFile::exists(m_link)); // the link goes with the simulator
}

TEST_F(PtySession, OpensLikeASerialPortAt256000Baud) {
    QSerialPort port(m_link);
    port.setBaudRate(256000);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    EXPECT_EQ(port.baudRate(), 256000);
    port.write("\x1b" "I\r\n");
    QByteArray got;
    // The reply may come in pieces, so they are joined until a line end appears. m_fd is open on
    // the same terminal, but nothing reads from it in this test and it takes no bytes away.
    ASSERT_TRUE(spinUntil([&] {
        port.waitForReadyRead(20);
        got += port.readAll();
        return got.contains("\r\n");
    }));
    EXPECT_TRUE(got.startsWith("ORBA NE")) << got.constData();
}

} // namespace
