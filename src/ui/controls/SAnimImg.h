#pragma once
// "anmimg": an image that plays its "ani_in" frames on hover (holding the last one while the
// mouse stays) and "ani_out" once the mouse has gone, or, with "autorun" seconds >= 0, plays
// "ani_in" again and again with that pause between plays. Frame 0 of "ani_in" is the still
// picture. Frames last "interval" ms on the 10 ms animation clock.
//
// While the image is hidden it asks for no ticks (an automatic play waits until it is shown
// again), and a hovered image holding its last frame asks for none either.

#include "ui/toolkit/AnimationClock.h"
#include "ui/toolkit/Attributes.h"
#include "ui/toolkit/Skin.h"

#include <QWidget>

#include <memory>

namespace keylume::ui {

struct ControlContext;

class SAnimImg : public QWidget, private AnimationClient {
    Q_OBJECT
public:
    static constexpr const char* kTag = "anmimg";
    enum State { Idle = 0, In = 1, Out = 2 };

    SAnimImg(const ControlContext& context, QWidget* parent = nullptr);
    ~SAnimImg() override;

    void setInSkin(std::shared_ptr<const Skin> skin);
    void setOutSkin(std::shared_ptr<const Skin> skin);
    void setInterval(int ms) { interval_ = ms; }
    // -1: play on hover only; otherwise seconds between automatic plays (0: back to back).
    void setAutorun(int seconds);

    State animationState() const { return state_; }
    int frame() const { return frame_; }
    int hoverCount() const { return hoverCount_; }
    bool autorunPending() const { return autorunPending_; }
    // The skin and state painted now (nullptr: nothing).
    std::pair<const Skin*, int> shown() const;

    bool animationTick() override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void advance();
    bool wantsTicks() const;

    AnimationClock& clock_;
    std::shared_ptr<const Skin> inSkin_;
    std::shared_ptr<const Skin> outSkin_;
    int interval_ = 50;
    int autorun_ = -1;
    State state_ = Idle;
    int frame_ = 0;
    int frameTime_ = 0;
    int hoverCount_ = 0;
    bool autorunPending_ = false;
    int autorunWait_ = 0;
    int autorunDelay_ = 0;
};

// "ani_in", "ani_out" (skin names), "interval", "autorun" (numbers).
void applyAnimImgAttributes(SAnimImg& image, const ControlAttributes& attributes,
                            const ControlContext& context);

} // namespace keylume::ui
