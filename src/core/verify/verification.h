#pragma once

// A verification against a reference target, without a screen: the three result grids (labels, target
// values, measured values as the window shows them), the dE texts, the labels of device, target and
// reference device, the chart with the measured curves (series 0-2) and the target curves (3-5), the
// target file (read and written) and the verdict. The verification window and `orbane-cli verify`
// are views over one of these; the measurement records and spectra reach it through listen().

#include "records/chartmodel.h"
#include "records/devicerecords.h"
#include "result.h"
#include "link/devicelink.h"
#include "verify/historystore.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <cstdint>

namespace orbane::link {
class TRSFrm;
struct RecordRow;
} // namespace orbane::link

namespace orbane::verify {

// Rows x 3 cells of text: column 0 labels, 1 target values, 2 measured values.
class ResultGrid {
public:
    explicit ResultGrid(int rows) : m_cells(rows) {}
    int rows() const { return static_cast<int>(m_cells.size()); }
    QString cell(int col, int row) const;
    void set(int col, int row, const QString &text);
    QStringList row(int r) const;

private:
    QVector<std::array<QString, 3>> m_cells;
};

// The captions that come from the language file.
struct VerifyCaptions {
    QString peaksHeader = QStringLiteral("Peak");    // row 0, column 0 of the peak grids
    QString position = QStringLiteral("Position");   // rows 1 and 3 (" ±2nm" is appended)
    QString height = QStringLiteral("Height");       // rows 2 and 4
    QString target = QStringLiteral("Target");       // row 0, column 1
    QString measured = QStringLiteral("Measured");   // row 0, column 2
};

// The verification's own peak search, written to the instrument while it is verified.
struct PeakSetting {
    int item;
    std::int16_t value;
};
const QList<PeakSetting> &verificationPeakSettings();
// Number of words of the saved peak configuration (EE_FIRSTPEAK .. EE_PEAKSEARCH).
constexpr int kPeakConfigWords = 12;

// Limits of the verdict: dE below 1.5 in every mode, peak positions closer than 2.5 nm; positions
// further off than 2 nm are highlighted.
constexpr double kMaxDeltaE = 1.5;
constexpr double kMaxPeakOffsetNm = 2.5;
constexpr double kHighlightOffsetNm = 2.0;
// A target file larger than this is not read (a target holds three curves of some hundred points).
constexpr qint64 kMaxTargetFileBytes = 8 * 1024 * 1024;
// Target values at or above this are drawn but do not scale the axis.
constexpr double kMaxTargetValue = 1e9;

enum Mode { F256 = 0, F365 = 1, VIS = 2 };

struct Verdict {
    bool pass = false;
    QStringList failures; // e.g. "dE F365 1.6", "F256 peak 1 473 nm (target 470)"
};

// Target serials: left-padded with "0" to at least 6 characters. Only letters and digits may reach a
// file name; anything else is refused (empty result).
QString targetSerial(const QString &typed);
// Device serials of certificates: left-padded with "0" to at least 5 characters.
QString deviceSerial(const QString &sn);
// "ORBANETARGET_" + serial + ".xml" in the program folder.
QString targetFilePath(const QString &homedir, const QString &serial);

class Verification : public QObject {
    Q_OBJECT

public:
    explicit Verification(QObject *parent = nullptr);
    // The link no longer sends spectra into a chart that is gone.
    ~Verification() override;

    ResultGrid PeakGrid256{8}, PeakGrid365{8}, VISGrid{4};
    QString dE256 = QStringLiteral("0.0"), dE365 = QStringLiteral("0.0"), dEVIS = QStringLiteral("0.0");
    QString CurrentDeviceLabel, TARGETLabel = QStringLiteral("..."), DeviceLabel = QStringLiteral("..."), BatStatus;
    // The chart: 0 "UV256", 1 "UV365", 2 "VIS" measured; 3 "R256", 4 "R365", 5 "RVIS" target areas.
    ChartModel ResChart{QStringLiteral("VerifyResChart"), 6};

    // Saved at connect: the spectral settings (bits 0-7 resolution, 8 substrate, 9 wavelength
    // calibration reference, 10 fitting) and the peak configuration. Each flag says its values were
    // read from the instrument and not yet written back; a second connect keeps what the first saved.
    std::uint16_t Status = 0;
    std::array<std::int16_t, kPeakConfigWords> PeakConfig{};
    bool spectralSaved = false;
    bool peaksSaved = false;
    // A measurement was sent and the instrument has not ended it yet ("FSFINISH"): a stopped
    // measurement still runs in the instrument, which takes no settings until it is done.
    bool awaitingEnd = false;

    QString sn;        // target serial
    QString XMLfn;     // the target file read last; empty when none
    QByteArray targetXml; // its complete text as read

    // Numbers of the grids and of the target file use this decimal separator (the user's).
    QChar decimalPoint = QLatin1Char('.');

    // Captions of the grids.
    void SetLanguage(const VerifyCaptions &captions);
    // Empties columns 1 and 2 of rows 1 onward of the three grids; the dE texts go back to "0.0".
    void ClearGrid();
    // Empties the measured column of one mode's grid and its dE text (before that mode is measured
    // again, so nothing of an earlier measurement stays and counts).
    void clearMeasured(int led);
    // Whether a mode has been measured since its grid was last emptied (its colour record came).
    bool measured(int led) const;
    // Everything of a target choice: grids, the six curves, XMLfn, the target text.
    void clearTarget();
    // Reads a target file into column 1 and series 3-5, sets the chart title, the left axis to
    // 1.3 x the largest target value in 400..700 nm and ORBANE.MaxVIS alike. A file that cannot be
    // read or parsed shows nothing of it and says why.
    Result ReadVerifyXML(const QString &fn);
    // Parses target text (as ReadVerifyXML after reading the file).
    Result readTarget(const QByteArray &text, const QString &name);
    // Column 2 and the curves of series 0-2 as a target file; written whole or not at all.
    Result WriteVerifyXML(const QString &fn, const QString &deviceText) const;
    QByteArray targetText(const QString &deviceText) const;

    // A measured peak (i = 1, 2) of LED 0 (F256) or 1 (F365).
    void AddPeakData(int i, const TPeak &aPeak);
    // Measured L*a*b* of LED 0, 1, 2 and its dE against the target (an empty target cell counts as 0).
    void UpdateLab(int aLed, double L, double a, double b);
    // The first two peaks of the last spectrum, the lower wavelength as peak 1 (equal: the second first).
    void addPeaksOf(const IndexedArray<TPeak, 1, 5> &peaks);

    // Whether the measured position in row (1 or 3) of the grid of LED 0/1 is highlighted.
    bool highlighted(int led, int row) const;
    Verdict verdict() const;
    // The row of the history as shown (positions rounded halves to even; empty cells 0).
    VerifyEntry historyEntry(const QString &device, const QString &report) const;
    ResultGrid &grid(int led);
    const ResultGrid &grid(int led) const;
    QString dE(int led) const;

    // While listening, the colour records and spectra of the link reach the grids: an "MKR" record
    // updates L*a*b*, the end of a spectrum drawn into ResChart enters its first two peaks.
    void listen(link::TRSFrm *link);
    bool listening() const { return m_link != nullptr; }

signals:
    // Grids, labels or target changed.
    void changed();

private:
    void onRecord(const link::RecordRow &row);
    void onSpectrumFinished();

    QPointer<link::TRSFrm> m_link;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace orbane::verify
