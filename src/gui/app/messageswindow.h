#pragma once

// "View > Messages": the message log of this run, time-stamped, newest last. It shows the session's
// log model as it grows; Clear empties the log.

#include <QWidget>

class QTableView;
class QPushButton;

namespace orbane::session {
class MessageLog;
}

namespace orbane::gui {

class MessagesWindow : public QWidget {
    Q_OBJECT

public:
    explicit MessagesWindow(session::MessageLog &log, QWidget *parent = nullptr);

    QTableView *MessageView = nullptr;
    QPushButton *Clearbtn = nullptr;
    QPushButton *Closebtn = nullptr;
};

} // namespace orbane::gui
