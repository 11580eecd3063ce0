// orbane-cli language: the instrument's display texts in its four language memory spaces.

#include "command.h"

#include "config/languagetexts.h"
#include "session/procedure.h"

#include <QFileInfo>

namespace orbane::cli {

namespace {

// --space N as the operator counts the spaces (1..4; 1 when not given) -> 0..3, or -1.
int space(const Context &c) {
    if (c.opt.space.isEmpty())
        return 0;
    bool ok = false;
    const int n = c.opt.space.toInt(&ok);
    // The operator's 1-based number becomes a 0-based index: "3" gives 2. Text that is no number
    // leaves ok false and gives -1, as do 0 and numbers above kLanguageSpaces.
    return ok && n >= 1 && n <= config::kLanguageSpaces ? n - 1 : -1;
}

} // namespace

int language(Context &c) {
    const QString what = c.args[0];
    if (what == QLatin1String("table")) {
        QStringList lines;
        if (const Result r = config::loadLanguageFile(c.args[1], &lines); !r)
            return c.fail(kDeviceError, r.text());
        // A file can load without error and still yield no texts; that ends with an error status
        // instead of an empty table.
        if (config::buildLanguageImage(lines).count == 0)
            return c.fail(kDeviceError, QFileInfo(c.args[1]).fileName() + QStringLiteral(": the file holds no texts"));
        for (const QString &line : config::firmwareTextTable(lines))
            Context::outBytes(line.toLatin1() + '\n');
        return 0;
    }
    // --space is checked before the port is opened. The table operation has returned by now and
    // does not look at it.
    const int apos = space(c);
    if (apos < 0)
        return c.fail(kUsageError, QStringLiteral("--space takes 1 to %1").arg(config::kLanguageSpaces));
    config::LanguageImage image;
    if (what == QLatin1String("upload")) {
        // The file is read and checked before the port is opened: a refused file sends nothing.
        QStringList lines;
        Result r = config::loadLanguageFile(c.args[1], &lines);
        // The check runs only on a file that loaded, so the one test of r below covers both steps.
        // The file name is put before the check's error only.
        if (r) {
            image = config::buildLanguageImage(lines);
            r = config::checkLanguageImage(image);
            if (!r)
                r.error = QFileInfo(c.args[1]).fileName() + QStringLiteral(": ") + r.error;
        }
        if (!r)
            return c.fail(kDeviceError, r.text());
    }
    if (const int status = c.connect())
        return status;
    session::Procedure p(what == QLatin1String("upload") ? QStringLiteral("language upload")
                                                         : QStringLiteral("language selection"));
    // run hands the procedure to the lambda and returns its outcome as r. For a selection the
    // image stays empty and only the space index is passed on.
    const Result r = c.session().run(p, [&](session::Procedure &proc) {
        if (what == QLatin1String("select"))
            return config::selectLanguageSpace(c.link(), apos);
        return config::uploadLanguageImage(c.link(), image, apos, [&proc](int d, int t) { proc.setProgress(d, t); });
    });
    if (!r)
        return c.fail(kDeviceError, r.text());
    if (what == QLatin1String("select"))
        c.out(QStringLiteral("space=%1").arg(apos + 1));
    else
        c.out(QStringLiteral("space=%1 texts=%2 bytes=%3").arg(apos + 1).arg(image.count).arg(image.block.size()));
    return 0;
}

} // namespace orbane::cli
