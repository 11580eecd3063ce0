#include "settings/softwaresettings.h"

#include "records/devicerecords.h"
#include "acquisition/devicetest.h"
#include "analysis/numeric.h"
#include "app/application.h"
#include "app/mainwindow.h"
#include "app/windowtexts.h"
#include "files/atomicfile.h"
#include "link/devicelink.h"
#include "link/selectcomport.h"
#include "settings/appinfo.h"
#include "settings/language.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orbane::gui {

TSoftwareFrm::TSoftwareFrm(Application *app) : QWidget(nullptr, Qt::Window), m_app(app) {
    setObjectName(QStringLiteral("SoftwareFrm"));
    resize(560, 420);
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *close = new QPushButton(QStringLiteral("EXIT"), this);
    close->setObjectName(QStringLiteral("Closebtn"));
    top->addStretch(1);
    top->addWidget(close);
    v->addLayout(top);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    Settingspages = new QTabWidget(this);
    Settingspages->setObjectName(QStringLiteral("Settingspages"));
    Settingspages->addTab(languagePage(), QStringLiteral("Language"));
    Settingspages->addTab(reportPage(), QStringLiteral("Report configuration"));
    Settingspages->addTab(transPage(), QStringLiteral("Transmission"));
    Settingspages->addTab(deviceTestPage(), QStringLiteral("Device Test"));
    Settingspages->setCurrentIndex(0);
    v->addWidget(Settingspages);
    DestFolderEdit->setText(app->ini().testDestination());
}

QWidget *TSoftwareFrm::languagePage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Sprachepage"));
    auto *v = new QVBoxLayout(page);
    // The caption stands above the group, so the group's 25 pixels per entry hold the entries alone.
    v->addWidget(new QLabel(QStringLiteral("Software Language "), page));
    LanguageGrp = new QGroupBox(page);
    LanguageGrp->setObjectName(QStringLiteral("LanguageGrp"));
    auto *gl = new QVBoxLayout(LanguageGrp);
    gl->setContentsMargins(8, 6, 8, 6);
    gl->setSpacing(2);
    LanguageButtons = new QButtonGroup(LanguageGrp);
    const QStringList files =
        QDir(m_app->Homedir() + QStringLiteral("Language")).entryList({QStringLiteral("*.txt")}, QDir::Files);
    for (const QString &f : files) {
        auto *r = new QRadioButton(f.left(f.size() - 4), LanguageGrp);
        LanguageButtons->addButton(r);
        gl->addWidget(r);
    }
    LanguageGrp->setFixedHeight(25 * static_cast<int>(files.size()) + 20);
    connect(LanguageButtons, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton *b) { selectLanguage(b->text()); });
    v->addWidget(LanguageGrp);
    v->addStretch(1);
    return page;
}

QWidget *TSoftwareFrm::reportPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("ReportPage"));
    auto *f = new QFormLayout(page);
    auto *dirRow = new QHBoxLayout;
    TargetdirEdit = new QLineEdit(QStringLiteral(".\\PDFREPORTS"), page);
    TargetdirEdit->setObjectName(QStringLiteral("TargetdirEdit"));
    TargetdirEdit->setReadOnly(true);
    auto *openDir = new QPushButton(QStringLiteral("..."), page);
    openDir->setObjectName(QStringLiteral("OpenDirbtn"));
    dirRow->addWidget(TargetdirEdit, 1);
    dirRow->addWidget(openDir);
    f->addRow(QStringLiteral("Report folder"), dirRow);
    BottomText = new QPlainTextEdit(page);
    BottomText->setObjectName(QStringLiteral("BottomText"));
    auto *saveText = new QPushButton(QStringLiteral("Save footer"), page);
    saveText->setObjectName(QStringLiteral("SaveTextbtn"));
    f->addRow(QStringLiteral("Footer"), BottomText);
    f->addRow(QString(), saveText);
    LogoImg = new QLabel(page);
    LogoImg->setObjectName(QStringLiteral("LogoImg"));
    LogoImg->setFixedSize(240, 128);
    LogoImg->setFrameStyle(QFrame::Box);
    auto *loadLogoBtn = new QPushButton(QStringLiteral("Load logo"), page);
    loadLogoBtn->setObjectName(QStringLiteral("OpenLogoImgbtn"));
    f->addRow(QStringLiteral("Logo"), LogoImg);
    f->addRow(QString(), loadLogoBtn);
    const QString logo = m_app->Homedir() + QStringLiteral("CUSTOMLOGO.jpg");
    if (QFile::exists(logo))
        LogoImg->setPixmap(QPixmap(logo));
    connect(openDir, &QPushButton::clicked, this, [this]() {
        const QString dir = QFileDialog::getExistingDirectory(this, QString(), m_app->Homedir());
        if (dir.isEmpty())
            return;
        TargetdirEdit->setText(dir);
        m_app->ini().setReportsDestDir(dir);
    });
    connect(saveText, &QPushButton::clicked, this, [this]() {
        const files::WriteResult r = files::writeFile(
            m_app->Homedir() + QStringLiteral("REPORTTEXT.txt"),
            BottomText->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toLocal8Bit() + "\r\n");
        if (!r)
            m_app->FrmMain->setStatus(2, QStringLiteral("REPORTTEXT.txt could not be written: %1").arg(r.error));
    });
    connect(loadLogoBtn, &QPushButton::clicked, this, [this]() {
        const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          QStringLiteral("Pictures (*.jpg *.jpeg *.bmp *.png)"));
        if (!file.isEmpty())
            loadLogo(file);
    });
    return page;
}

