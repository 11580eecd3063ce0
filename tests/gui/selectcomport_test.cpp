// The port selection window on the offscreen platform, opened from the main window's Interface menu.

#include "guifixture.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace orbane;
using namespace orbane::gui;

class SelectComPortTest : public QObject, protected GuiFixture {
    Q_OBJECT

private slots:
    // Regression: closing the window without OK left "ORBANE COM3" in the status bar though the
    // menu had closed the port.
    void closingWithoutOkShowsThePortClosed() {
        // A stored port: no scan before showing.
        auto app = startApplication("[ORBANE]\r\nCOM=2\r\n[PORTS]\r\nCOM3=demo\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        TSelectComPort *sel = app->SelectComPort;
        QString title;
        QTimer::singleShot(0, sel, [sel, &title]() {
            title = sel->windowTitle();
            sel->setSelectedIndex(2);
            sel->Connectbtn->click();
        });
        app->FrmMain->ORBANEUSB1->trigger();
        QCOMPARE(title, QStringLiteral("Interface"));
        QVERIFY(app->link().isOpen());
        QCOMPARE(app->FrmMain->status(0), QStringLiteral("ORBANE COM3"));
        QCOMPARE(app->ini().com(), 2);

        QTimer::singleShot(0, sel, [sel]() {
            sel->setSelectedIndex(4);
            sel->close();
        });
        app->FrmMain->ORBANEUSB1->trigger();
        QVERIFY(!app->link().isOpen());
        QCOMPARE(app->FrmMain->status(0), QStringLiteral("ORBANE NC"));
        QCOMPARE(app->ini().com(), 2);
    }

    // Regression: with --port given, a port chosen in the selection window was ignored; the option
    // only makes the first connection.
    void portChosenInTheSelectionWindowWinsOverThePortOption() {
        // The tests start the program as with --port demo.
        auto app = startApplication("[ORBANE]\r\nCOM=0\r\n[PORTS]\r\nCOM1=/nonexistent/ttyORBANE1\r\n"
                                    "COM2=/nonexistent/ttyORBANE2\r\nCOM3=demo\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        QCOMPARE(app->currentPath(), QStringLiteral("demo")); // not the stored COM1
        TSelectComPort *sel = app->SelectComPort;
        struct Case {
            int index;
            const char *path;
            bool opens;
        } cases[] = {{1, "/nonexistent/ttyORBANE2", false}, {2, "demo", true}, {0, "/nonexistent/ttyORBANE1", false}};
        for (const Case &c : cases) {
            QTimer::singleShot(0, sel, [sel, c]() {
                sel->setSelectedIndex(c.index);
                sel->Connectbtn->click();
            });
            app->FrmMain->ORBANEUSB1->trigger();
            QCOMPARE(app->currentPath(), QString::fromLatin1(c.path));
            QCOMPARE(app->link().isOpen(), c.opens);
        }
        QCOMPARE(app->ini().com(), 2); // the last port that opened
    }

    // Regression: with the program on the demo instrument, the scan found the demo port silent: the
    // link's own transport, closed for the scan, still took the instrument's replies.
    void scanFindsTheDemoInstrumentTheLinkItselfUses() {
        auto app = startApplication("[ORBANE]\r\nCOM=0\r\n[PORTS]\r\nCOM1=\r\nCOM2=demo\r\nCOM3=\r\nCOM4=\r\n"
                                    "COM5=\r\nCOM6=\r\nCOM7=\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        app->link().setTimeScale(0.01);
        QVERIFY(app->session().identify().ok);
        TSelectComPort *sel = app->SelectComPort;
        sel->FindCOMbtnClick();
        QCOMPARE(sel->itemText(1), QStringLiteral("COM2"));
        QCOMPARE(sel->selectedIndex(), 1);
        QVERIFY(!app->link().isOpen());
        // The link's own port answers again afterwards.
        QVERIFY(app->session().identify().ok);
    }
};

QTEST_MAIN(SelectComPortTest)
#include "selectcomport_test.moc"
