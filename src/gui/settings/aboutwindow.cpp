#include "settings/aboutwindow.h"

#include "app/application.h"
#include "settings/appinfo.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace orbane::gui {

TFrmAbout::TFrmAbout(Application *app) : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("ORBANEConnect"));
    auto *v = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("<h2>ORBANEConnect</h2><p>Version %1</p>"
                                            "<p>Companion program of the ORBANE handheld spectrometer.</p>")
                                 .arg(settings::programVersion()),
                             this);
    v->addWidget(title);
    const QString web = app->iniFile().readString(QStringLiteral("ABOUT"), QStringLiteral("WEB"), QString(), 256);
    const QString mail = app->iniFile().readString(QStringLiteral("ABOUT"), QStringLiteral("MAIL"), QString(), 256);
    if (!web.isEmpty()) {
        auto *link = new QPushButton(web, this);
        link->setObjectName(QStringLiteral("WebLabel"));
        link->setFlat(true);
        connect(link, &QPushButton::clicked, this, [web]() { QDesktopServices::openUrl(QUrl(web)); });
        v->addWidget(link);
    }
    if (!mail.isEmpty()) {
        auto *button = new QPushButton(QStringLiteral("E-mail"), this);
        button->setObjectName(QStringLiteral("MailButton"));
        connect(button, &QPushButton::clicked, this, [mail]() {
            QUrl url(QStringLiteral("mailto:") + mail);
            QUrlQuery q;
            q.addQueryItem(QStringLiteral("subject"), QStringLiteral("ORBANE Connect"));
            q.addQueryItem(QStringLiteral("body"),
                           QStringLiteral("Please answer my question below using the following email address: "));
            url.setQuery(q);
            QDesktopServices::openUrl(url);
        });
        v->addWidget(button);
    }
    auto *exit = new QPushButton(QStringLiteral("EXIT"), this);
    exit->setObjectName(QStringLiteral("Closebtn"));
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    v->addWidget(exit);
}

} // namespace orbane::gui
