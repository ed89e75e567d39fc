/*
 * Turns the keyboard picture into the simulated keyboard's face and input. prepareKeys gives the
 * LightAnimation each key's centre; makeMask builds, once per size, how much light each pixel lets
 * through; makeFrame fills every key's colour and cuts it by that mask; paintEvent adds the frame
 * over the base picture, then draws the focus frame and the held keys. Mouse and computer-keyboard
 * input become keyChanged signals with codeOf's codes. Keyboard releases wait in letGo_ on a
 * single-shot timer, so a release answered at once by a press of the same key emits nothing.
 */
#include "ui/sim/SimKeyboardPicture.h"

#include "ui/sim/KeyCodes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace keylume::ui {
namespace {

QRectF pictureRect(const CoordButton& key) {
    return QRectF(key.left, key.top, double(key.right) - key.left, double(key.bottom) - key.top);
}

} // namespace

SimKeyboardPicture::SimKeyboardPicture(QWidget* parent) : CoordButtonImage(parent) {
    setAccessibleName(tr("Simulated keyboard"));
    letGoTimer_ = new QTimer(this);
    letGoTimer_->setSingleShot(true);
    letGoTimer_->setInterval(kRepeatGapMs);
    connect(letGoTimer_, &QTimer::timeout, this, &SimKeyboardPicture::releaseLetGoKeys);
}

// The key's va goes in the upper 16 bits and the low 16 bits of its id below; a negative va counts
// as 7. Example: va 2, id 0x1E gives 0x0002001E; va -1, id 4 gives 0x00070004.
uint32_t SimKeyboardPicture::codeOf(const CoordButton& key) {
    return uint32_t(key.va < 0 ? 7 : key.va) << 16 | uint32_t(key.id & 0xFFFF);
}

// Centres are scaled to 0..1 across the bounding box of the non-empty keys: with bounds 200 wide,
// a centre 150 in gives 0.75. Empty keys still get an entry, so indices match keys(). A zero-sized
// box gives 0. keysPrepared_ lets makeFrame and notePress redo this when the key count changes.
void SimKeyboardPicture::prepareKeys() {
    const auto& all = keys();
    QRectF bounds;
    for (const CoordButton& key : all)
        if (!key.isEmpty())
            bounds |= pictureRect(key);
    std::vector<QPointF> centres;
    centres.reserve(all.size());
    for (const CoordButton& key : all) {
        const QPointF c = pictureRect(key).center() - bounds.topLeft();
        centres.emplace_back(bounds.width() > 0 ? c.x() / bounds.width() : 0,
                             bounds.height() > 0 ? c.y() / bounds.height() : 0);
    }
    animation_.setKeys(std::move(centres));
    pressedAt_.assign(all.size(), -1);
    keysPrepared_ = all.size();
    mask_ = QImage();
    frameDirty_ = true;
}

void SimKeyboardPicture::showLight(const MainLight& light, double timeMs) {
    // The time matters only for a light that animates, so a still light with a new time draws no
    // new frame.
    if (light == light_ && (timeMs == time_ || !LightAnimation::animates(light)))
        return;
    light_ = light;
    time_ = timeMs;
    frameDirty_ = true;
    update();
}

void SimKeyboardPicture::setKeyHeld(uint32_t code, bool held) {
    const bool was = held_.count(code) != 0;
    if (was == held)
        return;
    if (held)
        held_.insert(code);
    else
        held_.erase(code);
    // Only this code's keys are repainted, grown 2 px so the held ring's 2 px pen is covered too.
    const auto& all = keys();
    for (size_t i = 0; i < all.size(); ++i)
        if (codeOf(all[i]) == code)
            update(keyRect(int(i)).toAlignedRect().adjusted(-2, -2, 2, 2));
}

void SimKeyboardPicture::notePress(uint32_t code, double timeMs) {
    // Keeps pressedAt_ as long as keys() before indexing it. Every key sharing the code is
    // stamped.
    if (keysPrepared_ != keys().size())
        prepareKeys();
    const auto& all = keys();
    for (size_t i = 0; i < all.size() && i < pressedAt_.size(); ++i)
        if (codeOf(all[i]) == code)
            pressedAt_[i] = timeMs;
}

