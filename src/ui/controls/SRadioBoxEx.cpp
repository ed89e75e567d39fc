/*
 * A QRadioButton that hands its painting, size hint and click area to an ExtendedButtonLook
 * whenever that look has a skin, and behaves as the plain base button when it has none. Setters
 * change look_ and go through lookChanged, which queues both a geometry and a paint update.
 * hovered_ follows the mouse through enter and leave events and is passed to the look's paint
 * call.
 */
#include "ui/controls/SRadioBoxEx.h"

#include <QPainter>

namespace keylume::ui {

SRadioBoxEx::SRadioBoxEx(QWidget* parent) : QRadioButton(parent) {
    // WA_Hover has Qt repaint the widget as the mouse enters and leaves it.
    setAttribute(Qt::WA_Hover);
}

void SRadioBoxEx::lookChanged() {
    // Layouts must re-read sizeHint, because a skin or offset change can alter it.
    updateGeometry();
    update();
}

void SRadioBoxEx::setSkin(std::shared_ptr<const Skin> skin) {
    look_.skin = std::move(skin);
    lookChanged();
}

void SRadioBoxEx::setIconSkin(std::shared_ptr<const Skin> skin) {
    look_.iconSkin = std::move(skin);
    lookChanged();
}

void SRadioBoxEx::setIconPos(QPoint pos) {
    look_.iconPos = pos;
    lookChanged();
}

void SRadioBoxEx::setTextOffset(int x, int y) {
    look_.textX = x;
    look_.textY = y;
    lookChanged();
}

QSize SRadioBoxEx::sizeHint() const {
    return look_.sizeHint(*this, QRadioButton::sizeHint());
}

void SRadioBoxEx::paintEvent(QPaintEvent* event) {
    // With no skin in the look, the style draws the button as usual.
    if (!look_.hasSkins()) {
        QRadioButton::paintEvent(event);
        return;
    }
    QPainter p(this);
    look_.paint(*this, p, hovered_);
}

void SRadioBoxEx::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QRadioButton::enterEvent(event);
}

void SRadioBoxEx::leaveEvent(QEvent* event) {
    // Cleared before update, so the next repaint draws the normal state.
    hovered_ = false;
    update();
    QRadioButton::leaveEvent(event);
}

bool SRadioBoxEx::hitButton(const QPoint& pos) const {
    // The whole skinned control is the button, not just the style's indicator and label.
    return look_.hasSkins() ? rect().contains(pos) : QRadioButton::hitButton(pos);
}

void applyExtendedButtonAttributes(SRadioBoxEx& button, const ControlAttributes& attributes,
                                   const ControlContext& context) {
    // apply runs through the friend access to look_; a single lookChanged follows the whole
    // attribute set.
    button.look_.apply(attributes, context);
    button.lookChanged();
}

} // namespace keylume::ui
