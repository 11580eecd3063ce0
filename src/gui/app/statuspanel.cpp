/*
 * Paints a label's text cut to the space at hand, working out the cut anew on each paint, so
 * nothing cached can go stale after a resize or a new text.
 */
#include "app/statuspanel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace orbane::gui {

QString StatusPanel::displayedText() const {
    const int room = contentsRect().width() - 2 * margin() - 2 * indent() - 2;
    // A panel narrower than its margins counts as width 0.
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(room, 0));
}

QSize StatusPanel::sizeHint() const {
    return {minimumWidth(), QLabel::sizeHint().height()};
}

QSize StatusPanel::minimumSizeHint() const {
    return {minimumWidth(), QLabel::minimumSizeHint().height()};
}

void StatusPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    drawFrame(&p);
    const QRect r = contentsRect().adjusted(margin() + 1, margin(), -margin() - 1, -margin());
    style()->drawItemText(&p, r, alignment().toInt(), palette(), isEnabled(), displayedText(),
                          foregroundRole());
}

} // namespace orbane::gui
