#include "link/screenshotwindow.h"

#include "app/application.h"
#include "report/screenpicture.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orbane::gui {

namespace {
// The standard colours of a colour box.
struct NamedColour {
    const char *name;
    QRgb rgb;
};
constexpr NamedColour kColours[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
};
} // namespace

TScreenShotFrm::TScreenShotFrm(Application *app) : QWidget(nullptr, Qt::Window), m_app(app) {
    setObjectName(QStringLiteral("ScreenShotFrm"));
    setWindowTitle(QStringLiteral("ORBANEConnect"));
    auto *v = new QVBoxLayout(this);

    QMImage = new QLabel(this);
    QMImage->setObjectName(QStringLiteral("QMImage"));
    QMImage->setAlignment(Qt::AlignCenter);
    v->addWidget(QMImage, 0, Qt::AlignLeft | Qt::AlignTop);

    auto *grid = new QGridLayout;
    auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    ColorBox1 = new QComboBox(this);
    ColorBox1->setObjectName(QStringLiteral("ColorBox1"));
    for (const NamedColour &c : kColours) {
        QPixmap swatch(16, 16);
        swatch.fill(QColor(c.rgb));
        ColorBox1->addItem(QIcon(swatch), QString::fromLatin1(c.name), QColor(c.rgb));
    }
    ColorBox1->setCurrentIndex(ColorBox1->findData(report::defaultScreenBackground()));
    GetScreen = button("GetScreen", "ScreenShot");
    SaveScreen = button("SaveScreen", "Save");
    CopyScreen = button("CopyScreen", "Copy");
    Zoombtn = button("Zoombtn", "Zoom");
    Unzoombtn = button("Unzoombtn", "Un-Zoom");
    BitBtn1 = button("BitBtn1", "Auto");
    BitBtn1->setCheckable(true); // shows whether the refresh runs
    Closebtn = button("Closebtn", "EXIT");
    grid->addWidget(ColorBox1, 0, 0);
    grid->addWidget(GetScreen, 0, 1);
    grid->addWidget(SaveScreen, 0, 2);
    grid->addWidget(CopyScreen, 0, 3);
    grid->addWidget(Zoombtn, 1, 0);
    grid->addWidget(Unzoombtn, 1, 1);
    grid->addWidget(BitBtn1, 1, 2);
    grid->addWidget(Closebtn, 1, 3);
    v->addLayout(grid);
    ScreenStatus = new QLabel(this);
    ScreenStatus->setObjectName(QStringLiteral("ScreenStatus"));
    ScreenStatus->setWordWrap(true);
    v->addWidget(ScreenStatus);
    v->addStretch(1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kRefreshMs);
    m_redraw = new QTimer(this);
    m_redraw->setSingleShot(true);
    m_redraw->setInterval(40); // rows arrive every few milliseconds: one repaint for several

    connect(GetScreen, &QPushButton::clicked, this, &TScreenShotFrm::GetScreenClick);
    connect(SaveScreen, &QPushButton::clicked, this, &TScreenShotFrm::SaveScreenClick);
    connect(CopyScreen, &QPushButton::clicked, this, &TScreenShotFrm::CopyScreenClick);
    connect(Zoombtn, &QPushButton::clicked, this, &TScreenShotFrm::ZoombtnClick);
    connect(Unzoombtn, &QPushButton::clicked, this, &TScreenShotFrm::UnzoombtnClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TScreenShotFrm::BitBtn1Click);
    connect(Closebtn, &QPushButton::clicked, this, &QWidget::close);
    connect(ColorBox1, qOverload<int>(&QComboBox::currentIndexChanged), this, &TScreenShotFrm::ColorBox1Change);
    connect(Timer1, &QTimer::timeout, this, &TScreenShotFrm::Timer1Timer);
    connect(m_redraw, &QTimer::timeout, this, &TScreenShotFrm::redraw);
    connect(&app->link(), &link::TRSFrm::screenChanged, this, [this]() {
        if (!m_redraw->isActive())
            m_redraw->start();
    });
    // Capturing, saving and copying wait for a running capture (a half-drawn picture is never saved:
    // during the automatic refresh their clicks are held until the capture ends);
    // the view controls, the automatic refresh and EXIT stay usable, so they do not flicker while the
    // automatic refresh runs.
    for (QWidget *w :
         {static_cast<QWidget *>(GetScreen), static_cast<QWidget *>(SaveScreen), static_cast<QWidget *>(CopyScreen)})
        app->deviceAction(w);

    redraw();
    setPictureSize(kNormalPicture, kNormalHeight);
    resize(minimumSizeHint().width(), kNormalHeight);
}

