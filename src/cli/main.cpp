// orbane-cli: the device link for scripts and automation, without widgets.
//
// Exit status: 0 success, 2 bad usage, 3 the port cannot be opened or a reply did not come in time.

#include "acquisition/devicerecords.h"
#include "analysis/numeric.h"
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
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>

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
                           "  config write NAME=VALUE...";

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
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("raw: time-out in ms."),
                                     QStringLiteral("MS"), QStringLiteral("2000"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show usage."));
    p.addOptions({port, home, wait, timeout, help});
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
                                                (rest.value(0) == QLatin1String("write") && rest.size() >= 2)));
    if (!known)
        return fail(2, QStringLiteral("unknown command or wrong arguments\n") + QLatin1String(kUsage));

    // Program folder and configuration.
    const auto folder =
        settings::resolveProgramFolder(p.value(home), QCoreApplication::applicationDirPath(),
                                       QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (!folder.error.isEmpty())
        return fail(3, folder.error);
    const settings::ConnectIni ini(folder.homedir + QLatin1String(settings::kConnectIniName));
    acquisition::FULLFUNC = ini.factoryMode();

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

    using acquisition::ORBANE;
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
