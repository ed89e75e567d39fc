#pragma once
// The simulated keyboard's side light strip, lit as the side light command asks.

#include "ui/sim/LightAnimation.h"

#include <QWidget>

namespace keylume::ui {

class SideLightBar : public QWidget {
    Q_OBJECT
public:
    explicit SideLightBar(QWidget* parent = nullptr);

    void showLight(const SideLight& light, double timeMs);
    const SideLight& light() const { return light_; }

    QSize sizeHint() const override { return {400, 10}; }
    QSize minimumSizeHint() const override { return {40, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SideLight light_;
    double time_ = 0;
};

} // namespace keylume::ui
