#pragma once
// Maps the keyboard pictures' pixels (where the positions file's rectangles live) to a control's
// coordinates: one scale for both axes, so the picture keeps its shape, centred in the control.
// A control without pictures maps one to one.

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace keylume::ui {

class PictureMapping {
public:
    PictureMapping() = default;
    PictureMapping(QSize pictureSize, QSizeF controlSize) {
        if (pictureSize.isEmpty() || controlSize.isEmpty())
            return;
        scale_ = std::min(controlSize.width() / pictureSize.width(),
                          controlSize.height() / pictureSize.height());
        // Whole pixels, so the picture's pixels stay on the screen's.
        origin_ = QPointF(std::floor((controlSize.width() - pictureSize.width() * scale_) / 2),
                          std::floor((controlSize.height() - pictureSize.height() * scale_) / 2));
    }

    double scale() const { return scale_; }
    QPointF origin() const { return origin_; }

    QRectF toControl(const QRectF& pictureRect) const {
        return QRectF(origin_ + pictureRect.topLeft() * scale_, pictureRect.size() * scale_);
    }
    QPointF toPicture(const QPointF& controlPoint) const {
        return (controlPoint - origin_) / scale_;
    }

private:
    double scale_ = 1.0;
    QPointF origin_;
};

} // namespace keylume::ui
