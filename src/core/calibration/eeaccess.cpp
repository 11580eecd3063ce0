#include "calibration/eeaccess.h"

#include "link/commands.h"
#include "link/replies.h"

#include <QElapsedTimer>

#include <cctype>

namespace orbane::calibration {

namespace {

// The reply texts of one width. Long reads are confirmed as "EE_REL" or, by some firmware, "EE_GEL".
struct Texts {
    QStringList read;
    QString write;
};

const Texts &texts(Access a) {
    static const Texts byte{{QStringLiteral("EE_GEB")}, QStringLiteral("EE_PUB")};
    static const Texts word{{QStringLiteral("EE_GET")}, QStringLiteral("EE_PUT")};
    static const Texts longs{{QStringLiteral("EE_REL"), QStringLiteral("EE_GEL")}, QStringLiteral("EE_PUL")};
    return a == Access::Byte ? byte : a == Access::Word ? word : longs;
}

// Sends and waits for one of the texts or "EE_ERR"; the index of the text that came.
Result exchange(link::TRSFrm &link, const QByteArray &command, const QStringList &confirm, int timeoutMs,
                const QString &item) {
    // A stopped procedure sends nothing more: its waits would end at once anyway.
    if (link.waits().stopped())
        return Result::stop();
    link::WaitEnd end = link::WaitEnd::TimedOut;
    const int got =
        link.sendWaitAny(link::cmd::frame(command), confirm + QStringList{QStringLiteral("EE_ERR")}, timeoutMs, &end);
    if (got >= 0 && got < confirm.size())
        return Result::success();
    if (got == confirm.size())
        return Result::failure(QStringLiteral("refused by the instrument (\"EE_ERR\")"), {item});
    if (end == link::WaitEnd::Aborted)
        return Result::stop();
    if (end == link::WaitEnd::PortLost)
        return Result::failure(QStringLiteral("the port is closed or was lost"), {item});
    return Result::failure(QStringLiteral("no \"%1\" reply within %2 ms").arg(confirm.first()).arg(timeoutMs), {item});
}

// `digits` hexadecimal digits from column `from` of the reply line, all of them present.
bool hexField(const QString &line, int from, int digits, std::uint32_t *value);

// A read reply names the address it answers in columns 8..12 ("EE_GET 70000 => 0001"). A reply for
// another address is the late answer of an earlier read that timed out: it is passed over and the
// wait goes on, so its value never lands in this read's cell (nor, after a WriteIT, in another long).
// A reply without an address field is taken as it is.
Result awaitOwnReply(link::TRSFrm &link, const QByteArray &command, const QStringList &confirm, std::uint32_t address,
                     const QString &item) {
    QElapsedTimer clock;
    clock.start();
    Result r = exchange(link, command, confirm, kAccessTimeoutMs, item);
    for (;;) {
        std::uint32_t echoed = 0;
        const bool hasAddress = hexField(link.WaitString, 8, 5, &echoed) &&
                                link::columns(link.WaitString, 13, 13) == QLatin1String(" ");
        if (!r || !hasAddress || echoed == address)
            return r;
        const int left = kAccessTimeoutMs - static_cast<int>(clock.elapsed());
        if (left <= 0)
            return Result::failure(
                QStringLiteral("no reply for address %1 within %2 ms").arg(address, 5, 16, QLatin1Char('0')).arg(kAccessTimeoutMs),
                {item});
        link::WaitEnd end = link::WaitEnd::TimedOut;
        const int got = link.waitAny(confirm + QStringList{QStringLiteral("EE_ERR")}, left, &end);
        if (got == confirm.size())
            return Result::failure(QStringLiteral("refused by the instrument (\"EE_ERR\")"), {item});
        if (got < 0) {
            if (end == link::WaitEnd::Aborted)
                return Result::stop();
            if (end == link::WaitEnd::PortLost)
                return Result::failure(QStringLiteral("the port is closed or was lost"), {item});
            continue; // time-out: reported by the check above
        }
    }
}

// `digits` hexadecimal digits from column `from` of the reply line, all of them present.
bool hexField(const QString &line, int from, int digits, std::uint32_t *value) {
    const QString field = link::columns(line, from, from + digits - 1);
    if (field.size() != digits)
        return false;
    for (const QChar ch : field)
        if (!isxdigit(ch.toLatin1()))
            return false;
    bool ok = false;
    const uint v = field.toUInt(&ok, 16);
    if (!ok)
        return false;
    *value = v;
    return true;
}

} // namespace

bool fitsWidth(Access a, std::int64_t value) {
    const int bits = 8 * static_cast<int>(a);
    return value >= 0 && value < (std::int64_t(1) << bits);
}

Result readValue(link::TRSFrm &link, Access a, std::uint32_t address, std::uint32_t *value, const QString &item) {
    const QByteArray command = a == Access::Byte   ? link::cmd::eeGetByte(address)
                               : a == Access::Word ? link::cmd::eeGet(address)
                                                   : link::cmd::eeGetLong(address);
    Result r = awaitOwnReply(link, command, texts(a).read, address, item);
    if (r && !hexField(link.WaitString, 17, 2 * static_cast<int>(a), value))
        r = Result::failure(
            QStringLiteral("unreadable reply \"%1\"").arg(link.WaitString.section(QLatin1Char('['), 0, 0)), {item});
    return r;
}

Result writeValue(link::TRSFrm &link, Access a, std::uint32_t address, std::int64_t value, const QString &item,
                  int timeoutMs) {
    if (!fitsWidth(a, value))
        return Result::failure(QStringLiteral("%1 does not fit %2 byte(s)").arg(value).arg(static_cast<int>(a)),
                               {item});
    const auto v = static_cast<std::uint32_t>(value);
    const QByteArray command = a == Access::Byte   ? link::cmd::eePutByte(address, static_cast<int>(v))
                               : a == Access::Word ? link::cmd::eePut(address, static_cast<int>(v))
                                                   : link::cmd::eePutLong(address, v);
    return exchange(link, command, {texts(a).write}, timeoutMs, item);
}

Result readFourLongs(link::TRSFrm &link, std::uint32_t address, std::array<std::uint32_t, 4> *values,
                     const QString &item) {
    Result r = awaitOwnReply(link, link::cmd::eeRead4Long(address), {QStringLiteral("EE_R4L")}, address, item);
    for (int k = 0; r && k < 4; ++k)
        if (!hexField(link.WaitString, 17 + 8 * k, 8, &(*values)[static_cast<size_t>(k)]))
            r = Result::failure(QStringLiteral("unreadable \"EE_R4L\" reply"), {item});
    return r;
}

Result sendConfirmed(link::TRSFrm &link, const QByteArray &command, const QString &confirm, int timeoutMs,
                     const QString &item) {
    return exchange(link, command, {confirm}, timeoutMs, item);
}

} // namespace orbane::calibration
