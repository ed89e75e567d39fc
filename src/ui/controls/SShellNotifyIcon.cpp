#include "ui/controls/SShellNotifyIcon.h"

#include "ui/toolkit/ControlRegistry.h"
#include "ui/toolkit/TrayHostWatch.h"
#include "ui/toolkit/UiResources.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>

namespace keylume::ui {

SShellNotifyIcon::SShellNotifyIcon(const ControlContext& context, QWidget* parent)
    : QWidget(parent), resources_(context.resources) {
    setAttribute(Qt::WA_DontShowOnScreen);
    setFixedSize(0, 0);
    hide();
}

SShellNotifyIcon::~SShellNotifyIcon() {
    delete tray_; // takes the icon out of the tray before the menu goes
    delete menu_;
}

void SShellNotifyIcon::setIcons(const QStringList& names) {
    icons_.clear();
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty())
            continue;
        QIcon icon = resources_.icon(trimmed);
        if (!icon.isNull())
            icons_.append(icon);
    }
}

void SShellNotifyIcon::setTrayTip(const QString& tip) {
    tip_ = tip.left(kMaxTipLength);
    if (tray_)
        tray_->setToolTip(tip_);
}

void SShellNotifyIcon::setMenuResource(const QString& name) {
    std::optional<QByteArray> xml;
    if (name.contains(u':'))
        xml = resources_.read(name);
    else if (!(xml = resources_.read("SMENU:" + name)))
        xml = resources_.read("SMENUEX:" + name);
    const auto kind = xml ? menuKindOf(*xml) : std::nullopt;
    if (!kind)
        return; // cannot be read: the menu stays as it was
    delete menu_;
    menu_ = nullptr;
    menuKind_ = *kind;
    menuName_ = *kind == MenuKind::None ? QString() : name;
    if (*kind == MenuKind::None)
        return;
    menu_ = buildMenu(*xml, nullptr);
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) {
        const int id = menuCommandId(action);
        if (id >= 0)
            emit menuCommand(id);
    });
    if (tray_)
        tray_->setContextMenu(menu_);
}

void SShellNotifyIcon::setFrames(int startFrame, int duration) {
    startFrame_ = startFrame;
    duration_ = duration;
}

void SShellNotifyIcon::start() {
    if (defaultIndex_ < 0 || defaultIndex_ >= icons_.size())
        defaultIndex_ = 0;
    current_ = icons_.isEmpty() ? resources_.icon("ICON_LOGO") : icons_.at(defaultIndex_);
    if (!hosts_) {
        hosts_ = new TrayHostWatch(QDBusConnection::sessionBus(), this);
        connect(hosts_, &TrayHostWatch::hostChanged, this, &SShellNotifyIcon::hostChanged);
    }
    statusNotifier_ = hosts_->hostPresent();
    // Qt decides once for the whole run whether trays are StatusNotifier ones: asking it before a
    // host is there would keep it from ever using one that comes later. X11 has trays of its own
    // (XEmbed), which Qt follows itself.
    available_ = statusNotifier_ || (QGuiApplication::platformName() == QLatin1String("xcb") &&
                                     QSystemTrayIcon::isSystemTrayAvailable());
    if (!available_) {
        emit trayUnavailable();
        return;
    }
    showIcon();
}

void SShellNotifyIcon::showIcon() {
    if (!tray_) {
        tray_ = new QSystemTrayIcon(this);
        connect(tray_, &QSystemTrayIcon::activated, this, &SShellNotifyIcon::handleActivation);
    }
    tray_->setIcon(current_);
    tray_->setToolTip(tip_);
    tray_->setContextMenu(menu_);
    tray_->show();
}

// A host that comes later gets the icon; one that goes leaves it waiting for the next (Qt
// registers it again), and the host window must be reachable meanwhile.
void SShellNotifyIcon::hostChanged(bool present) {
    if (present && !available_) {
        statusNotifier_ = true;
        available_ = true;
        showIcon();
        emit trayAvailable();
    } else if (!present && statusNotifier_ && available_) {
        available_ = false;
        emit trayUnavailable();
    }
}

void SShellNotifyIcon::handleActivation(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        toggleHostWindow();
        break;
    case QSystemTrayIcon::Context:
        // A StatusNotifier host that shows menus itself never asks: one that asks cannot show
        // ours. An X11 tray with our context menu has opened it itself.
        if (statusNotifier_)
            emit menuNotShown();
        else if (menu_ && !(tray_ && tray_->contextMenu() == menu_))
            menu_->popup(QCursor::pos());
        break;
    default:
        break;
    }
}

void SShellNotifyIcon::toggleHostWindow() {
    QWidget* host = window();
    if (host == this)
        return; // not inside a window
    if (host->isVisible() && !host->isMinimized()) {
        host->hide();
        return;
    }
    if (host->isMinimized())
        host->showNormal();
    else
        host->show();
    host->raise();
    host->activateWindow();
}

void SShellNotifyIcon::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && menu_)
        retranslateMenu(*menu_);
    QWidget::changeEvent(event);
}

void applyNotifyIconAttributes(SShellNotifyIcon& icon, const ControlAttributes& a,
                               const ControlContext& c) {
    if (a.has("ico"))
        icon.setIcons(a.text("ico").split(u';'));
    icon.setDefaultIconIndex(a.number("deficoidx", 0));
    if (a.has("tip"))
        icon.setTrayTip(c.resources.resolveString(a.text("tip")));
    if (a.has("menu"))
        icon.setMenuResource(a.text("menu"));
    icon.setFrames(a.number("startframe", 1), a.number("duration", 200));
    icon.start();
}

} // namespace keylume::ui
