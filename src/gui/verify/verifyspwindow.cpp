#include "verify/verifyspwindow.h"

#include "acquisition/mainchart.h"
#include "app/application.h"
#include "app/mainwindow.h"
#include "records/devicerecords.h"
#include "settings/configfiles.h"
#include "views/chartimage.h"
#include "views/spectralpage.h"

#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace orbane::gui {

namespace {
constexpr int kVisSlot = 3;
} // namespace

TVerifySPFrm::TVerifySPFrm(Application *app) : QWidget(nullptr, Qt::Window), m_app(app) {
    setObjectName(QStringLiteral("VerifySPFrm"));
    setWindowTitle(QStringLiteral("Verify ORBANE Spectro"));
    openDocument = [](const QString &fn) { QDesktopServices::openUrl(QUrl::fromLocalFile(fn)); };
    for (int k = 0; k < 3; ++k)
        TolIcons << report::tolIcon(k);

    auto label = [this](const char *name, const QString &text = QString()) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    auto pictureLabel = [&](const char *name) {
        QLabel *l = label(name);
        l->setFixedSize(kPictureSize);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        l->setStyleSheet(QStringLiteral("background: white"));
        return l;
    };

    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    CANDOVIRbtn = button("CANDOVIRbtn", "ORBANE");
    Fertigungsdatum = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    Fertigungsdatum->setObjectName(QStringLiteral("Fertigungsdatum"));
    Fertigungsdatum->setCalendarPopup(true);
    Fertigungsdatum->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    top->addWidget(CANDOVIRbtn);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("Production date:"), this));
    top->addWidget(Fertigungsdatum);
    top->addStretch(1);
    v->addLayout(top);

    auto *columns = new QHBoxLayout;
    LumilassBbtn = button("LumilassBbtn", "Lumilass   B");
    LumilassG9 = button("LumilassG9", "Lumilass G9");
    LumilassR7btn = button("LumilassR7btn", "Lumilass R7");
    LumiLassBImg = pictureLabel("LumiLassBImg");
    LumilassG9Img = pictureLabel("LumilassG9Img");
    LumilassR7Img = pictureLabel("LumilassR7Img");
    nmBLabel = label("nmBLabel");
    nmG9Label = label("nmG9Label");
    nmR7Label = label("nmR7Label");
    AUBLabel = label("AUBLabel");
    AUG9Label = label("AUG9Label");
    AUR7Label = label("AUR7Label");
    LumiBRef = label("LumiBRef");
    LumiGRef = label("LumiGRef");
    LumiRRef = label("LumiRRef");
    const std::array<QPushButton *, 3> buttons{LumilassBbtn, LumilassG9, LumilassR7btn};
    const std::array<QLabel *, 3> pictures{LumiLassBImg, LumilassG9Img, LumilassR7Img};
    const std::array<QLabel *, 3> positions{nmBLabel, nmG9Label, nmR7Label};
    const std::array<QLabel *, 3> heights{AUBLabel, AUG9Label, AUR7Label};
    const std::array<QLabel *, 3> refs{LumiBRef, LumiGRef, LumiRRef};
    const char *targetNames[] = {"TargetBLabel", "TargetG9Label", "TargetR7Label"};
    for (size_t k = 0; k < 3; ++k) {
        const verify::GlassInfo &g = verify::referenceGlasses()[k];
        auto *box = new QGroupBox(this); // the button names the glass
        auto *grid = new QGridLayout(box);
        targetLabels[k] = label(targetNames[k], QString::fromUtf8(g.target));
        grid->addWidget(buttons[k], 0, 0, 1, 2);
        grid->addWidget(pictures[k], 1, 0, 1, 2, Qt::AlignHCenter);
        grid->addWidget(new QLabel(QStringLiteral("Target:"), box), 2, 0);
        grid->addWidget(targetLabels[k], 2, 1);
        grid->addWidget(new QLabel(QStringLiteral("Peak:"), box), 3, 0);
        grid->addWidget(positions[k], 3, 1);
        grid->addWidget(new QLabel(QStringLiteral("Height:"), box), 4, 0);
        grid->addWidget(heights[k], 4, 1);
        grid->addWidget(new QLabel(QStringLiteral("Target height:"), box), 5, 0);
        grid->addWidget(refs[k], 5, 1);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(6, 1);
        columns->addWidget(box);
        m_pictureLabels[k] = pictures[k];
    }
    auto *visBox = new QGroupBox(this);
    auto *visGrid = new QGridLayout(visBox);
    VISBtn = button("VISBtn", "VIS");
    VISImg = pictureLabel("VISImg");
    visGrid->addWidget(VISBtn, 0, 0);
    visGrid->addWidget(VISImg, 1, 0, Qt::AlignHCenter);
    visGrid->addWidget(new QLabel(QStringLiteral("VIS D65 10\u00B0"), visBox), 2, 0);
    visGrid->setRowStretch(3, 1);
    columns->addWidget(visBox);
    m_pictureLabels[kVisSlot] = VISImg;
    v->addLayout(columns);

    auto *bottom = new QHBoxLayout;
    Certificatebtn = button("Certificatebtn", "Certificate");
    Closebtn = button("Closebtn", "EXIT");
    bottom->addWidget(Certificatebtn);
    bottom->addStretch(1);
    bottom->addWidget(Closebtn);
    v->addLayout(bottom);
    StatusLine = m_app->FrmMain->statusMirror(this);
    v->addWidget(StatusLine);
    v->addStretch(1);

    connect(CANDOVIRbtn, &QPushButton::clicked, this, &TVerifySPFrm::CANDOVIRbtnClick);
    connect(LumilassBbtn, &QPushButton::clicked, this, &TVerifySPFrm::LumilassBbtnClick);
    connect(LumilassG9, &QPushButton::clicked, this, &TVerifySPFrm::LumilassG9Click);
    connect(LumilassR7btn, &QPushButton::clicked, this, &TVerifySPFrm::LumilassR7btnClick);
    connect(VISBtn, &QPushButton::clicked, this, &TVerifySPFrm::VISBtnClick);
    connect(Certificatebtn, &QPushButton::clicked, this, &TVerifySPFrm::CertificatebtnClick);
    connect(Closebtn, &QPushButton::clicked, this, &TVerifySPFrm::ClosebtnClick);
    for (QWidget *w : {static_cast<QWidget *>(CANDOVIRbtn), static_cast<QWidget *>(LumilassBbtn),
                       static_cast<QWidget *>(LumilassG9), static_cast<QWidget *>(LumilassR7btn),
                       static_cast<QWidget *>(VISBtn)})
        m_app->deviceAction(w);
    FormActivate();
}

