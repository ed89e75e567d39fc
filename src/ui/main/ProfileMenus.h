#pragma once
// The window's ways to the profiles: "Profiles..." in the "more" menu opens the chooser, and a
// "Profile" submenu of the tray menu lists the profiles (the active one checked) to switch with
// one click. Both menus read the profiles as they open, so what another program changed shows.
// A switch only changes files; the window takes it through its change watch.

#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace keylume {
class ProfileStore;
}

namespace keylume::ui {

class IMessageBox;
class INameAsker;
class ProfileChooser;

class ProfileMenus : public QObject {
    Q_OBJECT
public:
    // Either menu may be null. beforeChange: the window's waiting saves flushed (see
    // ProfileChooser). names: none: QInputDialog.
    ProfileMenus(ProfileStore& store, IMessageBox& messages, QWidget* window, QMenu* moreMenu,
                 QMenu* trayMenu, std::function<void()> beforeChange, INameAsker* names = nullptr);
    ~ProfileMenus() override;

    // Opens (or raises) the chooser.
    ProfileChooser* showChooser();
    // The tray's submenu, filled as it would be when opened.
    QMenu* traySubmenu();
    // Another program switched or changed the profiles: an open chooser reads them again.
    void refresh();
    // After a factory restore: when other profiles exist, says that they were kept.
    void factoryRestored();

private:
    void fillTraySubmenu();
    void retranslate();
    void use(const QString& name);

    ProfileStore& store_;
    IMessageBox& messages_;
    QWidget* window_;
    std::function<void()> beforeChange_;
    std::unique_ptr<INameAsker> ownNames_;
    INameAsker* names_;
    QAction* chooserItem_ = nullptr;
    QMenu* traySubmenu_ = nullptr;
    ProfileChooser* chooser_ = nullptr;
};

} // namespace keylume::ui
