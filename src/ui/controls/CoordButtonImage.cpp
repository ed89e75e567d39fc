/*
 * Draws a keyboard picture scaled to the widget, with each key's colour under the background and
 * pieces of the hover and checked pictures copied over hovered and checked keys. Pictures given
 * with a source are let go of one second after their last use, keeping only copies at the present
 * scale, and are fetched again from the source when the size changes. Mouse, keyboard and
 * accessibility all end in press and release: these tell the listener first and then apply the
 * selection type. updateKey repaints one key and reports its state change to assistive tools.
 */
#include "ui/controls/CoordButtonImage.h"

#include "platform/FreedMemory.h"
#include "ui/controls/CoordButtonAccessible.h"
#include "ui/controls/PositionsFile.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace keylume::ui {
namespace {

uint32_t clickFlags(const QMouseEvent* event) {
    // Qt keeps mouse button flags in low bits and modifier flags in high bits, so the OR keeps
    // both apart in one word for the listener.
    return static_cast<uint32_t>(event->buttons().toInt()) |
           static_cast<uint32_t>(event->modifiers().toInt());
}

QRectF pictureRect(const CoordButton& key) {
    // Right and bottom are exclusive, so left 10 and right 50 give width 40. The subtraction is
    // done in double so it cannot overflow int32.
    return QRectF(key.left, key.top, static_cast<double>(key.right) - key.left,
                  static_cast<double>(key.bottom) - key.top);
}

} // namespace

