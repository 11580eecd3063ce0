// orbane-cli history: the verification history as a table on stdout or as a CSV file.

#include "command.h"
#include "files/atomicfile.h"
#include "verify/historystore.h"

namespace orbane::cli {

namespace {

// "YYYY-MM-DD" (from the start of that day) or "YYYY-MM-DDTHH:MM[:SS]", local time.
QDateTime parseSince(const QString &text) {
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid() && text.size() == 10)
        return day.startOfDay();
    const QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    return at.isValid() && text.size() > 10 ? at : QDateTime();
}

} // namespace

int history(Context &c) {
    QDateTime since;
    if (!c.opt.since.isEmpty()) {
        since = parseSince(c.opt.since);
        if (!since.isValid())
            return Context::fail(kUsageError, QStringLiteral("--since: \"%1\" is not a date (YYYY-MM-DD)\n").arg(c.opt.since) +
                                                  usage(*findCommand(QStringLiteral("history"))));
    }
    verify::HistoryStore store(verify::historyConfig(c.ini, c.homedir));
    QList<verify::HistoryRow> rows;
    // Listing changes nothing: not the file, its journal mode or its tables.
    Result r = store.openForReading();
    if (r)
        r = store.read(&rows, since);
    if (!r)
        return Context::fail(kDeviceError, r.text());
    if (!c.opt.csv.isEmpty()) {
        if (const files::WriteResult w = files::writeFile(c.opt.csv, verify::historyCsv(rows)); !w)
            return Context::fail(kDeviceError, QStringLiteral("cannot write %1: %2").arg(c.opt.csv, w.error));
        Context::out(QStringLiteral("rows=%1").arg(rows.size()));
        return 0;
    }
    // One line per row, tab-separated, under a header line; line breaks and tabs in labels become blanks.
    Context::out(verify::historyColumns().join(QLatin1Char('\t')));
    for (const verify::HistoryRow &row : rows) {
        QStringList cells;
        for (const QVariant &cell : row.cells) {
            QString t = verify::cellText(cell);
            for (QChar &ch : t)
                if (ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))
                    ch = QLatin1Char(' ');
            cells << t;
        }
        Context::out(cells.join(QLatin1Char('\t')));
    }
    return 0;
}

} // namespace orbane::cli
