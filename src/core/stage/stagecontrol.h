#pragma once

// One connected linear stage as its owners (the stage page, the command line) hold it: the stage link,
// the driver reading that link, the cycle table and the measurement cycle on the instrument session.

#include "stage/cycletable.h"
#include "stage/measurementcycle.h"
#include "stage/slidorpro.h"
#include "stage/stagelink.h"

#include <QObject>

namespace orbane::stage {

class StageControl : public QObject {
    Q_OBJECT

public:
    explicit StageControl(session::InstrumentSession &session, QObject *parent = nullptr)
        : QObject(parent), cycle(session, link, SLP, table) {
        SLP.listenTo(link);
    }

    StageLink link;
    TSLIDORPRO SLP;
    CycleTable table;
    MeasurementCycle cycle;
};

} // namespace orbane::stage