QWidget *TSoftwareFrm::transPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Transpage"));
    auto *v = new QVBoxLayout(page);
    auto *label = new QPushButton(QStringLiteral("Integration Time"), page);
    label->setObjectName(QStringLiteral("Label5"));
    label->setFlat(true);
    ITScrollbar = new QScrollBar(Qt::Horizontal, page);
    ITScrollbar->setObjectName(QStringLiteral("ITScrollbar"));
    ITScrollbar->setRange(-16, 14);
    ITScrollbar->setPageStep(1);
    ITLabel = new QLabel(page);
    ITLabel->setObjectName(QStringLiteral("ITLabel"));
    v->addWidget(label);
    v->addWidget(ITScrollbar);
    v->addWidget(ITLabel);
    v->addStretch(1);
    connect(ITScrollbar, &QScrollBar::valueChanged, this, [this](int pos) {
        m_app->ini().setTransIt(pos);
        updateIntegrationTime();
    });
    connect(label, &QPushButton::clicked, this, [this]() { ITScrollbar->setValue(0); });
    updateIntegrationTime();
    return page;
}

QWidget *TSoftwareFrm::deviceTestPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Devicetestpage"));
    auto *f = new QFormLayout(page);
    SaveSpektrumbx = new QCheckBox(QStringLiteral("Save Spectrum to file SpektrumTest.txt"), page);
    SaveSpektrumbx->setObjectName(QStringLiteral("SaveSpektrumbx"));
    TestDelayEdit = new QLineEdit(QStringLiteral("10"), page);
    TestDelayEdit->setObjectName(QStringLiteral("TestDelayEdit"));
    CountEdit = new QLineEdit(QStringLiteral("50"), page);
    CountEdit->setObjectName(QStringLiteral("CountEdit"));
    CountLabel = new QLabel(QStringLiteral("0"), page);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    auto *reset = new QPushButton(QStringLiteral("RESET"), page);
    reset->setObjectName(QStringLiteral("ResetTestCountbtn"));
    RawDatabx = new QCheckBox(QStringLiteral("Raw Data"), page);
    RawDatabx->setObjectName(QStringLiteral("RawDatabx"));
    RawDatabx->setVisible(false);
    AutoMessbx = new QCheckBox(QStringLiteral("AUTO Measurement"), page);
    AutoMessbx->setObjectName(QStringLiteral("AutoMessbx"));
    auto *destRow = new QHBoxLayout;
    DestFolderEdit = new QLineEdit(page);
    DestFolderEdit->setObjectName(QStringLiteral("DestFolderEdit"));
    DestFolderEdit->setReadOnly(true);
    auto *openDest = new QPushButton(QStringLiteral("..."), page);
    openDest->setObjectName(QStringLiteral("OpenHotFolderDir"));
    destRow->addWidget(DestFolderEdit, 1);
    destRow->addWidget(openDest);
    f->addRow(SaveSpektrumbx);
    f->addRow(QStringLiteral("Delay (s)"), TestDelayEdit);
    f->addRow(QStringLiteral("Count"), CountEdit);
    f->addRow(QStringLiteral("Saved"), CountLabel);
    f->addRow(QString(), reset);
    f->addRow(RawDatabx);
    f->addRow(AutoMessbx);
    f->addRow(QStringLiteral("Destination"), destRow);
    // The device test runs in the session; these controls are its settings and its counter.
    session::DeviceTestRun &test = m_app->session().deviceTest();
    connect(SaveSpektrumbx, &QCheckBox::toggled, this, [&test](bool on) {
        test.saveSpectrum = on;
        if (on)
            test.resetCount();
    });
    connect(RawDatabx, &QCheckBox::toggled, this, [&test](bool on) { test.rawData = on; });
    connect(AutoMessbx, &QCheckBox::toggled, &test, &session::DeviceTestRun::setAutoMeasure);
    connect(&test, &session::DeviceTestRun::autoMeasureChanged, AutoMessbx, &QCheckBox::setChecked);
    auto numbers = [this, &test]() {
        test.delaySeconds = analysis::GetVal(TestDelayEdit->text());
        test.count = analysis::GetVal(CountEdit->text());
    };
    connect(TestDelayEdit, &QLineEdit::textChanged, this, numbers);
    connect(CountEdit, &QLineEdit::textChanged, this, numbers);
    numbers();
    connect(DestFolderEdit, &QLineEdit::textChanged, this, [&test](const QString &dir) { test.destination = dir; });
    connect(reset, &QPushButton::clicked, &test, &session::DeviceTestRun::resetCount);
    connect(&test, &session::DeviceTestRun::countChanged, CountLabel,
            [this](int n) { CountLabel->setText(QString::number(n)); });
    connect(&test, &session::DeviceTestRun::problem, this, [this](const QString &text) {
        if (m_app->FrmMain)
            m_app->FrmMain->setStatus(2, text);
    });
    connect(openDest, &QPushButton::clicked, this, [this]() {
        const QString dir = QFileDialog::getExistingDirectory(this, QString(), DestFolderEdit->text());
        if (dir.isEmpty())
            return;
        DestFolderEdit->setText(dir);
        m_app->ini().setTestDestination(dir);
    });
    return page;
}

