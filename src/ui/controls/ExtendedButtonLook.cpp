/*
 * Draws and sizes the extended check and radio buttons from attributes that apply() reads into the
 * public fields. paint() layers the background skin over the whole button, the icon skin at
 * iconPos within the contents, then the text, shifted past the icon by textRect(); sizeHint()
 * measures the same layout.
 */
#include "ui/controls/ExtendedButtonLook.h"

#include "ui/toolkit/ControlRegistry.h"
#include "ui/toolkit/UiResources.h"

#include <QAbstractButton>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace keylume::ui {

int ExtendedButtonLook::backgroundState(const QAbstractButton& b, bool hovered) const {
    if (b.isDown())
        return 2;
    if (hovered)
        return 1;
    // A checked button shows the background skin's last state, e.g. 3 for a four-state skin; a
    // one-state skin gives 0. Pressed and hover come first, so a checked button under the mouse
    // shows state 1.
    if (b.isChecked() && skin && skin->states() >= 1)
        return skin->states() - 1;
    return 0;
}

int ExtendedButtonLook::iconState(const QAbstractButton& b, bool hovered) {
    const int base = b.isChecked() ? 4 : 0;
    // Disabled wins over pressed and hover; e.g. a checked, pressed, enabled button gives 4 + 2 =
    // 6.
    if (!b.isEnabled())
        return base + 3;
    if (b.isDown())
        return base + 2;
    return base + (hovered ? 1 : 0);
}

QRect ExtendedButtonLook::textRect(const QRect& client) const {
    QRect r = client;
    // Only left and top move, so the rectangle shrinks: textX 4, iconPos (2,0) and a 16-wide icon
    // start the text 22 pixels right of the contents' left edge.
    r.setLeft(r.left() + textX + iconPos.x() + (iconSkin ? iconSkin->size().width() : 0));
    r.setTop(r.top() + textY + iconPos.y());
    return r;
}

void ExtendedButtonLook::paint(QAbstractButton& b, QPainter& p, bool hovered) const {
    const QRect client = b.contentsRect();
    if (skin)
        skin->draw(p, b.rect(), backgroundState(b, hovered));
    if (iconSkin)
        iconSkin->draw(p, QRect(client.topLeft() + iconPos, iconSkin->size()),
                       iconState(b, hovered));
    const QRect text = textRect(client);
    const int align = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    b.style()->drawItemText(&p, text, align, b.palette(), b.isEnabled(), b.text(),
                            QPalette::WindowText);

    QStyleOptionButton opt;
    opt.initFrom(&b);
    // The accent line appears only when focus came by keyboard, not after a mouse click; it is 2
    // pixels high, just under the text actually drawn and as wide as it.
    if ((opt.state & QStyle::State_HasFocus) && (opt.state & QStyle::State_KeyboardFocusChange)) {
        const QRect used = b.fontMetrics().boundingRect(text, align, b.text());
        p.fillRect(QRect(used.left(), used.bottom() + 1, used.width(), 2),
                   b.palette().color(QPalette::Highlight));
    }
}

QSize ExtendedButtonLook::sizeHint(const QAbstractButton& b, QSize base) const {
    if (skin)
        return skin->size();
    if (iconSkin) {
        const QSize text = b.fontMetrics().size(Qt::TextShowMnemonic, b.text());
        const QSize icon = iconSkin->size();
        // E.g. iconPos (0,0), a 16x16 icon, textX 0 and text measuring 40x14 give 62x16.
        const int gap = b.text().isEmpty() ? 0 : 6;
        return QSize(iconPos.x() + icon.width() + textX + gap + text.width(),
                     std::max(iconPos.y() + icon.height(), textY + iconPos.y() + text.height()));
    }
    return base;
}

void ExtendedButtonLook::apply(const ControlAttributes& a, const ControlContext& c) {
    if (a.has("skin"))
        skin = c.resources.skin(a.text("skin"));
    if (a.has("iconSkin"))
        iconSkin = c.resources.skin(a.text("iconSkin"));
    // An absent attribute keeps the current value, so apply() can run again without resetting
    // fields.
    iconPos = a.point("iconPos", iconPos);
    textX = a.number("textX", textX);
    textY = a.number("textY", textY);
}

} // namespace keylume::ui
