#pragma once

// About: product, version, and the maker's contact links. The links are settings
// ("ABOUT"/"WEB", "MAIL" in ORBANEConnect.INI) and hidden while empty.

#include <QWidget>

namespace orbane::gui {

class Application;

class TFrmAbout : public QWidget {
    Q_OBJECT

public:
    explicit TFrmAbout(Application *app);
};

} // namespace orbane::gui