int TSoftwareFrm::TestCount() const {
    return m_app->session().deviceTest().testCount();
}

void TSoftwareFrm::updateIntegrationTime() {
    ITLabel->setText(settings::transmissionIntegrationText(ITScrollbar->value()));
}

void TSoftwareFrm::showAndActivate() {
    show();
    raise();
    if (!FormActivate())
        m_app->FrmMain->setStatus(2, QStringLiteral("TRANSIT in ORBANEConnect.INI is not an integer"));
}

bool TSoftwareFrm::FormActivate() {
    SetLanguage();
    const auto transit = m_app->ini().transIt();
    if (!transit)
        return false; // the conversion error stops the activation here
    {
        const QSignalBlocker block(ITScrollbar);
        ITScrollbar->setValue(*transit);
    }
    for (QAbstractButton *b : LanguageButtons->buttons())
        b->setChecked(b->text() == m_app->FrmMain->ActSprache);
    updateIntegrationTime();
    return true;
}

void TSoftwareFrm::SetLanguage() {
    applyWindowText(this, settings::kSoftwareSettingsTitle);
}

void TSoftwareFrm::selectLanguage(const QString &name) {
    QString error;
    if (!settings::LoadLanguage(m_app->Homedir(), name, &error)) {
        Application::showMessage(error, true);
        return;
    }
    m_app->FrmMain->ActSprache = name;
    m_app->ini().setSprache(name);
    m_app->FrmMain->SetLanguage();
    SetLanguage();
}

void TSoftwareFrm::showRawData() {
    RawDatabx->setVisible(true);
}

bool TSoftwareFrm::loadLogo(const QString &file) {
    const QString ext = QFileInfo(file).suffix().toLower();
    QImage picture;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("bmp") ||
        ext == QLatin1String("png"))
        picture.load(file);
    QImage logo(240, 128, QImage::Format_RGB32);
    logo.fill(Qt::white);
    if (picture.width() > 0 && picture.height() > 0) {
        QPainter p(&logo);
        const double w = picture.width(), h = picture.height();
        QSize size = 240.0 / w < 128.0 / h ? QSize(240, static_cast<int>(std::lround(h * 240.0 / w)))
                                           : QSize(static_cast<int>(std::lround(w * 128.0 / h)), 128);
        p.drawImage(QRect(QPoint(0, 0), size), picture);
    }
    const QString target = m_app->Homedir() + QStringLiteral("CUSTOMLOGO.jpg");
    QByteArray jpg;
    QBuffer buffer(&jpg);
    const files::WriteResult r = buffer.open(QIODevice::WriteOnly) && logo.save(&buffer, "JPG")
                                     ? files::writeFile(target, jpg)
                                     : files::WriteResult{false, QStringLiteral("no JPEG encoder")};
    LogoImg->setPixmap(QPixmap::fromImage(logo));
    if (!r)
        m_app->FrmMain->setStatus(2, QStringLiteral("CUSTOMLOGO.jpg could not be written: %1").arg(r.error));
    return r.ok;
}

} // namespace orbane::gui
