#pragma once

// Controls made with their product name as objectName, the name the tests and the layout know them by.

#include <QPushButton>
#include <QString>

namespace orbane::gui {

inline QPushButton *namedButton(QWidget *parent, const char *name, const char *caption) {
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace orbane::gui
