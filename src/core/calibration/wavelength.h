#pragma once

// The wavelength calibration of the two calibration pages, as procedures over a CalibrationRun.
//
// Lumilass page: the instrument's wavelength calibration switched ("H" = "EH0", sensor polynomial
// alone; "L" = "EH1", with the local correction) or asked ("?" = "EH9"); the blue, green and red
// Lumilass glasses measured with the sensor polynomial into the page's chart; the local polynomial
// fitted through their peaks (lumilass.h) into the link's local grid, with the corrected curves; the
// local polynomial reset or written; the peak polynomial reset. The page's data (chart and peak table)
// is a `Lumilass` object owned by whoever shows or prints it (the page, orbane-cli) and passed in.
//
// Sensor page: the wavelength curve of the sensor polynomial for its chart, and the sensor maker's
// calibration sheet in the program folder.

#include "calibration/calibrationrun.h"
#include "calibration/lumilass.h"
#include "records/chartmodel.h"

#include <QAbstractTableModel>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

namespace orbane::calibration {

enum Glass { GlassBlue = 0, GlassGreen = 1, GlassRed = 2 };
constexpr int kGlassCount = 3;
// "Blau", "Grün", "Rot" as the buttons and the check list call them.
QString glassCaption(int glass);
// "blue", "green", "red" as results and the command line name them.
QString glassName(int glass);

// How long a glass measurement waits for its curve, as the other spectral waits.
constexpr int kGlassWaitMs = 80000;
// The command of a glass measurement (F365, kept by the instrument as its last measurement).
constexpr char kGlassCommand[] = "FS11000";

// The sensor maker's polynomial is off by a few nanometres at most: a peak found farther from its
// target is another glass or none, and no polynomial is fitted through it.
constexpr double kPlausiblePeakNm = 5;

// The messages the page shows after the two buttons.
constexpr char kLocalPolyResetMessage[] = "Lumilass Polynom wurde zurückgesetzt.";
constexpr char kLocalPolyWrittenMessage[] = "Lumilass Polynom wurde in den EEPROM geschrieben.";

// `PeakGrid`: 4 x 4 cells, row 0 the header ("nm", "Target", "Hamamatsu", "Lumilass"), rows 1..3 the
// blue, green and red glass ("B", "G", "R"; the target, editable; the peak found; the corrected peak).
class PeakTable : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kRows = 4;
    static constexpr int kColumns = 4;
    enum Column { ColumnLetter = 0, ColumnTarget = 1, ColumnFound = 2, ColumnCorrected = 3 };

    explicit PeakTable(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);

    // The targets "405", "540", "610" (set when the page is shown); found and corrected peaks emptied.
    void resetTargets();
    // The targets of the three glasses as numbers (decimal point or comma). False, naming the glass in
    // *error, when a target cell does not hold a number between 380 and 720 nm.
    bool targets(std::array<double, 3> *out, QString *error) const;
    // Found and corrected peaks of a fit, fixed with one decimal in the user's separator.
    void showFit(const LumilassFit &fit, QChar decimalPoint);

private:
    QString m_cells[kRows][kColumns];
};

// The Lumilass page's data: `LumiChart` and `PeakGrid`. The polynomial grids are the link's
// (`PolyLocalGrid` = polynomials().local, `PeakPolyGrid` = polynomials().peak), filled by its listing.
class Lumilass : public QObject {
    Q_OBJECT

public:
    explicit Lumilass(QObject *parent = nullptr);

    // Six line series: "B(H)", "G(H)", "R(H)" (measured with the sensor polynomial alone, width 2),
    // "B(L)", "G(L)", "R(L)" (the same with corrected wavelengths); bottom axis 380..700 nm.
    ChartModel LumiChart{QStringLiteral("LumiChart"), 6};
    PeakTable PeakGrid;
    // How long a glass measurement waits for its curve (tests make it short).
    int glassWaitMs = kGlassWaitMs;

