#pragma once

// The memory upload ("MR"): MBUFFER opens the block (high marker word), each MD line is one stored
// measurement decoded into Messung, drawn into the data chart when it carries a spectrum and entered
// into the measurement table; ENDMBUFFER closes the block and writes the transfer trace once.

#include "records/chartmodel.h"
#include "acquisition/measurementtable.h"
#include "link/devicelink.h"

#include <QObject>

namespace orbane::acquisition {

class MemoryReader : public QObject, public link::LineParser {
    Q_OBJECT

public:
    MemoryReader(link::TRSFrm &link, MeasurementTable &table, ChartModel &dataChart, QObject *parent = nullptr);

    // The main result chart whose reference series is cleared per record (may be null).
    ChartModel *resChart = nullptr;
    // Folder of the trace file "TESTCURVEOUT.txt" (empty: no trace).
    QString traceFolder;
    QChar decimalPoint = QLatin1Char('.');
    // Records one block may bring: the markers' low word is 16 bits, so a memory cannot hold more.
    // An upload that brings more is ended as faulty (a peer that never ends its dump).
    int maxRecords = 65536;

    // Markers of the records of the current (or last) block, in arrival order.
    const QList<std::uint32_t> &markers() const { return m_markers; }
    bool hasOverflowed() const { return m_overflow; }
    // Markers missing between the lowest and the highest one that arrived (stored markers count up
    // by one per measurement), at most `limit` of them.
    QList<std::uint32_t> missingMarkers(int limit = 1000) const;
    // Markers that arrived more than once.
    QList<std::uint32_t> repeatedMarkers() const;

    bool parse(link::TRSFrm &link, const QString &s, int) override { return ParseMData(link, s); }
    // MBUFFER (start, upper marker half), MD (one record), ENDMBUFFER (end); false for other lines.
    bool ParseMData(link::TRSFrm &link, const QString &s);

    // Decodes one "MD" line into m (zeroed first); *samples gets the number of spectrum samples.
    // False when the line is not an MD record.
    static bool decodeRecord(const QString &s, std::uint32_t gmarke, TMessung &m, int *samples);

signals:
    void recordsArrived(int count);
    void blockEnded(int records);
    // The block brought more than maxRecords records and was ended.
    void overflowed(int records);

private:
    link::TRSFrm &m_link;
    MeasurementTable &m_table;
    ChartModel &m_chart;
    int m_records = 0;
    QList<std::uint32_t> m_markers;
    bool m_overflow = false;
};

} // namespace orbane::acquisition
