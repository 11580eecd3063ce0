#pragma once

// A table whose first row carries the column headers, as in the exported files: that row is drawn
// as a header (bold, on its own background); every other row and role comes from the source model.

#include <QBrush>
#include <QIdentityProxyModel>

namespace orbane::gui {

class HeaderRowProxy : public QIdentityProxyModel {
public:
    HeaderRowProxy(QAbstractItemModel *source, const QBrush &background, QObject *parent);

    QVariant data(const QModelIndex &index, int role) const override;

private:
    QBrush m_background;
};

} // namespace orbane::gui
