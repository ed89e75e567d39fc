#pragma once
// "tabctrl2": a tab widget whose header bar has a background skin ("tabHeadBgSkin") and whose
// headers draw an item skin ("tabSkin": normal, hover, selected), an icon from the icon skin
// ("iconSkin" at "iconPos" from the header's corner; the page's icon index, else its own index)
// and the pages' hover animations (see STabPage2), one frame per 50 ms on the animation clock.
// Only STabPage2 children are pages; other children of a layout's tab control are left out.
// Code that looks for a QTabWidget finds it as one.

#include "ui/controls/STabPage2.h"
#include "ui/toolkit/AnimationClock.h"

#include <QTabBar>
#include <QTabWidget>

namespace keylume::ui {

class STabBar2;

class STabCtrl2 : public QTabWidget, private AnimationClient {
    Q_OBJECT
public:
    static constexpr const char* kTag = "tabctrl2";
    static constexpr int kFrameMs = 50;

    STabCtrl2(const ControlContext& context, QWidget* parent = nullptr);
    ~STabCtrl2() override;

    void setHeaderBackground(std::shared_ptr<const Skin> skin);
    void setItemSkin(std::shared_ptr<const Skin> skin);
    void setIconSkin(std::shared_ptr<const Skin> skin);
    void setIconPos(QPoint pos);
    const Skin* iconSkin() const { return iconSkin_.get(); }

    STabPage2* page(int index) const { return qobject_cast<STabPage2*>(widget(index)); }
    // Removes the tabs whose page is not an STabPage2 (they stay hidden children).
    void keepOnlyAnimatedPages();

    // The icon rectangle of header `index` in tab bar coordinates (empty without icon skin) and
    // the skin and state drawn there now.
    QRect iconRect(int index) const;
    std::pair<const Skin*, int> iconShown(int index) const;

    // The mouse entered or left header `index` (the tab bar reports both).
    void headerHovered(int index);
    void headerLeft(int index);

    bool animationTick() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class STabBar2;
    void updateHeader(int index);

    AnimationClock& clock_;
    STabBar2* bar_;
    std::shared_ptr<const Skin> headBg_;
    std::shared_ptr<const Skin> itemSkin_;
    std::shared_ptr<const Skin> iconSkin_;
    QPoint iconPos_{12, 12};
};

// The header bar of STabCtrl2: paints the skins and reports the header under the mouse.
class STabBar2 : public QTabBar {
    Q_OBJECT
public:
    explicit STabBar2(STabCtrl2& owner);
    int hovered() const { return hovered_; }

signals:
    void itemHover(int index);
    void itemLeave(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    QSize tabSizeHint(int index) const override;

private:
    void setHovered(int index);
    STabCtrl2& owner_;
    int hovered_ = -1;
};

// "tabHeadBgSkin", "tabSkin", "iconSkin" (skin names), "iconPos" ("%d,%d").
void applyTabCtrlAttributes(STabCtrl2& tabs, const ControlAttributes& attributes,
                            const ControlContext& context);

} // namespace keylume::ui
