#pragma once

// Device test: every measured spectrum (or raw CVI curve) appended as one line to a text file, for
// long unattended runs that check an instrument's stability.

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QString>

namespace orbane::acquisition {

// "SpektrumTest.txt": time, the 571 values of curve (310..880 nm), "TP", temperature, LED current,
// IT and ITUV, each followed by a TAB, then CR LF.
QByteArray spectrumTestLine(const QDateTime &when, int curve, QChar decimalPoint);
// "SpektrumTestRaw.txt" and "SpektrumCVITest.txt": time and the 288 raw values of the last CVI curve.
QByteArray rawTestLine(const QDateTime &when, QChar decimalPoint);
// The lines are appended with files::appendToFile (all or nothing, with the system's reason).

// The folder of "SpektrumTest.txt": the chosen destination, else the program folder (with separator).
QString spectrumTestPath(const QString &destination, const QString &homedir);

} // namespace orbane::acquisition
