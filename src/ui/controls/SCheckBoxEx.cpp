/*
 * A QCheckBox that draws, sizes and hit-tests itself through an ExtendedButtonLook once that look
 * holds a skin, and otherwise falls back to the base class. Each setter writes one field of look_
 * and then calls lookChanged, so layouts re-ask the size hint and the widget repaints. Enter and
 * leave events keep hovered_ current for the skinned painting.
 */
#include "ui/controls/SCheckBoxEx.h"

#include <QPainter>

namespace keylume::ui {

SCheckBoxEx::SCheckBoxEx(QWidget* parent) : QCheckBox(parent) {
    setAttribute(Qt::WA_Hover);
}

void SCheckBoxEx::lookChanged() {
    // A new skin or text offset can change sizeHint, so the layout must ask again; update alone
    // would repaint at the old size.
    updateGeometry();
    update();
}

void SCheckBoxEx::setSkin(std::shared_ptr<const Skin> skin) {
    look_.skin = std::move(skin);
    lookChanged();
}

void SCheckBoxEx::setIconSkin(std::shared_ptr<const Skin> skin) {
    look_.iconSkin = std::move(skin);
    lookChanged();
}

void SCheckBoxEx::setIconPos(QPoint pos) {
    look_.iconPos = pos;
    lookChanged();
}

void SCheckBoxEx::setTextOffset(int x, int y) {
    look_.textX = x;
    look_.textY = y;
    lookChanged();
}

QSize SCheckBoxEx::sizeHint() const {
    return look_.sizeHint(*this, QCheckBox::sizeHint());
}

void SCheckBoxEx::paintEvent(QPaintEvent* event) {
    if (!look_.hasSkins()) {
        QCheckBox::paintEvent(event);
        return;
    }
    QPainter p(this);
    look_.paint(*this, p, hovered_);
}

void SCheckBoxEx::enterEvent(QEnterEvent* event) {
    // The flag is set before update so the queued repaint already draws the hover state.
    hovered_ = true;
    update();
    QCheckBox::enterEvent(event);
}

void SCheckBoxEx::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QCheckBox::leaveEvent(event);
}

bool SCheckBoxEx::hitButton(const QPoint& pos) const {
    // The whole skinned control is the button, not just the style's indicator and label.
    return look_.hasSkins() ? rect().contains(pos) : QCheckBox::hitButton(pos);
}

void applyExtendedButtonAttributes(SCheckBoxEx& button, const ControlAttributes& attributes,
                                   const ControlContext& context) {
    // All attributes go into the look first and the refresh runs once afterwards, rather than once
    // per attribute.
    button.look_.apply(attributes, context);
    button.lookChanged();
}

} // namespace keylume::ui
