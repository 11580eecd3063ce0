/*
 * Loads the standard language files into consecutive language spaces of the instrument. Every file
 * is read, built into an image and checked before the first upload, so a faulty file ends the run
 * with no language data sent. The uploads then follow list order, and space 0 is selected at the
 * end.
 */
#include "calibration/languages.h"

#include "config/languagetexts.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace orbane::calibration {

const char *const kLanguagesLoaded = "Alle Sprachen wurden in den EEPROM geladen.";

// `apos` counts from 0 but the text from 1, so the first file is shown in Speicherbereich 1.
QString languageStepText(const QString &name, int apos) {
    return QStringLiteral("%1 in Speicherbereich %2...").arg(QFileInfo(name).completeBaseName()).arg(apos + 1);
}

Result loadLanguages(CalibrationRun &run) {
    link::TRSFrm &link = run.link();
    // The instrument leaves a screen dump it may be in when the port is opened anew.
    link.reopenPort();
    link.QMScreenOn = 0;
    const QString folder = run.session().homedir() + config::languageFolderName() + QLatin1Char('/');
    const QStringList names = config::standardLanguageFiles();
    QList<config::LanguageImage> images;
    for (const QString &name : names) {
        QStringList lines;
        Result r = config::loadLanguageFile(folder + name, &lines);
        const config::LanguageImage image = config::buildLanguageImage(lines);
        if (r)
            r = config::checkLanguageImage(image);
        if (!r) {
            // The file name is put in front only when the error does not already begin with it, so
            // it is not shown twice.
            if (!r.error.startsWith(name))
                r.error = name + QStringLiteral(": ") + r.error;
            return r;
        }
        images << image;
    }
    if (!link.isOpen())
        return Result::failure(QStringLiteral("the port is not open"));
    return run.run(QStringLiteral("Sprachen"), [&](session::Procedure &p) {
        QElapsedTimer clock;
        clock.start();
        const int spaces = static_cast<int>(images.size());
        for (int apos = 0; apos < spaces; ++apos) {
            p.setStatus(languageStepText(names[apos], apos));
            // Progress runs across all spaces: with three images of total 200, 50 done in the
            // second shows as 250 of 600.
            const Result r = config::uploadLanguageImage(link, images[apos], apos, [&](int done, int total) {
                p.setProgress(apos * total + done, spaces * total);
            });
            if (!r)
                return r;
        }
        p.setStatus(
            QStringLiteral("Sprachen geladen in %1sec.").arg(QString::number(clock.elapsed() / 1000.0, 'f', 3)));
        // The checklist is ticked only if this selection succeeds too, even though the uploads are
        // complete by then.
        const Result shown = config::selectLanguageSpace(link, 0);
        if (shown)
            run.checkLists().tick(CheckList::Start, StartLanguages);
        return shown;
    });
}

} // namespace orbane::calibration