void SimKeyboardPicture::makeMask() {
    const double dpr = devicePixelRatioF();
    // The mask is in device pixels; an empty widget leaves a fully transparent mask.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    mask_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    mask_.setDevicePixelRatio(dpr);
    mask_.fill(Qt::transparent);
    if (pixels.isEmpty())
        return;

    QPainter p(&mask_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Light spilling out around each key, fading with the distance.
    for (int i = 0; i < int(keys().size()); ++i) {
        const QRectF r = keyRect(i);
        if (r.isEmpty())
            continue;
        const double unit = std::min(r.width(), r.height());
        // The three rings overlap, outermost first at 0.15 of the key's short side, so their 40
        // alpha adds up toward the key: three layers nearest it, one at the edge.
        for (int ring = 3; ring >= 1; --ring) {
            const double grow = unit * 0.05 * ring;
            p.setBrush(QColor(255, 255, 255, 40));
            p.drawRoundedRect(r.adjusted(-grow, -grow, grow, grow), unit * 0.15 + grow,
                              unit * 0.15 + grow);
        }
    }
    p.end();

    // Inside the keys, the picture says where the light comes through: bright legends, the cap
    // a little, its dark edge hardly at all.
    const QPixmap& background = scaledBackground(); // what the picture draws at this size
    // Without a background only the spill glow remains.
    if (background.isNull())
        return;
    const PictureMapping m = pictureMapping();
    const QImage scaled = background.toImage().convertToFormat(QImage::Format_ARGB32);
    const QPoint origin = (m.origin() * dpr).toPoint();
    for (int i = 0; i < int(keys().size()); ++i) {
        const QRect r = QRectF(keyRect(i).topLeft() * dpr, keyRect(i).size() * dpr)
                            .toAlignedRect()
                            .intersected(mask_.rect());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const int sy = y - origin.y();
            if (sy < 0 || sy >= scaled.height())
                continue;
            auto* out = reinterpret_cast<QRgb*>(mask_.scanLine(y));
            const auto* in = reinterpret_cast<const QRgb*>(scaled.constScanLine(sy));
            for (int x = r.left(); x <= r.right(); ++x) {
                const int sx = x - origin.x();
                if (sx < 0 || sx >= scaled.width())
                    continue;
                const int lum = qGray(in[sx]);
                // Brightness is stretched around 40 and clamped: gray 40 gives 40, 120 gives 200,
                // 200 would give 360 and becomes 255, 20 becomes the floor of 25. This overwrites
                // the glow inside the key's rectangle.
                const int alpha = std::clamp(40 + (lum - 40) * 2, 25, 255);
                out[x] = qRgba(alpha, alpha, alpha, alpha); // premultiplied white
            }
        }
    }
}

void SimKeyboardPicture::makeFrame() {
    if (keysPrepared_ != keys().size())
        prepareKeys();
    const double dpr = devicePixelRatioF();
    // Rebuilt when the size or the screen's pixel ratio changed, as both change the mask's pixel
    // size.
    if (mask_.isNull() || mask_.size() != (QSizeF(size()) * dpr).toSize() ||
        mask_.devicePixelRatio() != dpr)
        makeMask();
    animation_.colours(light_, time_, pressedAt_, colours_);
    frameDirty_ = false;
    // With every key black, the null frame makes paintEvent add nothing.
    if (std::all_of(colours_.begin(), colours_.end(), [](QRgb c) { return (c & 0xFFFFFF) == 0; })) {
        frame_ = QImage(); // nothing lit: nothing to add
        return;
    }
    if (frame_.size() != mask_.size()) {
        frame_ = QImage(mask_.size(), QImage::Format_ARGB32_Premultiplied);
        frame_.setDevicePixelRatio(dpr);
    }
    frame_.fill(Qt::transparent);
    QPainter p(&frame_);
    for (size_t i = 0; i < colours_.size(); ++i) {
        const QRectF r = keyRect(int(i));
        if (r.isEmpty())
            continue;
        // 18% reaches past the widest spill ring (15%), so the glow around the key takes its
        // colour.
        const double grow = std::min(r.width(), r.height()) * 0.18;
        p.fillRect(r.adjusted(-grow, -grow, grow, grow), QColor(colours_[i]));
    }
    // DestinationIn keeps the colours only as far as the mask's alpha lets them through.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(QPointF(0, 0), mask_);
}

void SimKeyboardPicture::paintEvent(QPaintEvent* event) {
    CoordButtonImage::paintEvent(event);
    if (frameDirty_)
        makeFrame();
    QPainter p(this);
    p.setClipRegion(event->region());
    if (!frame_.isNull()) {
        // Plus adds the light to the picture's pixels, so dark keys brighten and black adds
        // nothing.
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        p.drawImage(QPointF(0, 0), frame_);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (hasFocus()) {
        // Typing goes to the keyboard: a quiet accent frame around it says so.
        const PictureMapping m = pictureMapping();
        const QSize picture = pictureSize();
        if (!picture.isEmpty()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0x7C, 0x5C, 0xFF), 2));
            p.setBrush(Qt::NoBrush);
            const QRectF r(m.origin(), QSizeF(picture) * m.scale());
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 10, 10);
        }
    }
    if (held_.empty())
        return;
    // Held keys: pressed in (darker) with a bright ring.
    p.setRenderHint(QPainter::Antialiasing);
    const auto& all = keys();
    for (size_t i = 0; i < all.size(); ++i) {
        if (!held_.count(codeOf(all[i])))
            continue;
        const QRectF r = keyRect(int(i));
        const double inset = std::min(r.width(), r.height()) * 0.08;
        const QRectF cap = r.adjusted(inset, inset, -inset, -inset);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawRoundedRect(cap, inset, inset);
        p.setPen(QPen(QColor(255, 255, 255, 230), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(cap, inset, inset);
    }
}

void SimKeyboardPicture::resizeEvent(QResizeEvent* event) {
    frameDirty_ = true;
    CoordButtonImage::resizeEvent(event);
}

void SimKeyboardPicture::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        CoordButtonImage::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int index = keyAt(event->position());
    // Only one key is held by the mouse at a time; a press outside the keys does nothing.
    if (index < 0 || mouseKey_ >= 0)
        return;
    mouseKey_ = index;
    emit keyChanged(codeOf(keys()[size_t(index)]), true);
}

