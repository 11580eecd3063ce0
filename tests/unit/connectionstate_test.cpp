// The session's connection state: closed / connecting / connected / lost, driven by the connect, the
// port's openings and closings, its loss and the choice of another port, on a fake port.

#include "fake_transport.h"
#include "records/devicerecords.h"
#include "session/instrumentsession.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace orbane;
using session::ConnectionState;
using State = ConnectionState;

namespace {

// What the steps of a case work on: the session, the fake port attached to its link, and the
// result of the last call that a check wants to see.
struct Env {
    session::InstrumentSession &session;
    FakeTransport *fake;
    Result result;

    link::TRSFrm &link() { return session.link(); }
    void answerIdentification() {
        // Replies only to the identification command, recognised by its framed ending. Anything
        // else gets an empty answer, which stands for silence.
        fake->reply = [](const QByteArray &command) {
            return command.contains("I\r\n") ? QByteArray("ORBA NE SPECTRO V1.00 SN 12345\r\n") : QByteArray();
        };
    }
    // Opens the port the way a measurement does: inside a procedure, without a connect.
    void openInProcedure() {
        // The result is assigned when run returns, so the body has finished by then and the port's
        // state changes have been caused.
        result = session.run(QStringLiteral("measurement"),
                             [this](session::Procedure &) {
                                 return link().openPort() ? Result::success() : Result::failure(QStringLiteral("not open"));
                             });
    }
    int identifications() const {
        int n = 0;
        // Counts the writes that contain the command, so repeated attempts add up, one for each
        // write.
        for (const QByteArray &w : fake->written)
            n += w.contains("I\r\n") ? 1 : 0;
        return n;
    }
};

// One scenario: the steps, the state changes they must cause, and an optional check of what the
// states do not show. The initial Closed is not a change and is not listed.
struct Case {
    const char *name;
    std::function<void(Env &)> steps;
    std::vector<State> expected; // every change, in order
    std::function<void(const Env &)> check;
};

// The table must stand before the instantiation at the end, which reads it while the program's
// static objects are being initialised in order of definition.
const Case kCases[] = {
    {"ImplicitOpenByAMeasurementIsConnected", [](Env &e) { e.openInProcedure(); }, {State::Connected}, {}},
    {"ConnectThatIsAnswered",
     [](Env &e) {
         // The reply has to be in place before identify, which returns only when the attempts are
         // over.
         e.answerIdentification();
         e.result = e.session.identify();
     },
     {State::Connecting, State::Connected},
     [](const Env &e) { EXPECT_TRUE(e.result.ok) << e.result.text().toStdString(); }},
    // Regression: the attempts open and close the port, which must not show as connected and closed.
    {"SilentInstrumentEndsClosedAfterFiveAttempts", [](Env &e) { e.result = e.session.identify(); },
     {State::Connecting, State::Closed},
     [](const Env &e) {
         EXPECT_FALSE(e.result.ok);
         // Running out of attempts is a failure but not a stop; stopped is kept for a cancelled
         // procedure.
         EXPECT_FALSE(e.result.stopped);
         EXPECT_TRUE(e.result.error.contains(QLatin1String("fake"))) << e.result.error.toStdString();
         EXPECT_EQ(e.identifications(), link::TRSFrm::kIdentifyAttempts);
     }},
    {"PortThatDoesNotOpenIsNamed",
     [](Env &e) {
         e.fake->canOpen = false;
         e.result = e.session.identify();
     },
     {State::Connecting, State::Closed},
     [](const Env &e) {
         EXPECT_TRUE(e.result.error.startsWith(QLatin1String("cannot open the port fake")))
             << e.result.error.toStdString();
     }},
    {"CancelEndsTheConnectAtOnce",
     [](Env &e) {
         // The case supplies its own procedure, so that it has something to stop while identify is
         // running.
         session::Procedure p(QStringLiteral("identification"));
         // The slot runs directly inside the signal, in the same thread, so the stop takes effect
         // in the middle of the connect and not after it.
         QObject::connect(&p, &session::Procedure::progressChanged, &p, [&p](int value, int) {
             if (value == 0)
                 p.stop();
         });
         e.result = e.session.identify(p);
     },
     {State::Connecting, State::Closed},
     [](const Env &e) {
         EXPECT_TRUE(e.result.stopped);
         // The stop may come before the first command or just after it, so both 0 and 1 are
         // accepted. Further attempts are not.
         EXPECT_LE(e.identifications(), 1);
         EXPECT_FALSE(e.fake->isOpen());
     }},
    {"DisconnectAfterConnect",
     [](Env &e) {
         e.answerIdentification();
         e.session.identify();
         e.link().RSDisconnect();
     },
     {State::Connecting, State::Connected, State::Closed}, {}},
    {"LostPortThenReopenedBySending",
     [](Env &e) {
         e.openInProcedure();
         // The loss comes between two procedures. The second opening leads straight from Lost to
         // Connected, without Connecting, because no identification is involved.
         e.fake->pull(QStringLiteral("unplugged"));
         e.openInProcedure();
     },
     {State::Connected, State::Lost, State::Connected}, {}},
    {"LostPortStaysLostAfterTheProcedure",
     [](Env &e) {
         // Here the port goes while the procedure is still running. Its failing end must not turn
         // Lost into Closed.
         e.result = e.session.run(QStringLiteral("measurement"), [&e](session::Procedure &) {
             e.link().openPort();
             e.fake->pull(QStringLiteral("unplugged"));
             return Result::failure(QStringLiteral("port lost"));
         });
     },
     {State::Connected, State::Lost}, {}},
    {"AnotherPortChosenIsClosed",
     [](Env &e) {
         // The port is opened first, since choosing another one changes the state only if there is
         // something to close.
         e.openInProcedure();
         e.session.usePath(QStringLiteral("demo")); // no demo factory: nothing to open
     },
     {State::Connected, State::Closed}, {}},
};

class ConnectionStateTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConnectionStateTest, Transitions) {
    const Case &c = GetParam();
    // The device state outlives a single session, so it is reset to keep one case from influencing
    // the next.
    orbane::resetDeviceState();
    // Declared before the session so that the folder is removed only after the session is gone.
    QTemporaryDir home;
    session::InstrumentSession s(home.path() + QLatin1Char('/'));
    // Shrinks the link's waits to a thousandth; otherwise the silent case would sit through five
    // full timeouts.
    s.link().setTimeScale(0.001);
    Env env{s, FakeTransport::attach(s.link()), Result()};
    ASSERT_EQ(s.connectionState(), State::Closed);
    std::vector<State> seen;
    // Connected after the check for Closed and before the steps, so seen holds exactly the changes
    // caused by the case.
    QObject::connect(&s, &session::InstrumentSession::connectionStateChanged, &s,
                     [&seen](State st) { seen.push_back(st); });
    c.steps(env);
    // The states are compared as names so that a failure prints readable text. Order and
    // repetitions count: an extra Closed between two attempts would fail.
    std::vector<std::string> names, want;
    for (State st : seen)
        names.push_back(session::connectionStateName(st).toStdString());
    for (State st : c.expected)
        want.push_back(session::connectionStateName(st).toStdString());
    EXPECT_EQ(names, want);
    EXPECT_EQ(s.connectionState(), c.expected.empty() ? State::Closed : c.expected.back());
    // Panel 0 names the port only while it is connected.
    EXPECT_EQ(s.connectionText().startsWith(QLatin1String("ORBANE NC")),
              s.connectionState() == State::Closed || s.connectionState() == State::Lost);
    // Calling an empty std::function throws, and several cases have no check.
    if (c.check)
        c.check(env);
}

// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Session, ConnectionStateTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
