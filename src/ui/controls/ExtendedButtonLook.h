#pragma once
// What SCheckBoxEx and SRadioBoxEx add to their base button: a background skin over the whole
// control (state 2 pressed, 1 hover, the last state when checked, else 0), an eight-state icon
// skin at an offset (unchecked normal, hover, pressed, disabled, then the same checked), and a
// text offset. No focus frame is drawn; keyboard focus shows as an accent line under the text.

#include "ui/toolkit/Attributes.h"
#include "ui/toolkit/Skin.h"

#include <QPoint>
#include <QSize>

#include <memory>

class QAbstractButton;
class QPainter;

namespace keylume::ui {

struct ControlContext;

class ExtendedButtonLook {
public:
    std::shared_ptr<const Skin> skin;     // "skin"
    std::shared_ptr<const Skin> iconSkin; // "iconSkin"
    QPoint iconPos;                       // "iconPos", "%d,%d"
    int textX = 0;                        // "textX"
    int textY = 0;                        // "textY"

    bool hasSkins() const { return skin || iconSkin; }
    int backgroundState(const QAbstractButton& b, bool hovered) const;
    static int iconState(const QAbstractButton& b, bool hovered);
    // The text's rectangle inside `client`.
    QRect textRect(const QRect& client) const;
    void paint(QAbstractButton& b, QPainter& p, bool hovered) const;
    // The background skin's size; else icon and text side by side; else `base`.
    QSize sizeHint(const QAbstractButton& b, QSize base) const;

    // Reads "skin", "iconSkin", "iconPos", "textX", "textY".
    void apply(const ControlAttributes& a, const ControlContext& c);
};

} // namespace keylume::ui
