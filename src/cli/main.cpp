// orbane-cli: the device link for scripts and automation, without widgets.
//
// Exit status: 0 success, 2 bad usage, 3 the port cannot be opened or a reply did not come in time.

#include "records/chartmodel.h"
#include "acquisition/curvefiles.h"
#include "records/devicerecords.h"
#include "acquisition/measurementtable.h"
#include "acquisition/memoryreader.h"
#include "acquisition/spectralreader.h"
#include "analysis/numeric.h"
#include "analysis/peakanalysis.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "link/eeprommap.h"
#include "link/porttable.h"
#include "settings/configfiles.h"
#include "settings/programfolder.h"
#include "siminstrument.h"
#include "simport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace orbane;
using namespace orbane::link;

namespace {

int fail(int code, const QString &message) {
    std::fprintf(stderr, "orbane-cli: %s\n", qPrintable(message));
    return code;
}

void out(const QString &line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
}

const char *const kUsage = "usage: orbane-cli [--port PATH|demo] [--home DIR] COMMAND\n"
                           "commands:\n"
                           "  identify\n"
                           "  battery\n"
                           "  raw TEXT [--wait TEXT] [--timeout MS]\n"
                           "  eeprom get ADDR\n"
                           "  eeprom put ADDR VALUE\n"
                           "  config read\n"
                           "  config write NAME=VALUE...\n"
                           "  measure F256|F365|VIS|PH365|TRANS|UVD256|UVD365 [--out FILE.txt|FILE.xml|FILE.xls]\n"
                           "  record F256|F365|VIS [--out FILE.txt|FILE.xls|FILE.xlsx|FILE.xml]\n"
                           "  upload [--out FILE.txt|FILE.xls|FILE.xlsx|FILE.xml] [--timeout MS]\n"
                           "  analyze-peaks FILE.xml [--settings NAME=VALUE,...]";

bool parseHex(const QString &s, quint32 *v, int maxDigits) {
    if (s.isEmpty() || s.size() > maxDigits)
        return false;
    bool ok = false;
    *v = s.toUInt(&ok, 16);
    return ok;
}

int userItem(const QString &name) {
    for (int i = 0; i < kUserEepromCount; ++i)
        if (name.compare(QLatin1String(SUSEREEPROM[static_cast<size_t>(i)]), Qt::CaseInsensitive) == 0 ||
            (i == EE_TOLPPos && name.compare(QLatin1String("EE_TOLPPos"), Qt::CaseInsensitive) == 0))
            return i;
    return -1;
}

// The curve of an XML curve file analysed with the instrument's peak settings (read from the
// instrument when a port is given) or with the given ones.
int analyzePeaks(const QString &file, const QString &settingsText, TRSFrm *link) {
    using orbane::ORBANE;
    orbane::ChartModel chart(QStringLiteral("curve"), 1);
    if (!acquisition::ReadXMLCurve(file, chart, 0, 1))
        return fail(2, QStringLiteral("cannot read %1").arg(file));
    if (chart.series(0).points.isEmpty())
        return fail(2, QStringLiteral("%1 holds no curve 1").arg(file));
    // Start from the settings a new instrument has; the instrument's own replace them when connected.
    const int defaults[] = {380, 750, 3, 405, 540, 610, 15, 8, 10, 50, 20, 10};
    for (int i = 0; i < 12; ++i)
        ORBANE.USEREE.set(EE_FIRSTPEAK + i, static_cast<std::int16_t>(defaults[i]));
    if (link) {
        link->GetPeakValues();
        if (!link->WaitString.contains(QLatin1String("EE_GET")))
            return fail(3, QStringLiteral("the instrument did not send its peak settings"));
    }
    for (const QString &assignment : settingsText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int eq = assignment.indexOf(QLatin1Char('='));
        const int item = eq > 0 ? userItem(assignment.left(eq).trimmed()) : -1;
        bool ok = false;
        const int value = assignment.mid(eq + 1).trimmed().toInt(&ok);
        if (item < EE_FIRSTPEAK || item > EE_PEAKSEARCH || !ok)
            return fail(2, QStringLiteral("--settings takes peak items, e.g. EE_PEAKMINHEIGHT=5: ") + assignment);
        ORBANE.USEREE.set(item, static_cast<std::int16_t>(value));
    }
    const analysis::peaks::PeakSettings s = analysis::peaks::peakSettingsFrom(ORBANE.USEREE);
    analysis::PeakSpectrum S{};
    for (const QPointF &pt : chart.series(0).points) {
        const long i = std::lround(pt.x()) - 310;
        if (i >= 0 && i < 571)
            S[static_cast<size_t>(i)] = pt.y();
    }
    analysis::peaks::PeakAnalysis a(s);
    const int n = a.AnalyzePeaks(S, s.firstPeak - 310, s.lastPeak - 310, 30);
    for (int k = 0; k < n; ++k) {
        const auto &pk = a.Peaks[static_cast<size_t>(k)];
        out(QStringLiteral("peak=%1 nm=%2 value=%3 permille=%4 left=%5 right=%6 hbleft=%7 hbright=%8")
                .arg(k + 1)
                .arg(pk.Pos + 310)
                .arg(pk.value, 0, 'f', 5)
                .arg(pk.Proc)
                .arg(pk.Left + 310)
                .arg(pk.Right + 310)
                .arg(pk.HBLeft + 310)
                .arg(pk.HBRight + 310));
    }
    return 0;
}

// The measurement buttons' sequence: restart at the first curve, accept the record, send, wait.
int measure(TRSFrm &link, const settings::ConnectIni &ini, const QString &kind, const QString &outPath) {
    using orbane::ORBANE;
    QByteArray command;
    bool peaks = true;
    const bool labUeFO = ini.labUeFOUVDullness() != 0;
    const QString k = kind.toUpper();
    if (k == QLatin1String("F256"))
        command = cmd::spectral(0);
    else if (k == QLatin1String("F365"))
        command = cmd::spectral(10000);
    else if (k == QLatin1String("VIS")) {
        command = cmd::spectral(20000);
        peaks = false;
    } else if (k == QLatin1String("PH365"))
        command = cmd::spectral(30000);
    else if (k == QLatin1String("TRANS")) {
        const auto step = ini.transIt();
        if (!step)
            return fail(2, QStringLiteral("TRANSIT in ORBANEConnect.INI is not an integer"));
        command = cmd::transmission(*step);
    } else if (k == QLatin1String("UVD256")) {
        command = cmd::spectral(labUeFO ? 2 : 1);
        peaks = false;
    } else if (k == QLatin1String("UVD365")) {
        command = cmd::spectral(labUeFO ? 10002 : 10001);
        peaks = false;
    } else
        return fail(2, QStringLiteral("measure takes F256, F365, VIS, PH365, TRANS, UVD256 or UVD365"));
    orbane::ChartModel mainChart(QStringLiteral("ResChart"), 26), freq(QStringLiteral("FreqChart"), 2),
        linkChart(QStringLiteral("RSChart"), 22);
    acquisition::SpectralReader reader(link);
    reader.targets.mainChart = &mainChart;
    reader.targets.freqChart = &freq;
    reader.targets.linkChart = &linkChart;
    link.setCurveParser(&reader);
    link.CChart = &mainChart;
    link.ShowPeaks = peaks;
    link.GCurve = -1;
    ORBANE.MaxVIS = 1;
    link.AcceptMKR = true;
    orbane::LASTMESSSTRING = QString::fromLatin1(command);
    int blocks = 0;
    QObject::connect(&reader, &acquisition::SpectralReader::blockEnded, [&blocks]() { ++blocks; });
    link.RSSendString(command, [&link]() { link.WaitFSCurve(); });
    if (blocks == 0)
        return fail(3, QStringLiteral("no spectrum arrived"));
    if (!outPath.isEmpty()) {
        const auto r = acquisition::SaveChartToFile(mainChart, 14, outPath, QLocale().decimalPoint().at(0));
        if (!r.ok)
            return fail(3, r.error);
        return 0;
    }
    for (int nm = 310; nm <= 880; ++nm)
        out(QStringLiteral("%1\t%2").arg(nm).arg(static_cast<double>(ORBANE.spectrumPoint(link.GCurve, nm)), 0, 'f',
                                                 5));
    return 0;
}

// One measurement stored in the instrument ("KR 000", "KR 100", "KR 200") as a table row.
int record(TRSFrm &link, const QString &kind, const QString &outPath) {
    const QString k = kind.toUpper();
    const QByteArray digits = k == QLatin1String("F256")   ? QByteArray("000")
                              : k == QLatin1String("F365") ? QByteArray("100")
                              : k == QLatin1String("VIS")  ? QByteArray("200")
                                                           : QByteArray();
    if (digits.isEmpty())
        return fail(2, QStringLiteral("record takes F256, F365 or VIS"));
    acquisition::MeasurementTable table;
    table.setUp(orbane::FULLFUNC);
    const orbane::ChartModel none(QStringLiteral("DataChart"), 0);
    QObject::connect(&link, &TRSFrm::recordReceived, &table, [&table](const RecordRow &row, bool enter) {
        if (!enter)
            return;
        QStringList cells = row.cells;
        cells[0] = QString::number(table.resultCount() + 1);
        table.appendResult(cells);
    });
    link.AcceptMKR = true;
    link.RSSendString(cmd::record(digits), [&link]() { link.WaitMK(); });
    if (table.resultCount() == 0)
        return fail(3, QStringLiteral("no measurement record arrived"));
    const QChar point = QLocale().decimalPoint().at(0);
    if (outPath.isEmpty()) {
        const QByteArray bytes = acquisition::tableText(table, none, point);
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        return 0;
    }
    const auto r = acquisition::SaveTableToFile(table, none, outPath, point);
    if (!r.ok)
        return fail(3, r.error);
    if (!r.backup.isEmpty())
        out(QStringLiteral("backup=%1").arg(QDir::toNativeSeparators(r.backup)));
    return 0;
}

// The memory upload: one table row per stored measurement, written as the table text (stdout or
// FILE.txt) or as table XML.
int upload(TRSFrm &link, const QString &outPath, int timeoutMs) {
    const QString suffix = QFileInfo(outPath).suffix().toLower();
    if (!outPath.isEmpty() && suffix != QLatin1String("txt") && suffix != QLatin1String("xml") &&
        suffix != QLatin1String("xls") && suffix != QLatin1String("xlsx"))
        return fail(2, QStringLiteral("upload --out takes a .txt, .xls, .xlsx or .xml file"));
    acquisition::MeasurementTable table;
    table.setUp(orbane::FULLFUNC);
    orbane::ChartModel data(QStringLiteral("DataChart"), 0);
    acquisition::MemoryReader memory(link, table, data);
    const QChar point = QLocale().decimalPoint().at(0);
    memory.decimalPoint = point;
    link.setMemoryParser(&memory);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool ended = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Every arriving record restarts the time-out: a long memory takes as long as it takes.
    QObject::connect(&memory, &acquisition::MemoryReader::recordsArrived, &timer,
                     [&timer, timeoutMs](int) { timer.start(timeoutMs); });
    QObject::connect(&memory, &acquisition::MemoryReader::blockEnded, &loop, [&loop, &ended](int) {
        ended = true;
        loop.quit();
    });
    link.RSSendString(cmd::memoryUpload());
    timer.start(timeoutMs);
    loop.exec();
    link.setMemoryParser(nullptr);
    if (!ended)
        return fail(3, QStringLiteral("the memory upload did not end within %1 ms (%2 records arrived)")
                           .arg(timeoutMs)
                           .arg(table.resultCount()));
    if (outPath.isEmpty()) {
        const QByteArray bytes = acquisition::tableText(table, data, point);
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        return 0;
    }
    const auto r = acquisition::SaveTableToFile(table, data, outPath, point);
    if (!r.ok)
        return fail(3, r.error);
    if (!r.backup.isEmpty())
        out(QStringLiteral("backup=%1").arg(QDir::toNativeSeparators(r.backup)));
    out(QStringLiteral("records=%1").arg(table.resultCount()));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ORBANEConnect"));
    // Errors reach the caller as one line on stderr; the library's own notes stay quiet.
    QLoggingCategory::setFilterRules(QStringLiteral("orbane.*.info=false\norbane.*.warning=false"));
    QCommandLineParser p;
    p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port device path, or demo."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("Program folder."), QStringLiteral("DIR"));
    const QCommandLineOption wait(QStringLiteral("wait"), QStringLiteral("raw: text to wait for."),
                                  QStringLiteral("TEXT"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("raw, upload: time-out in ms."),
                                     QStringLiteral("MS"), QStringLiteral("2000"));
    const QCommandLineOption outFile(QStringLiteral("out"), QStringLiteral("measure, record, upload: file to write."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption peakSettings(QStringLiteral("settings"),
                                          QStringLiteral("analyze-peaks: peak settings NAME=VALUE,..."),
                                          QStringLiteral("LIST"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show usage."));
    p.addOptions({port, home, wait, timeout, outFile, peakSettings, help});
    if (!p.parse(app.arguments()))
        return fail(2, p.errorText() + QLatin1Char('\n') + QLatin1String(kUsage));
    if (p.isSet(help)) {
        out(QLatin1String(kUsage));
        return 0;
    }
    const QStringList args = p.positionalArguments();
    if (args.isEmpty())
        return fail(2, QLatin1String(kUsage));
    const QString command = args[0];
    const QStringList rest = args.mid(1);
    const bool known =
        (command == QLatin1String("identify") && rest.isEmpty()) ||
        (command == QLatin1String("battery") && rest.isEmpty()) ||
        (command == QLatin1String("raw") && rest.size() == 1) ||
        (command == QLatin1String("eeprom") && ((rest.value(0) == QLatin1String("get") && rest.size() == 2) ||
                                                (rest.value(0) == QLatin1String("put") && rest.size() == 3))) ||
        (command == QLatin1String("config") && ((rest.value(0) == QLatin1String("read") && rest.size() == 1) ||
                                                (rest.value(0) == QLatin1String("write") && rest.size() >= 2))) ||
        (command == QLatin1String("measure") && rest.size() == 1) ||
        (command == QLatin1String("upload") && rest.isEmpty()) ||
        (command == QLatin1String("record") && rest.size() == 1) ||
        (command == QLatin1String("analyze-peaks") && rest.size() == 1);
    if (!known)
        return fail(2, QStringLiteral("unknown command or wrong arguments\n") + QLatin1String(kUsage));

    // Program folder and configuration.
    const auto folder =
        settings::resolveProgramFolder(p.value(home), QCoreApplication::applicationDirPath(),
                                       QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (!folder.error.isEmpty())
        return fail(3, folder.error);
    const settings::ConnectIni ini(folder.homedir + QLatin1String(settings::kConnectIniName));
    orbane::FULLFUNC = ini.factoryMode();

    if (command == QLatin1String("analyze-peaks") && !p.isSet(port))
        return analyzePeaks(rest[0], p.value(peakSettings), nullptr);

    TRSFrm link;
    RSFrm = &link;
    link.setConnectIni(&ini);
    QString portPath = p.value(port);
    if (portPath.isEmpty()) {
        const int index = ini.com();
        if (index < 0 || index >= PortTable::kCount)
            return fail(2, QStringLiteral("no port chosen: give --port PATH or --port demo"));
        const settings::IniFile file(folder.homedir + QLatin1String(settings::kConnectIniName));
        portPath = PortTable(&file).path(index);
        link.setPortIndex(index);
    }
    std::unique_ptr<sim::SimInstrument> demo;
    std::unique_ptr<sim::SimPort> demoPort;
    if (PortTable::isDemo(portPath)) {
        demo = std::make_unique<sim::SimInstrument>();
        // The demo instrument keeps its state in the program folder, shared with the window program.
        const QString statePath = folder.homedir + QStringLiteral("DEMOINSTRUMENT.json");
        if (!demo->state().load(statePath))
            demo->state().save(statePath);
        QObject::connect(demo.get(), &sim::SimInstrument::stateChanged, demo.get(),
                         [d = demo.get(), statePath]() { d->state().save(statePath); });
        demoPort = std::make_unique<sim::SimPort>(demo.get());
        link.setTransport(std::make_unique<DeviceTransport>(demoPort.get(), PortTable::displayName(portPath)));
    } else {
        link.setTransport(std::make_unique<SerialTransport>(portPath));
    }
    if (!link.openPort())
        return fail(3, QStringLiteral("cannot open %1: %2").arg(portPath, link.transport()->errorString()));

    using orbane::ORBANE;
    if (command == QLatin1String("analyze-peaks"))
        return analyzePeaks(rest[0], p.value(peakSettings), &link);
    if (command == QLatin1String("record"))
        return record(link, rest[0], p.value(outFile));
    if (command == QLatin1String("upload")) {
        bool ok = false;
        const int ms = p.isSet(timeout) ? p.value(timeout).toInt(&ok) : 10000;
        if (p.isSet(timeout) && (!ok || ms <= 0))
            return fail(2, QStringLiteral("--timeout takes a positive number of milliseconds"));
        return upload(link, p.value(outFile), ms);
    }
    if (command == QLatin1String("measure"))
        return measure(link, ini, rest[0], p.value(outFile));
    if (command == QLatin1String("identify")) {
        if (!link.identifyOnce())
            return fail(3, QStringLiteral("no identification from %1 within 5000 ms").arg(portPath));
        const BannerFields b = decodeBanner(link.WaitString);
        out(QStringLiteral("response=") + b.response.trimmed());
        out(QStringLiteral("version=") + b.version.trimmed());
        out(QStringLiteral("serial=") + b.serial.trimmed());
        out(QStringLiteral("id=") + b.id.trimmed());
        out(QStringLiteral("uid=%1").arg(b.uid));
        return 0;
    }
    if (command == QLatin1String("battery")) {
        if (!link.RSSendWaitStr(cmd::frame(cmd::battery()), QStringLiteral("Battery"), 12000))
            return fail(3, QStringLiteral("no battery reply within 12000 ms"));
        out(QStringLiteral("battery=%1").arg(ORBANE.Battery));
        out(QStringLiteral("percent=%1").arg(static_cast<int>(std::lround(ORBANE.Battery * 100.0 / 3600.0))));
        out(QStringLiteral("temperature=%1").arg(ORBANE.Temp, 0, 'f', 2));
        return 0;
    }
    if (command == QLatin1String("raw")) {
        bool ok = false;
        const int ms = p.value(timeout).toInt(&ok);
        if (!ok || ms < 0)
            return fail(2, QStringLiteral("--timeout takes a number of milliseconds"));
        const int before = link.RxMemo().lineCount();
        link.RxMemo().clear();
        Q_UNUSED(before);
        bool waited = true;
        if (p.isSet(wait)) {
            waited = link.RSSendWaitStr(cmd::frame(rest[0].toLatin1()), p.value(wait), ms);
        } else {
            link.RSSendString(rest[0].toLatin1());
            link.pause(ms);
        }
        for (const QString &l : link.RxMemo().lines())
            out(l);
        if (!waited)
            return fail(3, QStringLiteral("\"%1\" did not arrive within %2 ms").arg(p.value(wait)).arg(ms));
        return 0;
    }
    if (command == QLatin1String("eeprom")) {
        quint32 address = 0;
        if (!parseHex(rest[1], &address, 5))
            return fail(2, QStringLiteral("ADDR takes up to 5 hexadecimal digits"));
        if (rest[0] == QLatin1String("get")) {
            if (!link.RSSendWaitStr(cmd::frame(cmd::eeGet(address)), QStringLiteral("EE_GET"), 1000))
                return fail(3, QStringLiteral("no EE_GET reply within 1000 ms"));
            out(QStringLiteral("%1=%2").arg(QString::fromLatin1(cmd::hex(address, 5)), columns(link.Response, 17, 20)));
            return 0;
        }
        quint32 value = 0;
        if (!parseHex(rest[2], &value, 4))
            return fail(2, QStringLiteral("VALUE takes up to 4 hexadecimal digits"));
        if (!link.RSSendWaitStr(cmd::frame(cmd::eePut(address, static_cast<int>(value))), QStringLiteral("EE_PUT"),
                                2000))
            return fail(3, QStringLiteral("no EE_PUT reply within 2000 ms"));
        out(link.WaitString.left(link.WaitString.indexOf(QLatin1String("[13]"))));
        return 0;
    }
    // config
    link.GetAllUserConfig();
    if (!link.WaitString.contains(QLatin1String("FCONEND")))
        return fail(3, QStringLiteral("no user configuration (FCONEND) within 6000 ms"));
    if (rest[0] == QLatin1String("read")) {
        for (int i = 0; i < kUserEepromCount; ++i)
            out(QStringLiteral("%1=%2").arg(QLatin1String(SUSEREEPROM[static_cast<size_t>(i)])).arg(ORBANE.USEREE[i]));
        return 0;
    }
    // config write: set the image, then write each touched group with its block procedure.
    QSet<int> touched;
    for (const QString &assignment : rest.mid(1)) {
        const int eq = assignment.indexOf(QLatin1Char('='));
        const int item = eq > 0 ? userItem(assignment.left(eq)) : -1;
        bool ok = false;
        const QString text = assignment.mid(eq + 1);
        const int value =
            text.startsWith(QLatin1String("0x")) ? static_cast<int>(text.mid(2).toUInt(&ok, 16)) : text.toInt(&ok);
        if (item < 0 || !ok || value < -32768 || value > 65535)
            return fail(2, QStringLiteral("not NAME=VALUE with a user item name and a 16-bit value: ") + assignment);
        ORBANE.USEREE.set(item, static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
        touched << item;
    }
    auto any = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            if (touched.contains(i))
                return true;
        return false;
    };
    if (any(EE_FUNCL, EE_DEVNAME))
        link.WriteFunctionSet();
    if (any(EE_FIRSTPEAK, EE_PEAKSEARCH))
        link.WritePeakValues();
    if (any(EE_UVDSTART, EE_UVDREST))
        link.WriteDullnessValues();
    if (any(EE_TOLdE, EE_TOLPval))
        link.WriteTOLValues();
    if (touched.contains(EE_WLRES))
        link.WriteWLResValue();
    if (touched.contains(EE_SUBSTRATE))
        link.WriteSubstrateValue();
    for (int i : {int(EE_SPRACHE), int(EE_UVPON), int(EE_UVTIME), int(EE_GMARKEL), int(EE_GMARKEH), int(EE_MCOUNTER),
                  int(EE_PHEXP), int(EE_PHWAIT), int(EE_CALTYPE), int(EE_UEND)}) {
        if (touched.contains(i) && !link.RSSendWaitStr(cmd::frame(cmd::eePut(userEepromAddress(i), ORBANE.USEREE[i])),
                                                       QStringLiteral("EE_PUT"), 1000))
            return fail(
                3, QStringLiteral("no EE_PUT reply for %1").arg(QLatin1String(SUSEREEPROM[static_cast<size_t>(i)])));
    }
    // Read back and show what the instrument now holds.
    const auto wanted = ORBANE.USEREE;
    link.GetAllUserConfig();
    int mismatches = 0;
    for (int i : touched) {
        out(QStringLiteral("%1=%2").arg(QLatin1String(SUSEREEPROM[static_cast<size_t>(i)])).arg(ORBANE.USEREE[i]));
        mismatches += ORBANE.USEREE[i] != wanted[i];
    }
    if (mismatches)
        return fail(3, QStringLiteral("%1 value(s) did not reach the instrument").arg(mismatches));
    return 0;
}
