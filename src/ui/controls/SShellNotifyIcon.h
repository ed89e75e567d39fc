#pragma once
// "shellnotifyicon": an invisible control that puts the program's icon in the system tray for as
// long as it exists. A left click on the icon hides the window that holds the control when it is
// visible, else shows and raises it; a right click opens the control's menu, whose commands come
// out as menuCommand(id) for the host window.
//
// Attributes: "ico" (icon names separated by ";"; names that fail to load are skipped),
// "deficoidx" (the icon shown; one past the icons means the first), "tip" (through the named
// strings, cut to 127 characters), "menu" (a menu resource; its root element decides the kind,
// an unknown root gives no menu, a resource that cannot be read changes nothing), "startframe"
// and "duration" (kept, unused). Without icons the tray shows "ICON_LOGO".
//
// start() puts the icon in the tray (the loader's attribute step calls it). Where the desktop has
// no tray, isTrayAvailable() is false and trayUnavailable() is emitted, so the host can minimise
// instead of hiding (a hidden window without tray icon would be out of reach). StatusNotifier
// hosts (panels, tray extensions) are followed as they come and go (TrayHostWatch): one that
// comes later gets the icon (trayAvailable()), one that goes emits trayUnavailable(); bringing
// the icon back to a restarted host is left to QSystemTrayIcon. A host that cannot show menus
// asks the item to (a right click): menuNotShown() lets the host window offer it.

#include "ui/toolkit/Attributes.h"
#include "ui/toolkit/MenuResource.h"

#include <QIcon>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

namespace keylume::ui {

struct ControlContext;
class TrayHostWatch;
class UiResources;

class SShellNotifyIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTag = "shellnotifyicon";
    static constexpr int kMaxTipLength = 127;

    SShellNotifyIcon(const ControlContext& context, QWidget* parent = nullptr);
    ~SShellNotifyIcon() override;

    // Replaces the icons by the ones of `names` that load.
    void setIcons(const QStringList& names);
    void setDefaultIconIndex(int index) { defaultIndex_ = index; }
    // The tooltip as given (already resolved); longer than 127 characters is cut.
    void setTrayTip(const QString& tip);
    // A menu resource ("SMENU:menu_tray"; a bare name is tried as SMENU, then SMENUEX).
    void setMenuResource(const QString& name);
    void setFrames(int startFrame, int duration);

    void start();

    int iconCount() const { return static_cast<int>(icons_.size()); }
    int defaultIconIndex() const { return defaultIndex_; }
    QIcon currentIcon() const { return current_; }
    QString trayTip() const { return tip_; }
    MenuKind menuKind() const { return menuKind_; }
    QString menuResource() const { return menuName_; }
    QMenu* trayMenu() const { return menu_; }
    bool isTrayAvailable() const { return available_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }

    // What the tray reports: Trigger (left click) toggles the host window, Context (right click)
    // opens the menu where the tray does not do so itself.
    void handleActivation(QSystemTrayIcon::ActivationReason reason);

signals:
    void menuCommand(int id);
    void trayUnavailable();
    void trayAvailable();
    void menuNotShown();

protected:
    void changeEvent(QEvent* event) override;

private:
    void toggleHostWindow();
    void showIcon();
    void hostChanged(bool present);

    const UiResources& resources_;
    QList<QIcon> icons_;
    int defaultIndex_ = 0;
    QIcon current_;
    QString tip_;
    QString menuName_;
    MenuKind menuKind_ = MenuKind::None;
    QPointer<QMenu> menu_;
    QSystemTrayIcon* tray_ = nullptr;
    TrayHostWatch* hosts_ = nullptr;
    bool available_ = false;
    bool statusNotifier_ = false; // the icon is (to be) a StatusNotifier item
    int startFrame_ = 1;
    int duration_ = 200;
};

void applyNotifyIconAttributes(SShellNotifyIcon& icon, const ControlAttributes& attributes,
                               const ControlContext& context);

} // namespace keylume::ui
