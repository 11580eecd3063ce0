/*
 * Formats the program version and turns a scroll-bar position into an integration time and its
 * text.
 */
#include "settings/appinfo.h"

#include "orbane/version.h"

#include <cstdlib>

namespace orbane::settings {

QString GetVersionInfos(int major, int minor, int release) {
    QString s = QString::asprintf("%2d.%2d.%2d", major, minor, release);
    for (int pos : {0, 3, 6})
        if (pos < s.size() && s[pos] == QLatin1Char(' '))
            s[pos] = QLatin1Char('0');
    return s;
}

QString programVersion() { return GetVersionInfos(ORBANE_VERSION_MAJOR, ORBANE_VERSION_MINOR, ORBANE_VERSION_PATCH); }

double transmissionIntegrationMs(int position) {
    const int s = position;
    // Positions -16 to -1 give codes of 255 and more, hence N from 0 to 15; positions 0 to 14 give
    // N from 16 to 262144. Position -1 becomes 4095, and 4095 / 256 is 15.
    const long long n = s >= 0 ? s : ((static_cast<long long>(std::abs(-16 - s)) * 256) | 0xFF);
    const double N = n < 16 ? 16.0 * static_cast<double>(1LL << n) : static_cast<double>(n / 256);
    return (N * 354.17 + 18812.49) / 1000000.0;
}

QString transmissionIntegrationText(int position) {
    return QString::number(transmissionIntegrationMs(position), 'f', 4) + QStringLiteral("ms ");
}

} // namespace orbane::settings
