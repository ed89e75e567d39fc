#include "ui/controls/SAnimImg.h"

#include "ui/toolkit/ControlRegistry.h"
#include "ui/toolkit/UiResources.h"

#include <QPainter>

namespace keylume::ui {

SAnimImg::SAnimImg(const ControlContext& context, QWidget* parent)
    : QWidget(parent), clock_(context.clock) {
    clock_.add(this);
}

SAnimImg::~SAnimImg() {
    clock_.remove(this);
}

void SAnimImg::setInSkin(std::shared_ptr<const Skin> skin) {
    inSkin_ = std::move(skin);
    updateGeometry();
    update();
}

void SAnimImg::setOutSkin(std::shared_ptr<const Skin> skin) {
    outSkin_ = std::move(skin);
}

void SAnimImg::setAutorun(int seconds) {
    autorun_ = seconds;
    autorunPending_ = seconds >= 0;
    autorunWait_ = 0;
    autorunDelay_ = seconds >= 0 ? seconds * 1000 : 0;
    if (autorunPending_)
        clock_.wake();
}

std::pair<const Skin*, int> SAnimImg::shown() const {
    if (state_ == In && inSkin_)
        return {inSkin_.get(), frame_};
    if (state_ == Out && outSkin_)
        return {outSkin_.get(), frame_};
    return {inSkin_.get(), 0};
}

void SAnimImg::paintEvent(QPaintEvent*) {
    auto [skin, state] = shown();
    if (!skin)
        return;
    QPainter p(this);
    skin->draw(p, contentsRect(), state);
}

QSize SAnimImg::sizeHint() const {
    return inSkin_ ? inSkin_->size() : QSize(0, 0);
}

void SAnimImg::enterEvent(QEnterEvent* event) {
    ++hoverCount_;
    state_ = In;
    frame_ = 0;
    frameTime_ = 0;
    autorunWait_ = 0;
    update();
    clock_.wake();
    QWidget::enterEvent(event);
}

void SAnimImg::leaveEvent(QEvent* event) {
    --hoverCount_;
    clock_.wake(); // a held last frame may now give way to "ani_out"
    QWidget::leaveEvent(event);
}

void SAnimImg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    clock_.wake();
}

bool SAnimImg::animationTick() {
    const bool waiting = autorunPending_;
    if (state_ != Idle) {
        frameTime_ += AnimationClock::kTickMs;
        if (frameTime_ >= interval_) {
            advance();
            frameTime_ = 0;
        }
    }
    // A play that ended in this tick starts its wait with the next one, so the pause between
    // plays is the whole autorun time and autorun 0 plays again one tick later.
    if (autorunPending_ && waiting) {
        autorunWait_ += AnimationClock::kTickMs;
        if (autorunWait_ >= autorunDelay_) {
            autorunWait_ = 0;
            frame_ = 0;
            autorunPending_ = false;
            state_ = In;
            update();
        }
    }
    return wantsTicks();
}

void SAnimImg::advance() {
    if (state_ == In) {
        if (!inSkin_)
            return;
        ++frame_;
        if (frame_ >= inSkin_->states()) {
            if (autorun_ < 0) {
                frame_ = inSkin_->states() - 1;
                if (hoverCount_ <= 0 && outSkin_) {
                    state_ = Out;
                    frame_ = 0;
                    frameTime_ = 0;
                }
            } else {
                if (autorun_ == 0)
                    frame_ = 0;
                state_ = Idle;
                autorunPending_ = true;
            }
        }
        update();
    } else if (state_ == Out) {
        if (!outSkin_)
            return;
        if (frame_ >= outSkin_->states() - 1)
            state_ = Idle; // redrawn too, so the still picture is what stays
        else
            ++frame_;
        update();
    }
}

bool SAnimImg::wantsTicks() const {
    if (!isVisible())
        return false;
    if (autorunPending_)
        return true;
    if (state_ == In) {
        if (!inSkin_)
            return false; // nothing would ever change
        const bool last = frame_ >= inSkin_->states() - 1;
        // Holding the last frame needs ticks only to hand over to "ani_out" (hover-only images)
        // or to finish the play (automatic ones).
        return !last || autorun_ >= 0 || (hoverCount_ <= 0 && outSkin_);
    }
    return state_ == Out && outSkin_;
}

void applyAnimImgAttributes(SAnimImg& image, const ControlAttributes& a, const ControlContext& c) {
    if (a.has("ani_in"))
        image.setInSkin(c.resources.skin(a.text("ani_in")));
    if (a.has("ani_out"))
        image.setOutSkin(c.resources.skin(a.text("ani_out")));
    image.setInterval(a.number("interval", 50));
    if (a.has("autorun"))
        image.setAutorun(a.number("autorun", -1));
}

} // namespace keylume::ui
