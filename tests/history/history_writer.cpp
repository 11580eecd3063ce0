// Appends COUNT rows to the verification history, as one more program instance would.
//   history_writer sqlite FILE COUNT TAG
//   history_writer psql HOST PORT DATABASE USER COUNT TAG   (password from ORBANE_DB_PASSWORD)
// Row i carries DEVICE = TAG and Peak1nm256 = i. Exit 0 when every row was stored.

#include "verify/historystore.h"

#include <QCoreApplication>

#include <cstdio>

using namespace orbane::verify;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    HistoryConfig c;
    int count = 0;
    QString tag;
    if (a.size() == 4 && a[0] == QLatin1String("sqlite")) {
        c.sqlitePath = a[1];
        count = a[2].toInt();
        tag = a[3];
    } else if (a.size() == 7 && a[0] == QLatin1String("psql")) {
        c.driver = HistoryConfig::Driver::PostgreSQL;
        c.host = a[1];
        c.port = a[2].toInt();
        c.database = a[3];
        c.user = a[4];
        c.password = qEnvironmentVariable("ORBANE_DB_PASSWORD");
        count = a[5].toInt();
        tag = a[6];
    } else {
        std::fprintf(stderr, "usage: history_writer sqlite FILE COUNT TAG | psql HOST PORT DB USER COUNT TAG\n");
        return 2;
    }
    HistoryStore store(c);
    for (int i = 0; i < count; ++i) {
        VerifyEntry e;
        e.device = tag;
        e.f256.peak1nm = i;
        if (const orbane::Result r = store.append(e); !r) {
            std::fprintf(stderr, "row %d: %s\n", i, qPrintable(r.text()));
            return 1;
        }
    }
    return 0;
}
