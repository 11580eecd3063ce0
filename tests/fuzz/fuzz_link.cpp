// The instrument's byte stream into the whole receive path of a session: line assembly, the receive
// log and every reply parser the session plugs in (spectra, memory records, screen rows, CVI curves,
// confirmations). The input is cut into pieces of sizes taken from its first two bytes, as a serial
// port delivers it. Invariants: nothing outside the record arrays is touched (the sanitizers), no
// curve grows beyond what the protocol can send, and the receive log stays within its limits.

#include "../unit/fake_transport.h"
#include "fuzzcheck.h"

#include "records/devicerecords.h"
#include "session/instrumentsession.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>

using namespace orbane;

namespace {

// Points of one curve the instrument can send: 310..889 nm at 1 nm, twice (CVI's two blocks) with room.
constexpr int kMaxCurvePoints = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    ensureApplication();
    static QTemporaryDir home;
    resetDeviceState();
    session::InstrumentSession session(home.path() + QLatin1Char('/'));
    FakeTransport *fake = FakeTransport::attach(session.link());
    session.link().openPort();
    std::uint32_t seed = size >= 2 ? (data[0] << 8 | data[1]) : 1;
    std::size_t at = size >= 2 ? 2 : 0;
    while (at < size) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t piece = std::min<std::size_t>(size - at, 1 + (seed >> 16) % 600);
        fake->feed(QByteArray(reinterpret_cast<const char *>(data + at), static_cast<qsizetype>(piece)));
        at += piece;
    }
    QCoreApplication::processEvents();
    for (ChartModel *chart : {&session.ResChart, &session.FreqChart, &session.RSChart, &session.UVDChart,
                              &session.VISRELChart, &session.PHFChart, &session.DullnessChart, &session.DataChart})
        for (int i = 0; i < chart->seriesCount(); ++i)
            FUZZ_CHECK(chart->series(i).points.size() <= kMaxCurvePoints);
    FUZZ_CHECK(session.link().RxMemo().lines().size() <= 5001);
    FUZZ_CHECK(session.MessGrid.resultCount() <= static_cast<int>(size / 100) + 1);
    return 0;
}
