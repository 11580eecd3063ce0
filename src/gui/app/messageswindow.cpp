/*
 * Builds a top-level window around a table view that takes the session's message log directly as
 * its model. No entry is copied here: the view follows the log's own signals, and the clear button
 * calls the log itself, so clearing empties it for the whole program and not just for this window.
 * The button and the Escape key both end in QWidget::close.
 */
#include "app/messageswindow.h"

#include "session/messagelog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace orbane::gui {

MessagesWindow::MessagesWindow(session::MessageLog &log, QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("MessagesFrm"));
    setWindowTitle(QStringLiteral("Messages"));
    resize(720, 320);
    auto *v = new QVBoxLayout(this);
    MessageView = new QTableView(this);
    MessageView->setObjectName(QStringLiteral("MessageView"));
    // The view does not take ownership of the model, so the log has to outlive this window.
    MessageView->setModel(&log);
    MessageView->setSelectionBehavior(QAbstractItemView::SelectRows);
    MessageView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MessageView->setWordWrap(false);
    MessageView->verticalHeader()->hide();
    MessageView->horizontalHeader()->setStretchLastSection(true);
    // The header has sections only once a model is set, so these per-column modes must follow
    // setModel.
    MessageView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    MessageView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    v->addWidget(MessageView, 1);
    auto *h = new QHBoxLayout;
    h->addStretch(1);
    Clearbtn = new QPushButton(QStringLiteral("&Clear"), this);
    Clearbtn->setObjectName(QStringLiteral("MessagesClearbtn"));
    Closebtn = new QPushButton(QStringLiteral("Cl&ose"), this);
    Closebtn->setObjectName(QStringLiteral("MessagesClosebtn"));
    h->addWidget(Clearbtn);
    h->addWidget(Closebtn);
    v->addLayout(h);
    connect(Clearbtn, &QPushButton::clicked, &log, &session::MessageLog::clear);
    connect(Closebtn, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    // The newest entry is the one the operator came for.
    connect(&log, &QAbstractItemModel::rowsInserted, MessageView, [this]() { MessageView->scrollToBottom(); });
}

} // namespace orbane::gui
