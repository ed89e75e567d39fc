/*
 * Draws the side light strip as a dark rounded track with, when any part is lit, a left-to-right
 * gradient sampled from LightAnimation::sideColour. showLight stores the light and time and
 * repaints only when the picture can have changed.
 */
#include "ui/sim/SideLightBar.h"

#include <QLinearGradient>
#include <QPainter>

namespace keylume::ui {

SideLightBar::SideLightBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(10);
}

void SideLightBar::showLight(const SideLight& light, double timeMs) {
    // A steady light looks the same at any time, so only a new light, or a new time while
    // animating, is worth a repaint.
    if (light == light_ && (timeMs == time_ || !LightAnimation::animates(light)))
        return;
    light_ = light;
    time_ = timeMs;
    update();
}

void SideLightBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    p.setPen(QColor(0x32, 0x37, 0x44));
    p.setBrush(QColor(0x18, 0x1A, 0x20));
    p.drawRoundedRect(r, radius, radius);

    constexpr int kStops = 16;
    QLinearGradient g(r.topLeft(), r.topRight());
    bool lit = false;
    for (int i = 0; i < kStops; ++i) {
        // The 16 stops run from 0 to 1: i = 0 gives 0, i = 15 gives 1.
        const double along = double(i) / (kStops - 1);
        const QRgb c = LightAnimation::sideColour(light_, along, time_);
        // Only the RGB bits count as lit; alpha is ignored.
        lit = lit || (c & 0xFFFFFF) != 0;
        g.setColorAt(along, QColor(c));
    }
    // An all-black strip leaves just the empty track drawn.
    if (!lit)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
}

} // namespace keylume::ui
