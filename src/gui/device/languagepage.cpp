/*
 * Builds a page that loads language text files and sends them to the instrument. A file is read
 * into lines, turned into an image and checked before a session procedure uploads it, so a
 * rejected file never reaches the device. Both upload paths report progress to the same bar and,
 * like the space selection, end in done(), which shows the outcome and emits finished. The text
 * table path works on the file alone, without a procedure or the link.
 */
#include "device/languagepage.h"

#include "app/application.h"
#include "config/languagetexts.h"
#include "session/procedure.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orbane::gui {

LanguagePage::LanguagePage(Application &app, QWidget *parent) : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("LanguagePage"));
    m_choose = [this](const QString &title, const QString &folder, const QString &filter) {
        return QFileDialog::getOpenFileName(this, title, folder, filter);
    };

    MemSpaceGrp = new QGroupBox(QStringLiteral("Memory Space"), this);
    MemSpaceGrp->setObjectName(QStringLiteral("MemSpaceGrp"));
    MemSpaceButtons = new QButtonGroup(MemSpaceGrp);
    auto *spaces = new QHBoxLayout(MemSpaceGrp);
    for (int i = 0; i < config::kLanguageSpaces; ++i) {
        auto *b = new QRadioButton(QString::number(i + 1), MemSpaceGrp);
        // The button id is the zero-based space while the caption counts from one: the button "3"
        // has id 2, and that id is passed on as apos.
        MemSpaceButtons->addButton(b, i);
        spaces->addWidget(b);
    }
    // The group is exclusive, so once a button is checked one stays checked and selectedSpace()
    // has an id to return.
    MemSpaceButtons->button(0)->setChecked(true);

    Laden = new QPushButton(QStringLiteral("Sprache"), this);
    Laden->setObjectName(QStringLiteral("Laden"));
    AlleSprachenladen = new QPushButton(QStringLiteral("Default"), this);
    AlleSprachenladen->setObjectName(QStringLiteral("AlleSprachenladen"));
    SelectLanguagebtn = new QPushButton(QStringLiteral("Konfigurieren"), this);
    SelectLanguagebtn->setObjectName(QStringLiteral("SelectLanguagebtn"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("LanguageProgress"));
    // An empty bar at rest needs a range of 0 to 1; Qt draws 0 to 0 as a moving busy indicator.
    Progress->setRange(0, 1);
    Progress->setValue(0);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("LanguageStatus"));
    StatusLabel->setWordWrap(true);

    C_Memo = new QPlainTextEdit(this);
    C_Memo->setObjectName(QStringLiteral("C_Memo"));
    C_Memo->setReadOnly(true);
    C_Memo->setLineWrapMode(QPlainTextEdit::NoWrap);

    C_Panel = new QGroupBox(this);
    C_Panel->setObjectName(QStringLiteral("C_Panel"));
    Texte = new QPushButton(QStringLiteral("Texte"), C_Panel);
    Texte->setObjectName(QStringLiteral("Texte"));
    Memo2 = new QPlainTextEdit(C_Panel);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *panel = new QVBoxLayout(C_Panel);
    panel->addWidget(Texte, 0, Qt::AlignLeft);
    panel->addWidget(Memo2, 1);

    // A column of its own width: the buttons do not move when the status text changes.
    auto *leftColumn = new QWidget(this);
    leftColumn->setFixedWidth(230);
    auto *left = new QVBoxLayout(leftColumn);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(MemSpaceGrp);
    left->addWidget(Laden);
    left->addWidget(AlleSprachenladen);
    left->addWidget(SelectLanguagebtn);
    left->addWidget(Progress);
    left->addWidget(StatusLabel);
    left->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(leftColumn, 0);
    layout->addWidget(C_Memo, 1);
    layout->addWidget(C_Panel, 2);

    connect(Laden, &QPushButton::clicked, this, &LanguagePage::LadenClick);
    connect(AlleSprachenladen, &QPushButton::clicked, this, &LanguagePage::AlleSprachenladenClick);
    connect(SelectLanguagebtn, &QPushButton::clicked, this, &LanguagePage::SelectLanguagebtnClick);
    connect(Texte, &QPushButton::clicked, this, &LanguagePage::TexteClick);
    // No second device action while one runs, here or in any other window.
    for (QWidget *w : {static_cast<QWidget *>(Laden), static_cast<QWidget *>(AlleSprachenladen),
                       static_cast<QWidget *>(SelectLanguagebtn)})
        m_app.deviceAction(w);
    // Runs last because it needs the finished widgets; the page starts without the factory
    // controls until the owner turns them on.
    setFactoryMode(false);
}

// Texte and Memo2 are children of C_Panel and vanish with it, while the space choice and Laden
// stay available in either mode.
void LanguagePage::setFactoryMode(bool on) {
    C_Panel->setVisible(on);
    AlleSprachenladen->setVisible(on);
    SelectLanguagebtn->setVisible(on);
}

int LanguagePage::selectedSpace() const {
    // checkedId() is -1 when no button is checked; that becomes space 0.
    return std::max(0, MemSpaceButtons->checkedId());
}

void LanguagePage::setSelectedSpace(int apos) {
    // An apos without a button gives null here and leaves the selection as it was.
    if (QAbstractButton *b = MemSpaceButtons->button(apos))
        b->setChecked(true);
}