CoordButtonImage::CoordButtonImage(QWidget* parent) : QWidget(parent) {
    // Installed before any interface is queried for this control. Mouse tracking delivers moves
    // without a button held, which hover needs. Qt's hover attribute is off because hover is
    // tracked here.
    installCoordButtonAccessibility();
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height for width lets layouts keep the picture's shape.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

CoordButtonImage::~CoordButtonImage() = default;

void CoordButtonImage::setBackground(const QPixmap& picture) {
    setBackground(picture, {});
}

void CoordButtonImage::setBackground(const QPixmap& picture, PictureSource source) {
    // The picture is cleared first, so a null picture leaves an empty size and isNull() is true.
    // Otherwise the size, ratio and source are recorded and the scaled copy starts empty.
    background_ = {};
    if (!picture.isNull())
        background_ = {picture, std::move(source), picture.size(), picture.devicePixelRatio(), {}};
    pictureChanged();
    fullPicturesUsed();
}

void CoordButtonImage::setHoverImage(const QPixmap& picture) {
    setKeyPicture(hover_, picture, {});
}

void CoordButtonImage::setHoverImage(const QPixmap& picture, PictureSource source) {
    setKeyPicture(hover_, picture, std::move(source));
}

void CoordButtonImage::setCheckedImage(const QPixmap& picture) {
    setKeyPicture(checked_, picture, {});
}

void CoordButtonImage::setCheckedImage(const QPixmap& picture, PictureSource source) {
    setKeyPicture(checked_, picture, std::move(source));
}

void CoordButtonImage::setKeyPicture(KeyPicture& target, const QPixmap& picture,
                                     PictureSource source) {
    // The reset also drops the previous picture's pieces and scaledFor, so pieces of an old
    // picture are never drawn.
    target = {};
    if (!picture.isNull()) {
        target.whole = picture;
        target.source = std::move(source);
        target.size = picture.size();
        target.devicePixelRatio = picture.devicePixelRatio();
    }
    pictureChanged();
    fullPicturesUsed();
}

void CoordButtonImage::cropKeyPictures() {
    // Each picture that still has its whole pixels is cut into key pieces. Pictures already
    // cropped or let go of are left as they are.
    crop(hover_);
    crop(checked_);
}

// The rectangles of the picture that keys cover, one per distinct rectangle.
std::vector<QRect> CoordButtonImage::pieceRects(const KeyPicture& picture) const {
    std::vector<QRect> rects;
    // Each key rectangle is clipped to the picture; a key at x 90..110 on a 100-pixel-wide picture
    // gives 90..100. Keys sharing a rectangle add it again, but callers key pieces by rectangle,
    // so they reach one piece.
    const QRect bounds(QPoint(0, 0), picture.size);
    for (const CoordButton& key : keys_) {
        const QRect r = pictureRect(key).toAlignedRect() & bounds;
        if (!key.isEmpty() && !r.isEmpty())
            rects.push_back(r);
    }
    return rects;
}

// Cuts the pieces that are missing from the whole picture, then drops it.
void CoordButtonImage::crop(KeyPicture& picture) {
    // Without keys, cropping would keep nothing, so the whole picture stays.
    if (picture.whole.isNull() || keys_.empty())
        return;
    for (const QRect& r : pieceRects(picture)) {
        KeyPicture::Piece& piece = picture.pieces[{r.x(), r.y(), r.width(), r.height()}];
        // A piece that already has pixels keeps them; only missing pieces are cut.
        if (piece.original.isNull())
            piece.original = picture.whole.copy(r);
    }
    picture.whole = QPixmap();
}

namespace {

// Brings back into pixels what source gives, unless pixels are there already. A file changed
// since would not fit the keys any more: it is not drawn, and the source goes, so that every
// paint does not decode it again.
bool bringBack(QPixmap& pixels, CoordButtonImage::PictureSource& source, QSize size) {
    if (!pixels.isNull())
        return true;
    if (!source)
        return false;
    QPixmap again = source();
    // The size is compared against the one recorded when the picture was set.
    if (again.size() != size) {
        source = nullptr;
        return false;
    }
    pixels = std::move(again);
    return true;
}

} // namespace

bool CoordButtonImage::fetch(Picture& picture) {
    return bringBack(picture.original, picture.source, picture.size);
}

bool CoordButtonImage::fetch(KeyPicture& picture) {
    return bringBack(picture.whole, picture.source, picture.size);
}

const QPixmap* CoordButtonImage::scaledPiece(KeyPicture& picture, const QRect& r, double factor) {
    // With no way back to the whole picture it is cut down to the keys' pieces once: the rest is
    // never drawn. With one, it stays whole until let go of; the pieces are cut as they are drawn.
    if (!picture.source && !picture.whole.isNull())
        crop(picture);
    // A new factor drops every scaled piece so that no piece at an old size is drawn.
    if (picture.scaledFor != factor) {
        for (auto& [rect, piece] : picture.pieces)
            piece.scaled = QPixmap();
        picture.scaledFor = factor;
    }
    // operator[] may create a piece with no pixels of its own; scaledCopy then cuts it from the
    // whole picture.
    KeyPicture::Piece& piece = picture.pieces[{r.x(), r.y(), r.width(), r.height()}];
    if (piece.scaled.isNull()) {
        // Scaled once per size and kept: later paints copy pixels one to one.
        piece.scaled = scaledCopy(picture, piece, r, factor);
        // This is null when the piece has no pixels and the whole picture cannot be brought back,
        // for example for a rectangle added after cropping.
        if (piece.scaled.isNull())
            return nullptr;
        // Making a piece may have fetched the whole picture, so the countdown to letting it go
        // restarts.
        fullPicturesUsed();
    }
    return &piece.scaled;
}

// Piece r at factor, from its own pixels, else from the whole picture (brought back when it was
// let go of).
QPixmap CoordButtonImage::scaledCopy(KeyPicture& picture, const KeyPicture::Piece& piece,
                                     const QRect& r, double factor) {
    QPixmap pixels = piece.original;
    if (pixels.isNull()) {
        if (!fetch(picture))
            return {};
        pixels = picture.whole.copy(r);
    }
    // A 40x30 rectangle at factor 1.5 becomes 60x45. At factor 1 the size matches and the pixels
    // are used unscaled.
    const QSize wanted = (QSizeF(r.size()) * factor).toSize();
    return wanted == r.size()
               ? pixels
               : pixels.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void CoordButtonImage::fullPicturesUsed() {
    // Only pictures with a source can be let go of, so without any the timer is not even created.
    const bool any = background_.source || hover_.source || checked_.source;
    if (!any)
        return;
    if (!letGoTimer_) {
        letGoTimer_ = new QTimer(this);
        letGoTimer_->setObjectName("picture_let_go_timer");
        letGoTimer_->setSingleShot(true);
        letGoTimer_->setInterval(1000);
        connect(letGoTimer_, &QTimer::timeout, this, &CoordButtonImage::letGoOfFullPictures);
    }
    // start() on a running single-shot timer restarts it, so the second counts from the last use.
    letGoTimer_->start();
}

void CoordButtonImage::letGoOfFullPictures() {
    if (letGoTimer_)
        letGoTimer_->stop();
    const double dpr = devicePixelRatioF();
    const double factor = mapping().scale() * dpr;
    // Not laid out yet: nothing to keep at a size, so everything stays until the first paint.
    if (factor <= 0 || size().isEmpty())
        return;
    // scaledPicture makes the background at the present size from the original before the original
    // is dropped.
    if (background_.source && !background_.original.isNull()) {
        scaledPicture(background_);
        background_.original = QPixmap();
    }
    for (KeyPicture* picture : {&hover_, &checked_}) {
        // A picture without a source could not be brought back, so it keeps its pixels.
        if (!picture->source || picture->isNull())
            continue;
        if (picture->scaledFor != factor) {
            for (auto& [rect, piece] : picture->pieces)
                piece.scaled = QPixmap();
            picture->scaledFor = factor;
        }
        // Every key's piece at the present size first: a hover later must not wait for a decode.
        for (const QRect& r : pieceRects(*picture)) {
            KeyPicture::Piece& piece = picture->pieces[{r.x(), r.y(), r.width(), r.height()}];
            if (piece.scaled.isNull())
                piece.scaled = scaledCopy(*picture, piece, r, factor);
            // Once the scaled piece exists, the piece's full-resolution pixels are no longer
            // needed.
            piece.original = QPixmap();
        }
        picture->whole = QPixmap();
    }
    platform::returnFreedMemory();
}

void CoordButtonImage::dropScaledCopies() {
    // The scaled background is freed now; scaledPicture would remake it anyway on a size mismatch.
    background_.scaled = QPixmap();
    for (KeyPicture* picture : {&hover_, &checked_}) {
        for (auto& [rect, piece] : picture->pieces)
            piece.scaled = QPixmap();
        // A scaledFor of 0 differs from any real factor, so scaledPiece resets the pieces on next
        // use.
        picture->scaledFor = 0;
    }
}

void CoordButtonImage::resizeEvent(QResizeEvent* event) {
    // The copies at the old size are of no further use; the next paint makes those it needs.
    dropScaledCopies();
    QWidget::resizeEvent(event);
}

void CoordButtonImage::pictureChanged() {
    // The size hint and height-for-width follow the pictures, so the layout is told.
    updateGeometry();
    update();
}

bool CoordButtonImage::loadPositions(const std::filesystem::path& path) {
    std::optional<std::vector<CoordButton>> keys = loadPositionsFile(path);
    // A failed load still replaces the keys, leaving none.
    setKeys(keys.value_or(std::vector<CoordButton>{}));
    return keys.has_value();
}

void CoordButtonImage::setKeys(std::vector<CoordButton> keys) {
    keys_ = std::move(keys);
    keysChanged();
}

void CoordButtonImage::keysChanged() {
    // The focused index may not exist among the new keys.
    focusKey_ = -1;
    updateGeometry();
    update();
    if (QAccessible::isActive()) {
        // ObjectReorder tells assistive tools that the key children changed and the cached ones
        // may be stale.
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

std::vector<int> CoordButtonImage::targets(int32_t id) const {
    // Ids [5, 7, 5] give {0} for id 5 and {0, 1, 2} for kAllKeys.
    std::vector<int> found;
    for (int i = 0; i < static_cast<int>(keys_.size()); ++i) {
        if (id == kAllKeys || keys_[i].id == id) {
            found.push_back(i);
            if (id != kAllKeys)
                break;
        }
    }
    return found;
}

void CoordButtonImage::setKeyText(int32_t id, const QString& text) {
    for (int i : targets(id)) {
        keys_[i].text = text;
        // Text is not drawn, only shown in tooltips and accessible names, so there is no repaint,
        // only a name change per key.
        if (QAccessible::isActive()) {
            QAccessibleEvent event(this, QAccessible::NameChanged);
            event.setChild(i);
            QAccessible::updateAccessibility(&event);
        }
    }
    // A visible tooltip follows the text of the key under the mouse.
    if (QToolTip::isVisible() && QToolTip::text() != toolTipText())
        QToolTip::hideText();
}

void CoordButtonImage::setKeyChecked(int32_t id, bool checked) {
    for (int i : targets(id)) {
        // Keys already in the wanted state are skipped, so they cause no repaint or state event.
        if (keys_[i].checked == checked)
            continue;
        keys_[i].checked = checked;
        updateKey(i);
    }
}

void CoordButtonImage::toggleKey(int32_t id) {
    // Each target flips whatever the selection type.
    for (int i : targets(id)) {
        keys_[i].checked = !keys_[i].checked;
        updateKey(i);
    }
}

std::optional<CoordButton> CoordButtonImage::keyById(int32_t id) const {
    for (const CoordButton& key : keys_) {
        if (key.id == id)
            return key;
    }
    return std::nullopt;
}

QString CoordButtonImage::toolTipText() const {
    // The search runs from the end, so when hovered keys overlap, the last one in the list gives
    // the text.
    for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) {
        if (it->hover)
            return it->text.isEmpty() ? it->name : it->text;
    }
    return {};
}

QSize CoordButtonImage::pictureSize() const {
    // The background decides the size first, then hover, then checked; the size is empty when none
    // is set.
    if (!background_.isNull())
        return background_.size;
    for (const KeyPicture* p : {&hover_, &checked_}) {
        if (!p->isNull())
            return p->size;
    }
    return {};
}

PictureMapping CoordButtonImage::mapping() const {
    return PictureMapping(pictureSize(), QSizeF(size()));
}

int CoordButtonImage::keyAt(const QPointF& controlPoint) const {
    // The point is mapped into picture pixels and tested half-open; on overlap the first key in
    // the list wins.
    const QPointF p = mapping().toPicture(controlPoint);
    for (int i = 0; i < static_cast<int>(keys_.size()); ++i) {
        if (keys_[i].contains(p.x(), p.y()))
            return i;
    }
    return -1;
}

QRectF CoordButtonImage::keyRect(int index) const {
    // An out-of-range index, including -1, gives an empty rectangle.
    if (index < 0 || index >= static_cast<int>(keys_.size()))
        return {};
    return mapping().toControl(pictureRect(keys_[index]));
}

void CoordButtonImage::updateKey(int index) {
    // One pixel more on each side: smooth scaling reaches into the neighbouring pixels.
    update(keyRect(index).toAlignedRect().adjusted(-1, -1, 1, 1));
    if (QAccessible::isActive()) {
        // Checked and hot-tracked are both marked as changed; tools then reread the key's state.
        QAccessible::State changed;
        changed.checked = true;
        changed.hotTracked = true;
        QAccessibleStateChangeEvent event(this, changed);
        event.setChild(index);
        QAccessible::updateAccessibility(&event);
    }
}

QSize CoordButtonImage::sizeHint() const {
    if (!background_.isNull())
        return (QSizeF(background_.size) / background_.devicePixelRatio).toSize();
    for (const KeyPicture* p : {&hover_, &checked_}) {
        if (!p->isNull())
            return (QSizeF(p->size) / p->devicePixelRatio).toSize();
    }
    QRect bounds;
    for (const CoordButton& key : keys_)
        bounds |= pictureRect(key).toAlignedRect();
    // QRect::right() is inclusive, so keys ending at exclusive right 100 give width 100. Without
    // pictures or keys the hint is 400x150.
    return bounds.isEmpty() ? QSize(400, 150) : QSize(bounds.right() + 1, bounds.bottom() + 1);
}

QSize CoordButtonImage::minimumSizeHint() const {
    return sizeHint() / 4;
}

bool CoordButtonImage::hasHeightForWidth() const {
    return !pictureSize().isEmpty();
}

int CoordButtonImage::heightForWidth(int width) const {
    const QSize picture = pictureSize();
    if (picture.isEmpty())
        return -1;
    // Width 400 on an 800x300 picture gives lround(150.0) = 150.
    return static_cast<int>(
        std::lround(static_cast<double>(width) * picture.height() / picture.width()));
}

const QPixmap& CoordButtonImage::scaledPicture(Picture& picture) {
    const double dpr = devicePixelRatioF();
    // An 800x300 picture at scale 0.5 and ratio 2 wants 800x300, equal to the original, which is
    // then used unscaled.
    const QSize wanted = (QSizeF(picture.size) * mapping().scale() * dpr).toSize();
    if (picture.scaled.size() != wanted || picture.scaled.devicePixelRatio() != dpr) {
        if (!fetch(picture)) {
            // When the original cannot be brought back, the cached copy is cleared and a null
            // pixmap is returned, which draws nothing.
            picture.scaled = QPixmap();
            return picture.scaled;
        }
        // Scaled once per size and kept: later paints copy pixels one to one.
        picture.scaled =
            wanted == picture.original.size()
                ? picture.original
                : picture.original.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The ratio makes drawPixmap place it at its logical size.
        picture.scaled.setDevicePixelRatio(dpr);
        fullPicturesUsed();
    }
    return picture.scaled;
}

const QPixmap& CoordButtonImage::scaledBackground() {
    return scaledPicture(background_);
}

void CoordButtonImage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    const PictureMapping m = mapping();
    const QRectF dirty = event->rect();
    const double dpr = devicePixelRatioF();

    // Key colours are painted before the background, so they show through its transparent parts.
    // 0xFF000000 makes them opaque and ignores any top byte of colour.
    for (const CoordButton& key : keys_) {
        const QRectF r = m.toControl(pictureRect(key));
        if (!key.isEmpty() && r.intersects(dirty))
            painter.fillRect(r, QColor::fromRgb(0xFF000000u | (key.colour & 0xFFFFFFu)));
    }

    if (!background_.isNull())
        painter.drawPixmap(m.origin(), scaledPicture(background_));

    // Pieces land in target rectangles with fractional edges, so smooth transformation is used.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The member pointer selects which flag, hover or checked, makes a key use this picture.
    auto copyKeys = [&](KeyPicture& picture, bool CoordButton::*state) {
        if (picture.isNull())
            return;
        const QRect bounds(QPoint(0, 0), picture.size);
        for (const CoordButton& key : keys_) {
            if (!(key.*state) || key.isEmpty())
                continue;
            const QRect r = pictureRect(key).toAlignedRect() & bounds;
            const QRectF target = m.toControl(QRectF(r));
            if (r.isEmpty() || !target.intersects(dirty))
                continue;
            // A piece that cannot be had is skipped; the background and colour stay visible there.
            if (const QPixmap* piece = scaledPiece(picture, r, m.scale() * dpr))
                painter.drawPixmap(target, *piece, QRectF(piece->rect()));
        }
    };
    copyKeys(hover_, &CoordButton::hover);
    // Checked is drawn after hover, so on a key that is both, the checked picture is on top.
    copyKeys(checked_, &CoordButton::checked);

    if (hasFocus() && focusKey_ >= 0) {
        // The keyboard's place: a light ring inside the key, apart from the accent of checked keys.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1.5, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        const QRectF r = keyRect(focusKey_);
        // A 30x20 key gets max(2, 2) = 2; a 60x50 key gets 5.
        const double inset = std::max(2.0, std::min(r.width(), r.height()) * 0.1);
        painter.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), 3, 3);
    }
}

