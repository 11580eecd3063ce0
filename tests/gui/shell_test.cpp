// The application shell on the offscreen platform: start-up with and without factory mode, the
// service shortcuts, the connect button on the demo instrument and a missing language file.

#include "guifixture.h"

#include "app/windowtexts.h"
#include "settings/language.h"
#include "settings/languagekeys.h"
#include "views/datapage.h"
#include "views/spectralpage.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace orbane;
using namespace orbane::gui;

class ShellTest : public QObject, protected GuiFixture {
    Q_OBJECT

private slots:
    void startUpWithoutFactoryMode() {
        auto app = startApplication("[ORBANE]\r\nCOM=2\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        QVERIFY(app->FrmMain->windowTitle().startsWith(QStringLiteral("ORBANEConnect v")));
        QCOMPARE(app->FrmMain->windowTitle().size(), QStringLiteral("ORBANEConnect v01.00.00").size());
        QVERIFY(!orbane::FULLFUNC);
        QVERIFY(!app->FrmMain->Calibration1->isVisible());
        QVERIFY(!app->FrmMain->FactoryCertificate1->isVisible());
        QVERIFY(!app->RSFrmWindow->isVisible());
        QCOMPARE(app->FrmMain->Com, 2);
        QCOMPARE(app->FrmMain->status(0), QStringLiteral("NC"));
        QCOMPARE(app->FrmMain->SPPages->tabText(0), QStringLiteral("Spectral Curve"));
        QCOMPARE(app->FrmMain->InterfaceMenu->title(), QStringLiteral("Interface"));
        // A second activation changes nothing.
        orbane::FULLFUNC = true;
        app->FrmMain->FormActivate();
        QVERIFY(!app->FrmMain->Calibration1->isVisible());
    }

    void startUpInFactoryMode() {
        auto app = startApplication("[ORBANE]\r\nFULLFUNC=6629\r\nSPRACHE=Deutsch\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        QVERIFY(orbane::FULLFUNC);
        QVERIFY(app->FrmMain->Calibration1->isVisible());
        QVERIFY(app->FrmMain->FactoryCertificate1->isVisible());
        QVERIFY(app->RSFrmWindow->isVisible());
        QCOMPARE(app->FrmMain->InterfaceMenu->title(), QStringLiteral("Schnittstelle"));
    }

    void serviceShortcutsWorkWhileTheMenuIsHidden() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        QVERIFY(!app->FrmMain->HALVO1->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(app->FrmMain));
        app->FrmMain->activateWindow();
        QTest::keyClick(app->FrmMain, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(orbane::FULLFUNC);
        QVERIFY(app->RSFrmWindow->isVisible());
        QVERIFY(app->FrmMain->Calibration1->isVisible());
        QVERIFY(!app->SoftwareFrm->RawDatabx->isHidden());
        app->RSFrmWindow->hide();
        orbane::FULLFUNC = false;
        app->FrmMain->activateWindow();
        QTest::keyClick(app->FrmMain, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(orbane::FULLFUNC);
        QVERIFY(app->RSFrmWindow->isVisible());
        QVERIFY(app->FrmMain->FactoryCertificate1->isVisible());
        QVERIFY(!app->FrmMain->SpectralCurvePage->ShowCalREfbtn->isHidden());
        QCOMPARE(app->FrmMain->pos(), QPoint(1, 1));
        QCOMPARE(app->RSFrmWindow->x(), app->FrmMain->frameGeometry().width() + 1);
    }

    void connectButtonIdentifiesTheDemoInstrument() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        app->link().setTimeScale(0.01);
        QVERIFY(click(app->FrmMain, "ORBANEConnectbtn"));
        QTRY_VERIFY_WITH_TIMEOUT(app->FrmMain->status(1).startsWith(QStringLiteral("ORBA NE")), 10000);
        QCOMPARE(app->FrmMain->status(0), QStringLiteral("ORBANE Demo instrument"));
        QCOMPARE(app->ini().lastOrbane(), QStringLiteral("12345"));
        QVERIFY(app->link().RxMemo().lineCount() >= 1);
    }

    // Regression: the German window showed English captions on the page buttons and no hints on the
    // measurement buttons; most texts of the language file were never applied.
    void germanLanguageReachesEveryMainWindowTextNotOnlyTheMenus() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        TFrmMain *w = app->FrmMain;
        QCOMPARE(w->SpectralCurvePage->MessF256btn->toolTip(), QStringLiteral("LED 256nm: start a measurement"));
        // The operator's way: the language choice of the settings window.
        const QList<QAbstractButton *> languages = app->SoftwareFrm->LanguageButtons->buttons();
        const auto deutsch = std::find_if(languages.begin(), languages.end(),
                                          [](QAbstractButton *b) { return b->text() == QLatin1String("Deutsch"); });
        QVERIFY(deutsch != languages.end());
        (*deutsch)->click();
        QCOMPARE(w->DataPage->SaveTableToFile->text(), QStringLiteral("Tabelle speichern"));
        QCOMPARE(w->DataPage->ClearMessGrid->text(), QStringLiteral("L\u00F6schen"));
        QCOMPARE(w->SpectralCurvePage->ClearGraphbtn->text(), QStringLiteral("L\u00F6schen"));
        QCOMPARE(w->SpectralCurvePage->Cyclebx->text(), QStringLiteral("Sammeln"));
        QCOMPARE(w->SpectralCurvePage->XMLRefbtn->text(), QStringLiteral("Referenz"));
        QCOMPARE(w->Disconnectbtn->text(), QStringLiteral("Trennen"));
        QCOMPARE(w->SpectralCurvePage->MessF256btn->toolTip(), QStringLiteral("LED 256nm: Messung starten"));
        QCOMPARE(w->SpectralCurvePage->MessWhitebtn->toolTip(), QStringLiteral("LED wei\u00DF: Messung starten"));
        QCOMPARE(w->SpectralCurvePage->MessF365PHbtn->toolTip(),
                 QStringLiteral("LED 365nm (Phosphoreszenz): Messung starten"));
        QCOMPARE(w->DataPage->MKRVIS->toolTip(), QStringLiteral("LED wei\u00DF: letzte gespeicherte Messung lesen"));
        QCOMPARE(w->SpectralCurvePage->Cyclebx->toolTip(),
                 QStringLiteral("Fr\u00FChere Kurven beim Messen behalten\n(Kurven sammeln)"));
        QCOMPARE(w->SPPages->tabText(w->SPPages->indexOf(w->DataPage)), QStringLiteral("Daten"));
        // Every row of the table reached exactly one control, which shows the German text.
        for (const settings::WindowText &t : settings::kMainWindowTexts) {
            QObject *o = textControl(w, t);
            QVERIFY2(o, t.control);
            const QString expected = settings::windowText(t);
            QString shown;
            switch (t.target) {
            case settings::TextTarget::Caption:
                shown = o->property("text").toString();
                break;
            case settings::TextTarget::Hint:
                shown = o->property("toolTip").toString();
                break;
            case settings::TextTarget::PageCaption:
                shown = w->SPPages->tabText(w->SPPages->indexOf(qobject_cast<QWidget *>(o)));
                break;
            case settings::TextTarget::Title:
                shown = o->property("windowTitle").toString();
                break;
            }
            QVERIFY2(!expected.contains(QLatin1String("not found")), t.control);
            QVERIFY2(shown == expected, qPrintable(QString::fromLatin1(t.control) + QLatin1String(": ") + shown));
        }
    }

    void missingLanguageFileEndsWithExitCodeOne() {
        // A program folder whose language folder lacks the configured language (English by default).
        QTemporaryDir other;
        QDir().mkpath(other.path() + QStringLiteral("/Language"));
        QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/Language/Deutsch.txt"),
                    other.path() + QStringLiteral("/Language/Deutsch.txt"));
        QProcess p;
        p.setProgram(QStringLiteral(ORBANECONNECT_EXE));
        p.setArguments(
            {QStringLiteral("--home"), other.path(), QStringLiteral("-platform"), QStringLiteral("offscreen")});
        p.start();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("missing!"));
    }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
