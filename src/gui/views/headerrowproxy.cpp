/*
 * Shows a source model unchanged except for row 0, which gets a bold font and its own background;
 * requests for other rows and roles fall through to the identity proxy.
 */
#include "views/headerrowproxy.h"

#include <QFont>

namespace orbane::gui {

HeaderRowProxy::HeaderRowProxy(QAbstractItemModel *source, const QBrush &background, QObject *parent)
    : QIdentityProxyModel(parent), m_background(background) {
    setSourceModel(source);
}

QVariant HeaderRowProxy::data(const QModelIndex &index, int role) const {
    if (index.row() == 0 && role == Qt::FontRole) {
        QFont f;
        f.setBold(true);
        return f;
    }
    if (index.row() == 0 && role == Qt::BackgroundRole)
        return m_background;
    return QIdentityProxyModel::data(index, role);
}

} // namespace orbane::gui