void CoordButtonImage::setFocusKey(int index) {
    if (index == focusKey_)
        return;
    const int old = focusKey_;
    focusKey_ = index;
    // The old key is repainted to erase its ring.
    if (old >= 0)
        updateKey(old);
    if (index < 0)
        return;
    updateKey(index);
    // The focus event is sent only for a real key, not when focus moves to none.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(index);
        QAccessible::updateAccessibility(&event);
    }
}

int CoordButtonImage::neighbour(int dx, int dy) const {
    // With no focused key the origin is the centre of an empty rectangle; keyPressEvent ignores
    // the result in that case.
    const QPointF from = keyRect(focusKey_).center();
    int best = -1;
    double bestScore = 0;
    for (int i = 0; i < static_cast<int>(keys_.size()); ++i) {
        if (i == focusKey_ || keys_[i].isEmpty())
            continue;
        const QPointF d = keyRect(i).center() - from;
        // along is the distance in the direction of travel and across is the distance sideways.
        // Moving right, a key at (40, 0) scores 40 and one at (20, 15) scores 20 + 30 = 50, so the
        // straight one wins.
        const double along = d.x() * dx + d.y() * dy;
        const double across = std::abs(d.x() * dy) + std::abs(d.y() * dx);
        // Keys level with or behind the focused one never count.
        if (along <= 0)
            continue;
        // Straight ahead first: a key off to the side counts as further away.
        const double score = along + 2 * across;
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void CoordButtonImage::keyPressEvent(QKeyEvent* event) {
    int next = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        next = neighbour(-1, 0);
        break;
    case Qt::Key_Right:
        next = neighbour(1, 0);
        break;
    case Qt::Key_Up:
        next = neighbour(0, -1);
        break;
    case Qt::Key_Down:
        next = neighbour(0, 1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Auto-repeat is ignored, so holding the key down clicks only once.
        if (focusKey_ >= 0 && !event->isAutoRepeat()) {
            clickKey(focusKey_);
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    default:
        // Other keys go to the base class, which leaves Tab and shortcuts to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    if (focusKey_ < 0)
        setFocusKey(firstKey());
    else if (next >= 0)
        setFocusKey(next);
}

int CoordButtonImage::firstKey() const {
    for (int i = 0; i < static_cast<int>(keys_.size()); ++i) {
        // Empty rectangles can be neither hit nor drawn, so they are skipped.
        if (!keys_[i].isEmpty())
            return i;
    }
    return -1;
}

void CoordButtonImage::focusInEvent(QFocusEvent* event) {
    if (focusKey_ < 0) {
        setFocusKey(firstKey());
    } else {
        // This repaints the ring, which is drawn only while the control has focus.
        updateKey(focusKey_);
    }
    QWidget::focusInEvent(event);
}

void CoordButtonImage::focusOutEvent(QFocusEvent* event) {
    // focusKey_ is kept, so the same key is focused again when focus returns.
    if (focusKey_ >= 0)
        updateKey(focusKey_);
    QWidget::focusOutEvent(event);
}

void CoordButtonImage::setHoverAt(std::optional<QPointF> controlPoint) {
    std::optional<QPointF> p;
    // nullopt leaves p empty, which clears hover on every key. Overlapping keys can all be hovered
    // at once.
    if (controlPoint)
        p = mapping().toPicture(*controlPoint);
    for (int i = 0; i < static_cast<int>(keys_.size()); ++i) {
        const bool hover = p && keys_[i].contains(p->x(), p->y());
        if (keys_[i].hover != hover) {
            keys_[i].hover = hover;
            updateKey(i);
        }
    }
}

void CoordButtonImage::mouseMoveEvent(QMouseEvent* event) {
    const QString before = toolTipText();
    setHoverAt(event->position());
    const QString after = toolTipText();
    // Only a tooltip already on screen is updated here; the ToolTip event shows it at first.
    if (QToolTip::isVisible() && before != after) {
        if (after.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPosition().toPoint(), after, this);
    }
    QWidget::mouseMoveEvent(event);
}

void CoordButtonImage::leaveEvent(QEvent* event) {
    setHoverAt(std::nullopt);
    QWidget::leaveEvent(event);
}

bool CoordButtonImage::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Hover is updated from the help position first, so the text matches even if no move event
        // came.
        setHoverAt(QPointF(help->pos()));
        const QString text = toolTipText();
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        // The event is consumed in both cases, so the base class never shows the widget's own
        // tooltip.
        return true;
    }
    return QWidget::event(event);
}

void CoordButtonImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int index = keyAt(event->position());
    // A press outside every key does nothing and is not passed on.
    if (index >= 0)
        press(index, clickFlags(event), event->position().toPoint());
}

void CoordButtonImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int index = keyAt(event->position());
    // The key under the release point is used. The listener hears the release only if that key had
    // been pressed.
    if (index >= 0)
        release(index, clickFlags(event), event->position().toPoint());
}

