/*
 * Paints the side-light preview onto a widget it does not own, through an event filter. show
 * stores the effect and level and asks for a repaint. The filter takes over the widget's paint
 * events and draws a rounded track, filled with a spectrum for effects 0 to 2 or with the steady
 * colour faded by level for 3 to 11.
 */
#include "ui/main/SideStrip.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include <array>

namespace keylume::ui {
namespace {

// The steady colours of side effects 3 to 11, in list order.
constexpr std::array<QRgb, 9> kSteady = {0xFF3B3B, 0xFF8A1F, 0xFFD21F, 0x3DDC5A, 0x2FD6E0,
                                         0x3B6BFF, 0x9B4DFF, 0xFF3BD0, 0xF2F2F2};

} // namespace

// Effect 3 reads index 0 and effect 11 reads index 8; any other effect gives 0.
QRgb sideSteadyColour(int sideEffect) {
    return sideEffect >= 3 && sideEffect <= 11 ? kSteady[size_t(sideEffect - 3)] : 0;
}

// Parented to target, so the strip is deleted with it. The attribute is off because the rounded
// ends do not cover every pixel.
SideStrip::SideStrip(QWidget* target) : QObject(target), target_(target) {
    target_->installEventFilter(this);
    target_->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void SideStrip::show(int sideEffect, int level) {
    if (sideEffect == effect_ && level == level_)
        return;
    effect_ = sideEffect;
    level_ = level;
    target_->update();
}

bool SideStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_ && event->type() == QEvent::Paint) {
        paint();
        // Returning true keeps the widget's own paintEvent from running over the strip's drawing.
        return true;
    }
    return false;
}

void SideStrip::paint() {
    QPainter p(target_);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, and a radius of half the
    // height rounds the ends fully.
    const QRectF r = QRectF(target_->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    p.setPen(QColor(0x32, 0x37, 0x44));
    p.setBrush(QColor(0x27, 0x2B, 0x34));
    p.drawRoundedRect(r, radius, radius);
    if (effect_ < 0 || effect_ > 11)
        return;
    if (effect_ <= 2) { // animated: the colours it runs through
        QLinearGradient g(r.topLeft(), r.topRight());
        const std::array<QRgb, 6> stops = {0xFF3B3B, 0xFFD21F, 0x3DDC5A,
                                           0x2FD6E0, 0x3B6BFF, 0xFF3BD0};
        for (size_t i = 0; i < stops.size(); ++i)
            g.setColorAt(qreal(i) / (stops.size() - 1), QColor(stops[i]));
        p.setBrush(g);
    } else {
        QColor c(sideSteadyColour(effect_));
        // Level 0 is off; 1 to 7 from dim to full.
        c.setAlphaF(level_ <= 0 ? 0.0 : 0.25 + 0.75 * qMin(level_, 7) / 7.0);
        p.setBrush(c);
    }
    p.setPen(Qt::NoPen);
    // Inset one pixel inside the border, with the radius shrunk to match, so the border stays
    // visible.
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
}

} // namespace keylume::ui
