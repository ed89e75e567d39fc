/*
 * Builds a Skin from SVG or raster bytes, working out the logical size of one state slice, and
 * draws the slices on demand. pixmap renders a state at device pixels through renderState and
 * caches the result under a key made of the state and the pixel size. draw either stretches that
 * pixmap over the target or, when the margins fit, renders the state at its own size and cuts it
 * into nine patches. image renders the whole strip at once. The cache is mutable, so that the
 * const drawing methods can fill it.
 */
#include "ui/toolkit/Skin.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace keylume::ui {
namespace {
// When this many pixmaps are cached, the whole cache is cleared rather than one entry being
// dropped.
constexpr int kMaxCachedPixmaps = 64;
} // namespace

Skin::~Skin() = default;

std::shared_ptr<Skin> Skin::fromData(const QByteArray& data, bool svg, int states, bool vertical,
                                     qreal scale) {
    // A zero or negative scale is refused because the raster size is divided by it.
    if (states < 1 || scale <= 0)
        return nullptr;
    std::shared_ptr<Skin> skin(new Skin);
    skin->states_ = states;
    skin->vertical_ = vertical;
    QSizeF whole;
    if (svg) {
        auto renderer = std::make_unique<QSvgRenderer>(data);
        if (!renderer->isValid())
            return nullptr;
        whole = renderer->defaultSize();
        skin->svg_ = std::move(renderer);
    } else {
        QBuffer buffer;
        buffer.setData(data);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull())
            return nullptr;
        skin->raster_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        skin->rasterScale_ = scale;
        // For example, a 192x64 raster at scale 2 is 96x32 logical pixels; with 3 horizontal
        // states, each state is 32x32.
        whole = QSizeF(image.size()) / scale;
    }
    // Sizes are rounded: 100 pixels with 3 states gives 33. A slice that rounds to 0 is refused
    // just below.
    skin->stateSize_ = vertical ? QSize(qRound(whole.width()), qRound(whole.height() / states))
                                : QSize(qRound(whole.width() / states), qRound(whole.height()));
    if (skin->stateSize_.isEmpty())
        return nullptr;
    return skin;
}

QImage Skin::renderState(int state, QSize pixels) const {
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (svg_) {
        // Draw the whole strip so that the wanted slice lands on the image.
        QRectF strip =
            vertical_
                ? QRectF(0, -state * pixels.height(), pixels.width(), pixels.height() * states_)
                : QRectF(-state * pixels.width(), 0, pixels.width() * states_, pixels.height());
        // Horizontal state 2 at 40x40 pixels gives a strip rectangle starting at x = -80 and 120
        // wide, so the third slice covers 0..40.
        svg_->render(&p, strip);
    } else {
        // The slice is measured in the raster's own pixels, so the scale given to fromData plays
        // no part here; a 192-pixel strip of 3 states gives a 64-pixel slice, stretched to
        // `pixels`.
        const QSize slice = vertical_ ? QSize(raster_.width(), raster_.height() / states_)
                                      : QSize(raster_.width() / states_, raster_.height());
        const QPoint origin =
            vertical_ ? QPoint(0, state * slice.height()) : QPoint(state * slice.width(), 0);
        p.drawImage(QRect(QPoint(), pixels), raster_, QRect(origin, slice));
    }
    return out;
}

QPixmap Skin::pixmap(int state, QSize logicalSize, qreal dpr) const {
    // The state is clamped before anything else: with 3 states, -1 becomes 0 and 7 becomes 2.
    state = std::clamp(state, 0, states_ - 1);
    if (logicalSize.isEmpty() || dpr <= 0)
        return {};
    // Rounding up means a fractional ratio never loses a pixel: 25 logical pixels at 1.5 become
    // 38.
    const QSize pixels(qCeil(logicalSize.width() * dpr), qCeil(logicalSize.height() * dpr));
    const QString key = QString("%1/%2x%3").arg(state).arg(pixels.width()).arg(pixels.height());
    auto it = cache_.constFind(key);
    if (it != cache_.constEnd())
        return *it;
    QPixmap pm = QPixmap::fromImage(renderState(state, pixels));
    // With the ratio set, painters size the pixmap by logicalSize instead of by its device pixels.
    pm.setDevicePixelRatio(dpr);
    if (cache_.size() >= kMaxCachedPixmaps)
        cache_.clear();
    cache_.insert(key, pm);
    return pm;
}

void Skin::draw(QPainter& painter, const QRect& target, int state) const {
    if (target.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QMargins m = margins_;
    // With no margins, or margins wider or taller than the target, the state is simply stretched
    // over the whole target.
    if (m.isNull() || target.width() < m.left() + m.right() ||
        target.height() < m.top() + m.bottom()) {
        painter.drawPixmap(target, pixmap(state, target.size(), dpr));
        return;
    }
    // Nine patches cut from the state drawn at its own size.
    const QPixmap pm = pixmap(state, stateSize_, dpr);
    // Device pixels per logical pixel of the rendered state, taken from the rounded-up pixmap, so
    // that the patch edges line up with its real size.
    const qreal sx = pm.width() / qreal(stateSize_.width());
    const qreal sy = pm.height() / qreal(stateSize_.height());
    const int xs[] = {0, m.left(), stateSize_.width() - m.right(), stateSize_.width()};
    const int ys[] = {0, m.top(), stateSize_.height() - m.bottom(), stateSize_.height()};
    // QRect::right() is left + width - 1, hence the + 1. A target at x 10, 100 wide, with margins
    // of 8 gives 10, 18, 102, 110.
    const int xt[] = {target.left(), target.left() + m.left(), target.right() + 1 - m.right(),
                      target.right() + 1};
    const int yt[] = {target.top(), target.top() + m.top(), target.bottom() + 1 - m.bottom(),
                      target.bottom() + 1};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const QRectF src(xs[c] * sx, ys[r] * sy, (xs[c + 1] - xs[c]) * sx,
                             (ys[r + 1] - ys[r]) * sy);
            const QRectF dst(xt[c], yt[r], xt[c + 1] - xt[c], yt[r + 1] - yt[r]);
            // A zero margin gives an empty patch, which is skipped.
            if (!src.isEmpty() && !dst.isEmpty())
                painter.drawPixmap(dst, pm, src);
        }
}

QImage Skin::image(qreal dpr) const {
    const QSize whole = vertical_ ? QSize(stateSize_.width(), stateSize_.height() * states_)
                                  : QSize(stateSize_.width() * states_, stateSize_.height());
    const QSize pixels(qCeil(whole.width() * dpr), qCeil(whole.height() * dpr));
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole strip is rendered so that it fills the pixel size, with every slice in place.
    if (svg_)
        svg_->render(&p, QRectF(QPointF(), QSizeF(pixels)));
    else
        p.drawImage(QRect(QPoint(), pixels), raster_);
    p.end();
    out.setDevicePixelRatio(dpr);
    return out;
}

} // namespace keylume::ui