QColor TScreenShotFrm::background() const {
    return ColorBox1->currentData().value<QColor>();
}

void TScreenShotFrm::redraw() {
    m_redraw->stop();
    m_picture = report::screenPicture(m_app->link().screen(), background());
    // Stretched proportionally, pixel for pixel: the display is a bitmap, not a photograph.
    QMImage->setPixmap(
        QPixmap::fromImage(m_picture).scaled(QMImage->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
}

void TScreenShotFrm::showResult(const Result &r, const QString &done) {
    ScreenStatus->setText(r.ok ? done : r.text());
    m_app->report(r);
}

void TScreenShotFrm::capture(int timeoutMs) {
    QPointer<TScreenShotFrm> self(this);
    const session::ScreenCaptureResult r = m_app->session().captureScreen(timeoutMs);
    if (!self)
        return;
    redraw();
    showResult(r);
}

void TScreenShotFrm::GetScreenClick() {
    capture(session::InstrumentSession::kScreenCaptureMs);
}

void TScreenShotFrm::Timer1Timer() {
    // A capture still waiting (or any other device action, or a click held for after this refresh)
    // lets this tick pass: captures never overlap. The refresh runs in the background: the program's
    // buttons stay enabled, and one pressed meanwhile is clicked when the capture has ended.
    if (m_app->session().busy() || m_app->actionPending())
        return;
    m_app->runInBackground([this]() { capture(session::InstrumentSession::kScreenRefreshMs); });
}

void TScreenShotFrm::BitBtn1Click() {
    if (Timer1->isActive())
        Timer1->stop();
    else
        Timer1->start();
    BitBtn1->setChecked(Timer1->isActive());
}

void TScreenShotFrm::closeEvent(QCloseEvent *e) {
    Timer1->stop();
    BitBtn1->setChecked(false);
    QWidget::closeEvent(e);
}

Result TScreenShotFrm::saveTo(const QString &path) {
    const Result r = report::saveScreenPicture(m_picture, path);
    showResult(r, QStringLiteral("Saved ") + QFileInfo(path).fileName());
    return r;
}

void TScreenShotFrm::SaveScreenClick() {
    QFileDialog dialog(this, QString(), m_app->Homedir());
    dialog.setObjectName(QStringLiteral("SaveImgDlg"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString bitmaps = QStringLiteral("Bitmaps (*.bmp)"), png = QStringLiteral("PNG pictures (*.png)");
    dialog.setNameFilters({bitmaps, png});
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, png](const QString &filter) {
        dialog.setDefaultSuffix(filter == png ? QStringLiteral("png") : QStringLiteral("bmp"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    saveTo(dialog.selectedFiles().constFirst());
}

void TScreenShotFrm::CopyScreenClick() {
    QGuiApplication::clipboard()->setImage(m_picture);
}

// The chosen colour repaints the border and the rows no dump has drawn; the capture itself stays
// visible rather than being covered by the colour.
void TScreenShotFrm::ColorBox1Change() {
    redraw();
}

void TScreenShotFrm::setPictureSize(QSize size, int windowHeight) {
    QMImage->setFixedSize(size);
    redraw();
    layout()->activate();
    resize(std::max(width(), minimumSizeHint().width()), windowHeight);
}

void TScreenShotFrm::ZoombtnClick() {
    setPictureSize(kZoomedPicture, kZoomedHeight);
}

void TScreenShotFrm::UnzoombtnClick() {
    setPictureSize(kNormalPicture, kNormalHeight);
    resize(minimumSizeHint().width(), kNormalHeight);
}

} // namespace orbane::gui
