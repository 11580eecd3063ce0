#pragma once

// The step check lists of the calibration protocol: six lists, each item ticked by the procedure that
// ran its step. A connect unticks them all. The calibration window shows them; the command line and
// the protocol outputs read them.

#include <QObject>
#include <QStringList>

#include <array>
#include <vector>

namespace orbane::calibration {

enum class CheckList { Start, Sensor, White, Lumilass, Spectral, UVD };
constexpr int kCheckListCount = 6;

// Item numbers of the lists the procedures of this folder tick.
enum StartItem {
    StartDefaults = 0,
    StartLanguages = 1,
    StartSerialAndId = 2,
    StartProductionDate = 3,
    StartCalibrationDate = 4
};
enum SensorItem { SensorRead = 0, SensorWritten = 1 };
enum WhiteItem {
    WhitePeakPolyReset = 0,
    WhiteLedMaxPower = 1,
    WhiteLedPower = 2,
    WhiteIntegrationTime = 3,
    WhiteCalibrated = 4,
    WhiteUv365Peak = 5
};
enum LumilassItem {
    LumilassReset = 0,
    LumilassBlue = 1, // + glass: blue, green, red measured
    LumilassComputed = 4,
    LumilassWritten = 5
};

class StepCheckLists : public QObject {
    Q_OBJECT

public:
    explicit StepCheckLists(QObject *parent = nullptr);

    // The control name of a list ("ProtokollCheckListStart", ...) and its item texts, as shown.
    static QString listName(CheckList list);
    static const QStringList &items(CheckList list);

    bool checked(CheckList list, int item) const;
    // Ticks one item; an item number outside the list is ignored.
    void tick(CheckList list, int item);
    // Unticks one item (a step whose result a later step has made stale); outside the list: ignored.
    void untick(CheckList list, int item);
    void untickAll();

signals:
    void changed();

private:
    std::array<std::vector<bool>, kCheckListCount> m_checked;
};

} // namespace orbane::calibration
