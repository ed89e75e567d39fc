/*
 * Draws tick marks on horizontal QSliders through an event filter object that becomes a child of
 * the slider. On each paint event, the filter has the slider paint itself, draws the ticks on top,
 * and then swallows the event. showSliderTicks finds an earlier filter by its object name, so
 * calling it twice installs only one. Tick x positions come from the style's groove and handle
 * rectangles, so each tick sits under the handle's centre at that value.
 */
#include "ui/controls/SliderTicks.h"

#include <QEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace keylume::ui {
namespace {

constexpr int kTickLength = 4;
constexpr int kInset = 2; // from the slider's edge, where a focus ring goes

class TickPainter : public QObject {
public:
    // With the slider as parent, the filter is deleted together with the slider.
    explicit TickPainter(QSlider* slider) : QObject(slider) { setObjectName(kName); }

    static constexpr const char* kName = "slider_ticks";

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* slider = qobject_cast<QSlider*>(watched);
        if (!slider || event->type() != QEvent::Paint)
            return false;
        // The slider paints first (a call that bypasses this filter); the ticks go on top.
        slider->event(event);
        paintTicks(*slider);
        // Returning true stops normal delivery, so the slider is not painted a second time over
        // the ticks.
        return true;
    }

private:
    static void paintTicks(QSlider& slider) {
        // Vertical sliders, sliders without ticks, and an empty or inverted range get no ticks.
        if (slider.orientation() != Qt::Horizontal || slider.tickPosition() == QSlider::NoTicks ||
            slider.maximum() <= slider.minimum())
            return;
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.orientation = slider.orientation();
        option.minimum = slider.minimum();
        option.maximum = slider.maximum();
        option.sliderPosition = slider.sliderPosition();
        option.sliderValue = slider.value();
        option.tickPosition = slider.tickPosition();
        option.tickInterval = slider.tickInterval();
        option.upsideDown = slider.invertedAppearance();
        option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
        QStyle* style = slider.style();
        const QRect groove =
            style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider);
        const QRect handle =
            style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
        // span is how far the handle can travel. Example: a 200 px groove and a 20 px handle give
        // 180, so the ticks run from groove.left+10 to groove.left+190.
        const int span = groove.width() - handle.width();
        if (span <= 0)
            return;
        // With no tick interval set, the page step is used; qMax in the loop keeps a zero or
        // negative step from looping forever.
        const int interval = slider.tickInterval() > 0 ? slider.tickInterval() : slider.pageStep();
        QPainter painter(&slider);
        QColor colour = slider.palette().color(QPalette::PlaceholderText);
        if (!slider.isEnabled())
            colour = slider.palette().color(QPalette::Mid);
        painter.setPen(QPen(colour, 1));
        // TicksBothSides sets both bits, so both rows are drawn.
        const bool above = slider.tickPosition() & QSlider::TicksAbove;
        const bool below = slider.tickPosition() & QSlider::TicksBelow;
        for (int value = slider.minimum(); value <= slider.maximum(); value += qMax(1, interval)) {
            const int x = groove.left() + handle.width() / 2 +
                          QStyle::sliderPositionFromValue(slider.minimum(), slider.maximum(), value,
                                                          span, option.upsideDown);
            // Near the slider's edges, inside its focus ring: the style sheet centres its handle
            // in the slider, so the edges stay clear when the slider has room (the theme's).
            if (below)
                painter.drawLine(x, slider.height() - kInset - kTickLength, x,
                                 slider.height() - kInset - 1);
            if (above)
                painter.drawLine(x, kInset, x, kInset + kTickLength - 1);
        }
    }
};

} // namespace

void showSliderTicks(QSlider* slider) {
    // Returns at once for a null slider or one that already has a filter, so there is never more
    // than one painter per slider.
    if (!slider || slider->findChild<QObject*>(TickPainter::kName, Qt::FindDirectChildrenOnly))
        return;
    slider->installEventFilter(new TickPainter(slider));
    // Repaints now so the ticks show without waiting for the next change.
    slider->update();
}

} // namespace keylume::ui
