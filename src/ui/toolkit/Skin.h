#pragma once
// A skin: one image cut into equal slices, one per state (state i = the i-th slice, left to right,
// or top to bottom for a vertical strip). Animation skins use the same form, one frame per state.
//
// SVG strips are drawn at the target's device pixel ratio, so they stay crisp on any screen;
// raster strips may be drawn at twice their logical size (scale 2). Each drawn state is cached as
// one pixmap per target size and pixel ratio.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMargins>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

class QPainter;
class QSvgRenderer;

namespace keylume::ui {

class Skin {
public:
    // Decodes the strip from the bytes of an SVG or raster file; nullptr when they cannot be
    // decoded or states < 1. The bytes, not a file name: the caller has read the file safely.
    static std::shared_ptr<Skin> fromData(const QByteArray& data, bool svg, int states,
                                          bool vertical = false, qreal scale = 1.0);
    // Edges (logical pixels) kept at their size when the skin is stretched, as nine patches.
    void setMargins(QMargins margins) { margins_ = margins; }
    QMargins margins() const { return margins_; }
    ~Skin();

    int states() const { return states_; }
    // The logical size of one state.
    QSize size() const { return stateSize_; }

    // Draws `state` (clamped to the skin's states) stretched over `target`; with margins, the
    // corners keep their size and only the edges and middle stretch.
    void draw(QPainter& painter, const QRect& target, int state) const;
    // One state at the given logical size and pixel ratio.
    QPixmap pixmap(int state, QSize logicalSize, qreal dpr) const;
    // The whole strip as an image at its logical size times `dpr`.
    QImage image(qreal dpr = 1.0) const;

private:
    Skin() = default;
    QImage renderState(int state, QSize pixels) const;

    int states_ = 1;
    bool vertical_ = false;
    QSize stateSize_;
    std::unique_ptr<QSvgRenderer> svg_;
    QImage raster_;
    qreal rasterScale_ = 1.0;
    QMargins margins_;
    mutable QHash<QString, QPixmap> cache_;
};

} // namespace keylume::ui
