/*
 * Keeps a record of recent key events from the keyboard and draws it as a row of rounded chips.
 * add() appends a labelled entry, trims the deque to the newest kKept, refreshes the accessible
 * description from text() and schedules a repaint. paintEvent walks the deque from newest to
 * oldest, laying chips right to left until the left edge is reached, so older entries fall off the
 * visible line before they leave the deque.
 */
#include "ui/sim/OutputLine.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOption>

namespace keylume::ui {

OutputLine::OutputLine(QWidget* parent) : QWidget(parent) {
    // Needed so the style sheet's background is painted; paintEvent draws it through PE_Widget.
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OutputLine::add(const QString& keyName, bool down, Source source) {
    // Each entry stores its finished label, so text() and painting never rebuild the arrow.
    entries_.push_back({keyName + (down ? QStringLiteral(" ↓") : QStringLiteral(" ↑")), source});
    // Keeps at most kKept entries (48); a 49th add drops the oldest.
    while (entries_.size() > kKept)
        entries_.pop_front();
    setAccessibleDescription(text());
    update();
}

void OutputLine::clear() {
    entries_.clear();
    setAccessibleDescription({});
    update();
}

QString OutputLine::text() const {
    QStringList parts;
    for (const Entry& e : entries_)
        parts << (e.source == Source::PassedThrough ? e.label + tr(" (passed through)") : e.label);
    return parts.join(QStringLiteral("  "));
}

QSize OutputLine::sizeHint() const {
    // Tall enough for a chip (font height + 6) plus the rounded frame and margins.
    return {480, fontMetrics().height() + 18};
}

QSize OutputLine::minimumSizeHint() const {
    return {120, sizeHint().height()};
}

void OutputLine::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void OutputLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
    p.setRenderHint(QPainter::Antialiasing);

    // Inset by one pixel so the frame's pen is not cut off at the widget's edge.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QColor(0x32, 0x37, 0x44));
    p.setBrush(QColor(0x27, 0x2B, 0x34));
    p.drawRoundedRect(area, 6, 6);
    if (entries_.empty()) {
        p.setPen(QColor(0x9A, 0xA3, 0xB2));
        p.drawText(area.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   tr("Press a key on the picture or type while it has the focus"));
        return;
    }
    // Newest at the right; older chips slide out at the left.
    const QFontMetricsF fm(font());
    const double chipHeight = fm.height() + 6;
    const double top = area.center().y() - chipHeight / 2;
    double right = area.right() - 6;
    p.setClipRect(area.adjusted(4, 0, -4, 0));
    // Stops once a chip's right edge has reached the area's left edge; the clip rectangle cuts the
    // last chip that still overlaps it.
    for (auto it = entries_.rbegin(); it != entries_.rend() && right > area.left(); ++it) {
        // Text width plus 8 px padding each side; a label 60 px wide gives a 76 px chip, and the
        // next chip's right edge moves 82 px left (6 px gap).
        const double width = fm.horizontalAdvance(it->label) + 16;
        const QRectF chip(right - width, top, width, chipHeight);
        const bool typed = it->source == Source::VirtualKeyboard;
        p.setPen(typed ? QColor(0x7C, 0x5C, 0xFF) : QColor(0x32, 0x37, 0x44));
        p.setBrush(typed ? QColor(0x3A, 0x2F, 0x70) : QColor(0x1D, 0x20, 0x27));
        p.drawRoundedRect(chip, 5, 5);
        p.setPen(typed ? QColor(Qt::white) : QColor(0x9A, 0xA3, 0xB2));
        p.drawText(chip, Qt::AlignCenter, it->label);
        right -= width + 6;
    }
}

} // namespace keylume::ui
