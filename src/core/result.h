#pragma once

// The one result type of the core: ok, or an error with a message and, for procedures that go through
// a list of items (EEPROM blocks, calibration steps), the names of the items that failed. A failure is
// returned and shown; it is never stored as a value.

#include <QString>
#include <QStringList>

namespace orbane {

struct Result {
    bool ok = true;
    QString error;           // what went wrong, for the status bar or stderr
    QStringList failedItems; // items not read or not written (EEPROM names, steps)
    bool stopped = false;    // ended by the operator's stop, not by a fault

    static Result success() { return Result(); }
    static Result failure(const QString &message, const QStringList &items = QStringList()) {
        Result r;
        r.ok = false;
        r.error = message;
        r.failedItems = items;
        return r;
    }
    static Result stop(const QString &message = QStringLiteral("stopped")) {
        Result r = failure(message);
        r.stopped = true;
        return r;
    }

    explicit operator bool() const { return ok; }

    // Collects the outcome of one more step: the first error message is kept, failed items add up.
    Result &add(const Result &step) {
        if (step.ok)
            return *this;
        if (ok)
            error = step.error;
        ok = false;
        stopped = stopped || step.stopped;
        for (const QString &item : step.failedItems)
            if (!failedItems.contains(item))
                failedItems << item;
        return *this;
    }

    // "message: ITEM1, ITEM2" for one line of output.
    QString text() const {
        if (ok)
            return QString();
        return failedItems.isEmpty() ? error : error + QStringLiteral(": ") + failedItems.join(QStringLiteral(", "));
    }
};

} // namespace orbane
