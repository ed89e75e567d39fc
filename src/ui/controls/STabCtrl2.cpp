/*
 * A tab widget whose header bar is an STabBar2 that draws skins and reports the header under the
 * mouse, while this class runs each STabPage2's hover-icon animation. The bar emits itemHover and
 * itemLeave; these reset a page's state, frame and countdown and wake the shared AnimationClock.
 * On each clock tick, animationTick moves the frames forward and repaints only the affected
 * headers. The bar's size hint and painting read the owner's skins and iconPos_ through friend
 * access. Tabs whose page is not an STabPage2 are removed once the attributes have been applied.
 */
#include "ui/controls/STabCtrl2.h"

#include "ui/toolkit/ControlRegistry.h"
#include "ui/toolkit/UiResources.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace keylume::ui {
namespace {
// Space between the icon and the text; tabSizeHint and paintEvent must use the same value, or the
// text will not fit its header.
constexpr int kTextGap = 8;
constexpr int kPadding = 16;
// Smallest header height, used when the icon and its offset need less room.
constexpr int kMinHeaderHeight = 44;
} // namespace

STabCtrl2::STabCtrl2(const ControlContext& context, QWidget* parent)
    : QTabWidget(parent), clock_(context.clock), bar_(new STabBar2(*this)) {
    // Installing the custom bar makes QTabWidget use its tabSizeHint and paintEvent, and sends its
    // hover signals to this object.
    setTabBar(bar_);
    setDocumentMode(true);
    connect(bar_, &STabBar2::itemHover, this, &STabCtrl2::headerHovered);
    connect(bar_, &STabBar2::itemLeave, this, &STabCtrl2::headerLeft);
    // The clock holds this object as a client until the destructor removes it, so each
    // construction must have a matching destruction.
    clock_.add(this);
}

STabCtrl2::~STabCtrl2() {
    clock_.remove(this);
}

void STabCtrl2::setHeaderBackground(std::shared_ptr<const Skin> skin) {
    headBg_ = std::move(skin);
    // The background does not change the header size, so only a repaint is needed.
    bar_->update();
}

void STabCtrl2::setItemSkin(std::shared_ptr<const Skin> skin) {
    itemSkin_ = std::move(skin);
    // The item skin's size is a minimum for each header (see tabSizeHint), so the bar's geometry
    // must be recomputed.
    bar_->updateGeometry();
    bar_->update();
}

void STabCtrl2::setIconSkin(std::shared_ptr<const Skin> skin) {
    iconSkin_ = std::move(skin);
    bar_->updateGeometry();
    bar_->update();
}

void STabCtrl2::setIconPos(QPoint pos) {
    iconPos_ = pos;
    bar_->update();
}

void STabCtrl2::keepOnlyAnimatedPages() {
    // The loop runs backwards because removeTab moves the later tabs down by one index.
    for (int i = count() - 1; i >= 0; --i)
        if (!page(i)) {
            QWidget* other = widget(i);
            removeTab(i);
            // removeTab does not delete the widget, so it is hidden to keep it from showing.
            other->hide();
        }
}

QRect STabCtrl2::iconRect(int index) const {
    if (!iconSkin_)
        return {};
    // Example: a header at (100, 0) with iconPos_ (12, 12) and a 24x24 icon skin gives the
    // rectangle (112, 12, 24x24).
    return QRect(bar_->tabRect(index).topLeft() + iconPos_, iconSkin_->size());
}

std::pair<const Skin*, int> STabCtrl2::iconShown(int index) const {
    // The order of choice is: a running in-animation frame, then a running out-animation frame,
    // then the page's own icon index, and finally the header index as the icon skin state.
    if (!iconSkin_)
        return {nullptr, 0};
    if (const STabPage2* p = page(index)) {
        if (p->state_ == STabPage2::In && p->inSkin_)
            return {p->inSkin_.get(), p->frame_};
        if (p->state_ == STabPage2::Out && p->outSkin_)
            return {p->outSkin_.get(), p->frame_};
        if (p->iconIndex_ >= 0)
            return {iconSkin_.get(), p->iconIndex_};
    }
    return {iconSkin_.get(), index};
}

void STabCtrl2::headerHovered(int index) {
    // Each entry starts the in-animation again at frame 0, with a full frame time before it
    // advances.
    if (STabPage2* p = page(index)) {
        p->state_ = STabPage2::In;
        p->frame_ = 0;
        p->countdown_ = kFrameMs;
        updateHeader(index);
        clock_.wake();
    }
}

void STabCtrl2::headerLeft(int index) {
    if (STabPage2* p = page(index)) {
        p->state_ = STabPage2::Out;
        p->frame_ = 0;
        p->countdown_ = kFrameMs;
        updateHeader(index);
        clock_.wake();
    }
}

bool STabCtrl2::animationTick() {
    // The countdown drops by one clock tick per call. When it falls below 1, the frame advances
    // and a fresh 50 ms begins. Example: an in-skin with 4 states shows frames 0, 1, 2 and 3, and
    // then stays on 3.
    bool more = false;
    for (int i = 0; i < count(); ++i) {
        STabPage2* p = page(i);
        if (!p || p->state_ == STabPage2::Idle)
            continue;
        p->countdown_ -= AnimationClock::kTickMs;
        if (p->countdown_ < 1) {
            ++p->frame_;
            if (p->state_ == STabPage2::In) {
                if (!p->inSkin_)
                    p->state_ = STabPage2::Idle;
                else if (p->frame_ >= p->inSkin_->states() - 1)
                    p->frame_ = p->inSkin_->states() - 1; // the last frame stays
            } else if (!p->outSkin_ || p->frame_ >= p->outSkin_->states() - 1) {
                p->state_ = STabPage2::Idle; // the usual icon returns instead of the last frame
            }
            p->countdown_ = kFrameMs;
            updateHeader(i);
        }
        // A header holding its last "in" frame changes nothing until the mouse leaves: no ticks.
        const bool holding =
            p->state_ == STabPage2::In && p->inSkin_ && p->frame_ >= p->inSkin_->states() - 1;
        more = more || (p->state_ != STabPage2::Idle && !holding);
    }
    // A hidden control asks for no more ticks; showEvent wakes the clock when it appears again.
    return more && isVisible();
}

