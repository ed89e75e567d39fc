#pragma once
// The keyboard picture of the simulated keyboard panel: the main window's picture, lit key by key
// as the keyboard's light would be, with the keys held down marked. Its keys are pressed with the
// left mouse button (down on press, up on release wherever the mouse then is) and, while it has
// the focus, from the computer's keyboard (every key, Tab included, goes to the keyboard). A key
// held on the computer's keyboard is one press until it is let go: its auto-repeat, which X11
// may send as plain release and press pairs, goes no further (a release counts once no press of
// the same key follows it within kRepeatGap).
//
// Lighting is drawn over the picture from a light frame made once per animation step: every
// key's colour filled under a light mask (made once per size from the picture: the legends
// shine, the caps glow a little, light spills between the keys) and added to the picture.

#include "ui/controls/CoordButtonImage.h"
#include "ui/sim/LightAnimation.h"

#include <QImage>
#include <QTimer>

#include <cstdint>
#include <set>
#include <vector>

namespace keylume::ui {

class SimKeyboardPicture : public CoordButtonImage {
    Q_OBJECT
public:
    explicit SimKeyboardPicture(QWidget* parent = nullptr);

    // The light to show and its time (ms from any fixed start); the frame is made again only
    // when either changes.
    void showLight(const MainLight& light, double timeMs);
    const MainLight& light() const { return light_; }
    double lightTime() const { return time_; }
    // Marks a key held (or not) by its code; a key the picture lacks is ignored.
    void setKeyHeld(uint32_t code, bool held);
    bool isKeyHeld(uint32_t code) const { return held_.count(code) != 0; }
    // Remembers a press for the effects that react to keys.
    void notePress(uint32_t code, double timeMs);

    // Releases every key this picture holds down (focus lost, window hidden).
    void releaseAll();

    // Longer than the gap between an auto-repeat's release and its press (the same moment),
    // shorter than a person lets go of a key and presses it again.
    static constexpr int kRepeatGapMs = 30;

signals:
    // A key of the keyboard went down or came up: its HID code.
    void keyChanged(quint32 code, bool down);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static uint32_t codeOf(const CoordButton& key);
    void prepareKeys();
    void makeMask();
    void makeFrame();
    void keyFromKeyboard(QKeyEvent* event, bool down);
    void releaseLetGoKeys();

    LightAnimation animation_;
    MainLight light_;
    double time_ = 0;
    std::vector<double> pressedAt_; // per key, ms; negative: never
    std::vector<QRgb> colours_;
    QImage mask_;  // per size: how much light each pixel lets through
    QImage frame_; // per step: the light added to the picture
    bool frameDirty_ = true;
    size_t keysPrepared_ = 0;

    std::set<uint32_t> held_;         // shown held
    int mouseKey_ = -1;               // held by the mouse
    std::set<uint32_t> keyboardHeld_; // held from the computer's keyboard
    std::vector<uint32_t> letGo_;     // released there, in order, unless a press follows
    QTimer* letGoTimer_ = nullptr;
};

} // namespace keylume::ui
