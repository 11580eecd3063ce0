#include "calibration/eeaccess.h"

#include "link/commands.h"
#include "link/replies.h"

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
    Result r = exchange(link, command, texts(a).read, kAccessTimeoutMs, item);
    if (r && !hexField(link.WaitString, 17, 2 * static_cast<int>(a), value))
        r = Result::failure(
            QStringLiteral("unreadable reply \"%1\"").arg(link.WaitString.section(QLatin1Char('['), 0, 0)), {item});
    return r;
}

Result writeValue(link::TRSFrm &link, Access a, std::uint32_t address, std::int64_t value, const QString &item) {
    if (!fitsWidth(a, value))
        return Result::failure(QStringLiteral("%1 does not fit %2 byte(s)").arg(value).arg(static_cast<int>(a)),
                               {item});
    const auto v = static_cast<std::uint32_t>(value);
    const QByteArray command = a == Access::Byte   ? link::cmd::eePutByte(address, static_cast<int>(v))
                               : a == Access::Word ? link::cmd::eePut(address, static_cast<int>(v))
                                                   : link::cmd::eePutLong(address, v);
    return exchange(link, command, {texts(a).write}, kAccessTimeoutMs, item);
}

Result readFourLongs(link::TRSFrm &link, std::uint32_t address, std::array<std::uint32_t, 4> *values,
                     const QString &item) {
    Result r = exchange(link, link::cmd::eeRead4Long(address), {QStringLiteral("EE_R4L")}, kAccessTimeoutMs, item);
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
