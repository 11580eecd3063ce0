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

    bool parse(link::TRSFrm &link, const QString &s, int) override { return ParseMData(link, s); }
    // MBUFFER (start, upper marker half), MD (one record), ENDMBUFFER (end); false for other lines.
    bool ParseMData(link::TRSFrm &link, const QString &s);

    // Decodes one "MD" line into m (zeroed first); *samples gets the number of spectrum samples.
    // False when the line is not an MD record.
    static bool decodeRecord(const QString &s, std::uint32_t gmarke, TMessung &m, int *samples);

signals:
    void recordsArrived(int count);
    void blockEnded(int records);

private:
    link::TRSFrm &m_link;
    MeasurementTable &m_table;
    ChartModel &m_chart;
    int m_records = 0;
};

} // namespace orbane::acquisition