void STabCtrl2::showEvent(QShowEvent* event) {
    QTabWidget::showEvent(event);
    clock_.wake(); // an animation paused while hidden goes on
}

void STabCtrl2::updateHeader(int index) {
    // Only this header's rectangle is repainted, not the whole bar.
    bar_->update(bar_->tabRect(index));
}

STabBar2::STabBar2(STabCtrl2& owner) : QTabBar(&owner), owner_(owner) {
    // Mouse tracking delivers move events even when no button is held, so hover can follow the
    // pointer. With expanding off, each tab keeps its tabSizeHint width.
    setMouseTracking(true);
    setDrawBase(false);
    setExpanding(false);
}

void STabBar2::setHovered(int index) {
    // Repeated moves over the same header emit nothing, so its animation is not restarted.
    if (index == hovered_)
        return;
    const int old = hovered_;
    hovered_ = index;
    // The old header's leave is emitted before the new header's hover, so its out-animation starts
    // first.
    if (old >= 0) {
        update(tabRect(old));
        emit itemLeave(old);
    }
    if (index >= 0) {
        update(tabRect(index));
        emit itemHover(index);
    }
}

void STabBar2::mouseMoveEvent(QMouseEvent* event) {
    // tabAt returns -1 over the bar's empty area, which counts as leaving the last header.
    setHovered(tabAt(event->position().toPoint()));
    QTabBar::mouseMoveEvent(event);
}

void STabBar2::leaveEvent(QEvent* event) {
    setHovered(-1);
    QTabBar::leaveEvent(event);
}

QSize STabBar2::tabSizeHint(int index) const {
    const QSize icon = owner_.iconSkin_ ? owner_.iconSkin_->size() : QSize();
    const int textWidth = fontMetrics().horizontalAdvance(tabText(index));
    // Example: a 24x24 icon at iconPos_ (12, 12) with text 60 wide gives left 12+24+8=44, width
    // 44+60+16=120 and height max(44, 48)=48. Without an icon skin: width 16+60+16=92 and height
    // 44.
    const int left = owner_.iconSkin_ ? owner_.iconPos_.x() + icon.width() + kTextGap : kPadding;
    QSize size(left + textWidth + kPadding,
               std::max(kMinHeaderHeight, owner_.iconPos_.y() * 2 + icon.height()));
    if (owner_.itemSkin_)
        size = size.expandedTo(owner_.itemSkin_->size());
    return size;
}

void STabBar2::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (owner_.headBg_)
        owner_.headBg_->draw(p, rect(), 0);
    const QPalette& pal = palette();
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        const bool selected = i == currentIndex();
        const bool hover = i == hovered_;
        if (owner_.itemSkin_) {
            // Item skin states: 2 when selected, 1 when hovered, 0 otherwise; selection wins over
            // hover.
            owner_.itemSkin_->draw(p, r, selected ? 2 : hover ? 1 : 0);
        } else if (selected || hover) {
            // Without an item skin, only the selected or hovered header gets a rounded fill; the
            // selected one also gets an underline inset 14 px from each side.
            QPainterPath path;
            path.addRoundedRect(QRectF(r).adjusted(2, 4, -2, -4), 8, 8);
            p.fillPath(path, pal.color(QPalette::Button));
            if (selected)
                p.fillRect(QRect(r.left() + 14, r.bottom() - 3, r.width() - 28, 3),
                           pal.color(QPalette::Highlight));
        }
        const QRect icon = owner_.iconRect(i);
        if (!icon.isEmpty()) {
            auto [skin, state] = owner_.iconShown(i);
            skin->draw(p, icon, state);
        }
        // The left inset lines the text up with tabSizeHint. Example: r.left 100 and an icon
        // spanning x 112..135 give 136-100+8=44.
        QRect text = r.adjusted(icon.isEmpty() ? kPadding : icon.right() + 1 - r.left() + kTextGap,
                                0, -kPadding / 2, 0);
        p.setPen(selected || hover ? pal.color(QPalette::WindowText)
                                   : pal.color(QPalette::PlaceholderText));
        // The disabled colour replaces the hover and selection colours.
        if (!isTabEnabled(i))
            p.setPen(pal.color(QPalette::Disabled, QPalette::WindowText));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, tabText(i));
        if (hasFocus() && selected) {
            QPen focus(pal.color(QPalette::Highlight), 1, Qt::DotLine);
            p.setPen(focus);
            p.drawRoundedRect(QRectF(r).adjusted(3.5, 5.5, -3.5, -5.5), 7, 7);
        }
    }
}

void applyTabCtrlAttributes(STabCtrl2& tabs, const ControlAttributes& a, const ControlContext& c) {
    if (a.has("tabHeadBgSkin"))
        tabs.setHeaderBackground(c.resources.skin(a.text("tabHeadBgSkin")));
    if (a.has("tabSkin"))
        tabs.setItemSkin(c.resources.skin(a.text("tabSkin")));
    if (a.has("iconSkin"))
        tabs.setIconSkin(c.resources.skin(a.text("iconSkin")));
    if (a.has("iconPos"))
        tabs.setIconPos(a.point("iconPos"));
    // This runs after the skins are set, so the tabs that remain are the STabPage2 pages.
    tabs.keepOnlyAnimatedPages();
}

} // namespace keylume::ui
