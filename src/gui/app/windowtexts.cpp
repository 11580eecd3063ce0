#include "app/windowtexts.h"

#include "settings/language.h"

#include <QLoggingCategory>
#include <QTabWidget>
#include <QWidget>

Q_LOGGING_CATEGORY(lcTexts, "orbane.gui.texts")

namespace orbane::gui {

using settings::TextTarget;

namespace {

// The page's tab in the nearest tab widget that holds it.
bool setPageCaption(QObject *o, const QString &text) {
    auto *page = qobject_cast<QWidget *>(o);
    for (QObject *p = page ? page->parent() : nullptr; p; p = p->parent()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(p); tabs && tabs->indexOf(page) >= 0) {
            tabs->setTabText(tabs->indexOf(page), text);
            return true;
        }
    }
    return false;
}

} // namespace

QObject *textControl(QWidget *window, const settings::WindowText &t) {
    const QString name = QString::fromLatin1(t.control);
    if (window->objectName() == name)
        return window;
    const QList<QObject *> found = window->findChildren<QObject *>(name);
    return found.size() == 1 ? found.first() : nullptr;
}

bool applyWindowText(QWidget *window, const settings::WindowText &t) {
    QObject *o = textControl(window, t);
    const QString text = settings::windowText(t);
    bool ok = o != nullptr;
    if (ok) {
        // Captions, hints and titles are Qt properties of every control that shows them; setting one
        // a control does not declare fails.
        switch (t.target) {
        case TextTarget::Caption:
            ok = o->setProperty("text", text);
            break;
        case TextTarget::Hint:
            ok = o->setProperty("toolTip", text);
            break;
        case TextTarget::PageCaption:
            ok = setPageCaption(o, text);
            break;
        case TextTarget::Title:
            ok = o->setProperty("windowTitle", text);
            break;
        }
    }
    if (!ok)
        qCWarning(lcTexts) << "no single control" << t.control << "to show" << t.section << t.offset;
    return ok;
}

} // namespace orbane::gui
