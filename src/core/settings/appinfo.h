#pragma once

// Small pieces of the application shell that need no screen.

#include <QString>

namespace orbane::settings {

// "%2d.%2d.%2d" of major, minor, release with the blanks at positions 1, 4 and 7 replaced by "0":
// 1.12.0 gives "01.12.00"; values of 100 or more are not cut.
QString GetVersionInfos(int major, int minor, int release);
// The version of this build, formatted as above.
QString programVersion();

// Integration time of transmission measurements for a scroll-bar position -16..14: code n = s for
// s >= 0, else (|-16 - s| * 256) OR 0xFF; N = 16 * 2^n for n < 16, else n div 256; time in ms =
// (N * 354.17 + 18812.49) / 1000000.
double transmissionIntegrationMs(int position);
// The text shown for it: fixed with 4 decimals and "ms ".
QString transmissionIntegrationText(int position);

} // namespace orbane::settings