QString LanguagePage::languageFolder() const {
    // The folder name is appended directly to Homedir(), so the separator between the two has to
    // come from one of them.
    return m_app.Homedir() + config::languageFolderName() + QLatin1Char('/');
}

QString LanguagePage::chooseFile(const QString &title) {
    // An empty chooser counts as a cancelled dialog, because callers test the path for being
    // empty.
    return m_choose ? m_choose(title, languageFolder(), QStringLiteral("Textfile (*.txt)")) : QString();
}

// Both upload buttons call this first, LadenClick even before the file is chosen, so a cancelled
// choice has still reopened the port. uploadFile() called directly does not do it.
void LanguagePage::reopenPort() {
    m_app.link().reopenPort();
    m_app.link().QMScreenOn = 0;
}

void LanguagePage::showProgress(session::Procedure &p) {
    // The connection ends with p, which the callers keep on the stack for one run. A maximum of 0
    // is raised to 1 so that the bar does not turn into a busy indicator.
    connect(&p, &session::Procedure::progressChanged, Progress, [this](int value, int maximum) {
        Progress->setRange(0, std::max(1, maximum));
        Progress->setValue(value);
    });
}

// The common end of uploads and space selection. success is ignored when r failed; finished is
// emitted in both cases, last, when the label and the report are already up to date.
void LanguagePage::done(const Result &r, const QString &success) {
    StatusLabel->setText(r.ok ? success : r.text());
    m_app.report(r);
    emit finished(r);
}

// Cancelling the choice ends the action without a status text and without finished.
void LanguagePage::LadenClick() {
    reopenPort();
    const QString fn = chooseFile(Laden->text());
    if (!fn.isEmpty())
        uploadFile(fn, selectedSpace());
}

// Each step runs only while r is still good, but done() is reached on every path, so a file that
// cannot be loaded also emits finished. apos is zero-based; messages show apos + 1.
Result LanguagePage::uploadFile(const QString &fn, int apos) {
    Progress->setRange(0, 1);
    Progress->setValue(0);
    QStringList lines;
    Result r = config::loadLanguageFile(fn, &lines);
    // Set before r is looked at, so the lines of a file that fails the check can still be read on
    // the page.
    C_Memo->setPlainText(lines.join(QLatin1Char('\n')));
    config::LanguageImage image;
    if (r) {
        image = config::buildLanguageImage(lines);
        r = config::checkLanguageImage(image);
        // Only errors of the image check get the file name put in front; a loading error is shown
        // as loadLanguageFile() worded it.
        if (!r)
            r.error = QFileInfo(fn).fileName() + QStringLiteral(": ") + r.error;
    }
    if (r) {
        session::Procedure p(QStringLiteral("language upload"));
        showProgress(p);
        StatusLabel->setText(
            QStringLiteral("Uploading %1 into memory space %2 ...").arg(QFileInfo(fn).fileName()).arg(apos + 1));
        r = m_app.session().run(p, [&](session::Procedure &proc) {
            return config::uploadLanguageImage(m_app.link(), image, apos,
                                               [&proc](int d, int t) { proc.setProgress(d, t); });
        });
    }
    done(
        r,
        QStringLiteral("%1: %2 texts in memory space %3").arg(QFileInfo(fn).fileName()).arg(image.count).arg(apos + 1));
    return r;
}

void LanguagePage::AlleSprachenladenClick() {
    reopenPort();
    session::Procedure p(QStringLiteral("language upload"));
    showProgress(p);
    QStringList memo;
    StatusLabel->setText(QStringLiteral("Uploading the standard languages ..."));
    const Result r = m_app.session().run(p, [&](session::Procedure &proc) {
        return config::uploadStandardLanguages(m_app.link(), languageFolder(), &memo,
                                               [&proc](int d, int t) { proc.setProgress(d, t); });
    });
    // memo is filled during the upload and shown whether or not it succeeded.
    C_Memo->setPlainText(memo.join(QLatin1Char('\n')));
    done(r, QStringLiteral("The standard languages are in memory spaces 1 to 4"));
}

void LanguagePage::SelectLanguagebtnClick() {
    // Read once, so the message names the space that was sent even if another button is ticked
    // meanwhile.
    const int apos = selectedSpace();
    const Result r = m_app.session().run(QStringLiteral("language selection"), [&](session::Procedure &) {
        return config::selectLanguageSpace(m_app.link(), apos);
    });
    done(r, QStringLiteral("The instrument shows memory space %1").arg(apos + 1));
}

// Needs no instrument. It bypasses done(), so finished is not emitted for a text table.
void LanguagePage::TexteClick() {
    const QString fn = chooseFile(Texte->text());
    if (fn.isEmpty())
        return;
    QStringList lines;
    Result r = config::loadLanguageFile(fn, &lines);
    // A file that loads but yields no texts is turned into a failure, or the page would present an
    // empty table as a success.
    if (r && config::buildLanguageImage(lines).count == 0)
        r = Result::failure(QFileInfo(fn).fileName() + QStringLiteral(": the file holds no texts"));
    C_Memo->setPlainText(lines.join(QLatin1Char('\n')));
    // Emptied on failure, so the table of an earlier file does not stay beside the lines of the
    // new one.
    Memo2->setPlainText(r ? config::firmwareTextTable(lines).join(QLatin1Char('\n')) : QString());
    StatusLabel->setText(r ? QStringLiteral("Text table of %1").arg(QFileInfo(fn).fileName()) : r.text());
    m_app.report(r);
}

} // namespace orbane::gui