void SimKeyboardPicture::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        CoordButtonImage::mouseReleaseEvent(event);
        return;
    }
    // Up wherever the mouse is now, so no key stays held.
    if (mouseKey_ < 0)
        return;
    const int index = mouseKey_;
    mouseKey_ = -1;
    // The keys may have changed since the press, so the index is checked before use.
    if (index < int(keys().size()))
        emit keyChanged(codeOf(keys()[size_t(index)]), false);
}

void SimKeyboardPicture::keyFromKeyboard(QKeyEvent* event, bool down) {
    event->accept();
    if (event->isAutoRepeat())
        return; // the keyboard reports a held key once
    const std::optional<uint32_t> code = keyCodeOf(*event);
    if (!code)
        return;
    const auto letGo = std::find(letGo_.begin(), letGo_.end(), *code);
    // The release waiting here and this press are one auto-repeat: both are dropped and the key
    // stays down, with no signal.
    if (down && letGo != letGo_.end()) {
        letGo_.erase(letGo); // released and pressed at once: the key repeats, it is still held
        return;
    }
    // Drops a press of a key already down, a release of a key not down, and a second release
    // already waiting.
    if (down == (keyboardHeld_.count(*code) != 0) || (!down && letGo != letGo_.end()))
        return;
    if (down) {
        keyboardHeld_.insert(*code);
        emit keyChanged(*code, true);
        return;
    }
    // Restarting the timer sends every waiting release kRepeatGapMs after the latest release.
    // Example: release at 0 ms, press at 5 ms: nothing is emitted.
    letGo_.push_back(*code);
    letGoTimer_->start();
}

void SimKeyboardPicture::releaseLetGoKeys() {
    letGoTimer_->stop();
    // The list is taken before emitting, so a handler that reaches keyFromKeyboard starts a fresh
    // list; clear() puts the moved-from vector in a known empty state.
    const std::vector<uint32_t> letGo = std::move(letGo_);
    letGo_.clear();
    for (uint32_t code : letGo)
        if (keyboardHeld_.erase(code))
            emit keyChanged(code, false);
}

bool SimKeyboardPicture::event(QEvent* event) {
    switch (event->type()) {
    // Accepting the override keeps the window from using the key as a shortcut, so the KeyPress
    // then comes here.
    case QEvent::ShortcutOverride: // every key is the keyboard's, none a shortcut
        event->accept();
        return true;
    case QEvent::KeyPress:
        keyFromKeyboard(static_cast<QKeyEvent*>(event), true);
        return true;
    case QEvent::KeyRelease:
        keyFromKeyboard(static_cast<QKeyEvent*>(event), false);
        return true;
    default:
        return CoordButtonImage::event(event);
    }
}

void SimKeyboardPicture::releaseAll() {
    if (mouseKey_ >= 0) {
        const int index = mouseKey_;
        mouseKey_ = -1;
        if (index < int(keys().size()))
            emit keyChanged(codeOf(keys()[size_t(index)]), false);
    }
    // Waiting releases go out first, then every key still held from the keyboard is sent up, so a
    // listener ends with no key down.
    releaseLetGoKeys();
    const std::set<uint32_t> held = std::move(keyboardHeld_);
    keyboardHeld_.clear();
    for (uint32_t code : held)
        emit keyChanged(code, false);
}

void SimKeyboardPicture::focusInEvent(QFocusEvent* event) {
    // Keys go to the keyboard here, not to moving between keys: the whole picture shows the
    // focus, no key does.
    QWidget::focusInEvent(event);
    update();
}

void SimKeyboardPicture::focusOutEvent(QFocusEvent* event) {
    // Releasing before the base handler means no key stays down once typing goes elsewhere.
    releaseAll();
    QWidget::focusOutEvent(event);
    update();
}

void SimKeyboardPicture::hideEvent(QHideEvent* event) {
    releaseAll();
    CoordButtonImage::hideEvent(event);
}

} // namespace keylume::ui