    // `ClearChart`: every series emptied.
    void ClearChart();
    // The measured curves (series 0..2), in the order of the glasses.
    std::array<QVector<QPointF>, 3> measuredCurves() const;
    // Series colours and widths as the page shows them (the spectral reader thins the series it did not
    // just draw into; the glass measurement puts them back).
    void styleSeries();
};

// "H": "EH0", confirmed by "Wavelength calibration Hamamatsu" within 1000 ms.
Result selectHamamatsu(CalibrationRun &run);
// "L": "EH1", confirmed by "Wavelength calibration Lumilass" within 1000 ms.
Result selectLumilass(CalibrationRun &run);
// "?": "EH9"; *reply receives the instrument's line ("Wavelength calibration Lumilass fitting WL").
Result askWavelengthCalibration(CalibrationRun &run, QString *reply);

// "Blau", "Grün", "Rot": "EH0", then "FS11000" into series `glass` of LumiChart (peak display off, no
// table row, kept as the last measurement command), waiting up to glassWaitMs for the curve. The
// glass's measured and corrected series are emptied first, so a curve that does not come leaves
// nothing an earlier one could be mistaken for. A curve that does not come, or comes with point
// values that could not be read (it is then not kept), fails naming the glass. Ticks Lumilass item
// 1 + glass.
Result measureGlass(CalibrationRun &run, Lumilass &lumi, int glass);

// The check after the write: "EH1", then the glass measured as above into its corrected series
// (k + 3), *peak the peak found there (the search window of the fit). The instrument stays on its
// Lumilass calibration. Fails naming the glass when the curve does not come or has no point in the
// window. Ticks nothing.
Result checkGlass(CalibrationRun &run, Lumilass &lumi, int glass, double *peak);

// "Berechnen": the local polynomial through the peaks of series 0..2 onto the targets of PeakGrid:
// found and corrected peaks into PeakGrid, A, B, C into the link's local grid (shortest form),
// series k + 3 the corrected curve of series k. Refused while a procedure runs (a curve may still be
// arriving), when a glass was not measured or a target is not a number, and when a peak found is more
// than kPlausiblePeakNm from its target (naming the glass): then nothing changes. Nothing is sent:
// the polynomial reaches the instrument with writeLocalPoly. Ticks Lumilass item 4 and unticks item 5
// (the polynomial written is an earlier one).
Result fitLocalPoly(CalibrationRun &run, Lumilass &lumi, LumilassFit *fit = nullptr);

// "RESET" (`ResetLocalPoly`): the local polynomial 0, 1, 0 written, LumiChart emptied.
Result resetLocalPoly(CalibrationRun &run, Lumilass &lumi);
// "EEPORM beschreiben" (`WriteLocalPoly`): the non-empty rows of the local grid written, then "ER".
Result writeLocalPoly(CalibrationRun &run);
// `PeakPolyResetbtn`: the peak polynomial 0, 0, 1 written, the substrate word set to 1.
Result resetPeakPoly(CalibrationRun &run);
// "Clear": the next curve starts at series 0 (GCurve) and LumiChart is emptied.
void clearGraph(CalibrationRun &run, Lumilass &lumi);

// --- sensor page ---
constexpr int kWLCalLastPixel = 288;
// The points (i, lambda(i)) for i = 0..288 of lambda(i) = c0 + c1 i + ... + c5 i^5.
QVector<QPointF> sensorWavelengthCurve(const std::array<double, 6> &c);
// "Redraw": WLCalChart (title "wavelength calibration", one series, no legend) filled from the
// sensor grid's cells c0..c5 (an empty cell counts 0). A cell that is not a number draws nothing and
// fails naming its row.
Result redrawWLCalChart(ChartModel &chart, const QStringList &cells);
// "Eichdaten Sensoren": the sensor sheet "Eichdaten-Sensoren/Sensorkalibration.xls" in the program
// folder, or empty when there is none.
QString sensorSheetPath(const QString &homedir);

} // namespace orbane::calibration