bool TVerifySPFrm::event(QEvent *e) {
    const bool r = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        FormActivate();
    return r;
}

void TVerifySPFrm::FormActivate() {
    Fertigungsdatum->setDateTime(QDateTime::currentDateTime());
    reloadTargets();
}

void TVerifySPFrm::reloadTargets() {
    const auto texts = verify::targetHeightTexts(m_app->CalIni());
    LumiBRef->setText(texts[0]);
    LumiGRef->setText(texts[1]);
    LumiRRef->setText(texts[2]);
}

void TVerifySPFrm::setStatus(const QString &text) {
    m_app->FrmMain->setStatus(2, text);
}

void TVerifySPFrm::CANDOVIRbtnClick() {
    const Result r = m_app->session().identify();
    reloadTargets();
    setStatus(r.ok ? QStringLiteral("ORBANE sn %1").arg(ORBANE.sn) : r.text());
}

void TVerifySPFrm::prepareMainChart() {
    TFrmMain *main = m_app->FrmMain;
    main->VISGraph = 1;
    main->SpectralCurvePage->VISbtn->setText(acquisition::DisplayGraphRange(m_app->ResChart, main->VISGraph));
    main->setWindowState(main->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    main->resize(kCalibrationWindowWidth, kCalibrationWindowHeight);
    main->SPPages->setCurrentWidget(main->SpectralCurvePage);
}

QString TVerifySPFrm::keepPicture(int index, int k) {
    const SavedPicture saved = SaveCalImg(m_app, index);
    QLabel *view = m_pictureLabels[static_cast<size_t>(k)];
    if (!saved.ok) {
        m_pictures[static_cast<size_t>(k)] = QImage();
        view->clear();
        setStatus(saved.text());
        return QString();
    }
    QImage image(saved.fileName);
    m_pictures[static_cast<size_t>(k)] = image;
    view->setPixmap(QPixmap::fromImage(image).scaled(view->contentsRect().size(), Qt::KeepAspectRatio,
                                                     Qt::SmoothTransformation));
    return saved.fileName;
}

bool TVerifySPFrm::identified() {
    // The pictures and the certificate are named by the instrument's serial number.
    if (verify::paddedSerial(ORBANE.sn) && !ORBANE.sn.trimmed().isEmpty())
        return true;
    setStatus(QStringLiteral("Connect first (ORBANE): the pictures are named by the instrument's serial number"));
    return false;
}

void TVerifySPFrm::measureGlass(verify::Glass g) {
    if (!identified())
        return;
    const size_t k = static_cast<size_t>(g);
    const verify::GlassInfo &info = verify::glassInfo(g);
    prepareMainChart();
    setStatus(QStringLiteral("Lumilass %1 ...").arg(QLatin1String(info.name)));
    const verify::GlassResult r = verify::measureGlass(m_app->session(), g);
    if (r.positionText.isEmpty()) { // refused, or the port could not be opened: nothing was measured
        setStatus(r.text());
        return;
    }
    const QString file = keepPicture(info.pictureIndex, static_cast<int>(k));
    const std::array<QLabel *, 3> positions{nmBLabel, nmG9Label, nmR7Label};
    const std::array<QLabel *, 3> heights{AUBLabel, AUG9Label, AUR7Label};
    positions[k]->setText(r.positionText);
    heights[k]->setText(r.heightText);
    if (!r.ok)
        setStatus(r.text());
    else if (file.isEmpty())
        return; // the picture's failure is shown
    else if (!r.spectrumArrived)
        setStatus(QStringLiteral("Lumilass %1: no complete spectrum within %2 ms; chart and peak as they are")
                      .arg(QLatin1String(info.name))
                      .arg(verify::kSpectrumMs));
    else
        setStatus(QStringLiteral("Lumilass %1: %2 %3, saved %4")
                      .arg(QLatin1String(info.name), r.positionText, r.heightText, QDir::toNativeSeparators(file)));
}

void TVerifySPFrm::VISBtnClick() {
    if (!identified())
        return;
    prepareMainChart();
    setStatus(QStringLiteral("VIS D65 ..."));
    const verify::WhiteResult r = verify::measureD65(m_app->session());
    if (!r.ok) {
        setStatus(r.text());
        return;
    }
    const QString file = keepPicture(verify::kD65PictureIndex, kVisSlot);
    if (file.isEmpty())
        return;
    else if (!r.spectrumArrived)
        setStatus(QStringLiteral("VIS: no complete spectrum within %1 ms; chart as it is").arg(verify::kSpectrumMs));
    else
        setStatus(QStringLiteral("VIS D65: saved %1").arg(QDir::toNativeSeparators(file)));
}

void TVerifySPFrm::CertificatebtnClick() {
    const auto fn = verify::certificateFile(m_app->Homedir(), ORBANE.sn);
    if (!fn) {
        setStatus(QStringLiteral("The serial number \"%1\" is not letters and digits: no certificate").arg(ORBANE.sn));
        return;
    }
    if (!QDir().mkpath(verify::calibrationFolder(m_app->Homedir()))) {
        setStatus(QStringLiteral("Cannot create the folder %1")
                      .arg(QDir::toNativeSeparators(verify::calibrationFolder(m_app->Homedir()))));
        return;
    }
    report::ReportInfo info;
    info.homedir = m_app->Homedir();
    info.device = QStringLiteral("ORBANE Spectro sn") + *verify::paddedSerial(ORBANE.sn);
    info.adt = Fertigungsdatum->dateTime();
    info.brand = m_app->ini().brand();
    info.language = m_app->FrmMain->ActSprache;
    report::setMakerFromIni(info, m_app->iniFile());
    report::CalibrationReportContent content;
    const std::array<QLabel *, 3> positions{nmBLabel, nmG9Label, nmR7Label};
    const std::array<QLabel *, 3> heights{AUBLabel, AUG9Label, AUR7Label};
    for (size_t k = 0; k < 3; ++k) {
        content.glasses[k].picture = m_pictures[k];
        content.glasses[k].target = targetLabels[k]->text();
        content.glasses[k].position = positions[k]->text();
        content.glasses[k].height = heights[k]->text();
    }
    content.vis = m_pictures[kVisSlot];
    const Result r = createReport(*fn, info, content);
    if (!r.ok) {
        setStatus(r.text());
        return;
    }
    setStatus(QStringLiteral("Certificate written: %1").arg(QDir::toNativeSeparators(*fn)));
    if (openDocument)
        openDocument(*fn);
}

} // namespace orbane::gui