void CoordButtonImage::press(int index, uint32_t flags, QPoint at) {
    bool keepChecked = false;
    if (listener_) {
        // The listener may do anything, even replace the keys or delete this control.
        QPointer<CoordButtonImage> self(this);
        // The key is copied because the listener may replace keys_. Afterwards, a destroyed
        // control or a shrunk list stops everything.
        const CoordButton key = keys_[index];
        keepChecked = listener_->OnCoordButtonClick(
            key.id, key.name, ICoordButtonClickListener::kPress, flags, at.x(), at.y());
        if (!self || index >= static_cast<int>(keys_.size()))
            return;
    }
    // A true return from the listener skips the selection change. Other selection types leave
    // checked states alone.
    if (!keepChecked) {
        if (selectionType_ == kSingleSelection) {
            for (int i = 0; i < static_cast<int>(keys_.size()); ++i) {
                if (i != index && keys_[i].checked) {
                    keys_[i].checked = false;
                    updateKey(i);
                }
            }
            // In single selection, clicking the checked key keeps it checked.
            if (!keys_[index].checked) {
                keys_[index].checked = true;
                updateKey(index);
            }
        } else if (selectionType_ == kMultipleSelection) {
            keys_[index].checked = !keys_[index].checked;
            updateKey(index);
        }
    }
    // The key is marked pressed whatever the selection type, which lets release notify the
    // listener.
    keys_[index].pressed = true;
}

void CoordButtonImage::release(int index, uint32_t flags, QPoint at) {
    if (keys_[index].pressed && listener_) {
        QPointer<CoordButtonImage> self(this);
        const CoordButton key = keys_[index];
        // The listener's return value is ignored on release.
        listener_->OnCoordButtonClick(key.id, key.name, ICoordButtonClickListener::kRelease, flags,
                                      at.x(), at.y());
        if (!self || index >= static_cast<int>(keys_.size()))
            return;
    }
    keys_[index].pressed = false;
}

void CoordButtonImage::clickKey(int index) {
    if (index < 0 || index >= static_cast<int>(keys_.size()))
        return;
    QPointer<CoordButtonImage> self(this);
    const QPoint centre = keyRect(index).center().toPoint();
    // LeftButton on press and NoButton on release match what a mouse reports for its buttons after
    // each event.
    press(index, Qt::LeftButton, centre);
    // The press's listener may have destroyed the control or shortened the keys.
    if (self && index < static_cast<int>(keys_.size()))
        release(index, Qt::NoButton, centre);
}

} // namespace keylume::ui
