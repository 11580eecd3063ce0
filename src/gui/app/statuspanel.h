#pragma once

// A status-bar panel: a label of fixed width that shows a text too long for it cut with "…" at the
// end, the whole text in its tooltip. text() stays the whole text.

#include <QLabel>

namespace orbane::gui {

class StatusPanel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    // What the panel shows of text() at its present width.
    QString displayedText() const;

    // The panel keeps its own width, whatever the text: a long text must not push its neighbours.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
};

} // namespace orbane::gui
