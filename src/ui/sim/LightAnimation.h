#pragma once
// The keyboard's lights as the simulated keyboard would show them: our own animation for each of
// the 20 main effects and the 12 side effects, as pure functions of the command's fields, the
// key positions and the time.
//
// Main light: brightness 0 (dark) to 5 (full), speed 0 (slow) to 2 (fast), and for effect 1
// (Sweep) the start position (0 left, 1 centre, 2 right). Effect 20 and any other index light
// nothing. Side light: effects 0-2 animate with the level as their speed, 3-11 are steady
// colours with the level as their brightness (0 dark to 7 full).

#include <QColor>
#include <QPointF>

#include <cstdint>
#include <vector>

namespace keylume::ui {

struct MainLight {
    int effect = 20; // 20: nothing lit
    int brightness = 0;
    int speed = 0;
    int position = 0;
    bool operator==(const MainLight&) const = default;
};

struct SideLight {
    int effect = 12; // 12: nothing lit
    int level = 0;
    bool operator==(const SideLight&) const = default;
};

class LightAnimation {
public:
    static constexpr int kEffectCount = 20;

    // Key centres scaled into the unit square of the keyboard (x left to right, y top to
    // bottom); the order is the caller's and is kept in colours().
    void setKeys(std::vector<QPointF> centres);
    size_t keyCount() const { return centres_.size(); }

    // Whether the light changes with time: false for a dark keyboard, a steady effect, or no
    // effect (then one frame is enough).
    static bool animates(const MainLight& light);
    static bool animates(const SideLight& light);

    // Every key's colour at the time (ms since any fixed start), black for an unlit key.
    // `pressedAt` gives, per key, when it was last pressed (ms, negative: never), for the
    // effects that react to keys; it may be empty.
    void colours(const MainLight& light, double timeMs, const std::vector<double>& pressedAt,
                 std::vector<QRgb>& out) const;

    // The side strip's colour at a point along it (0 left to 1 right); black when unlit.
    static QRgb sideColour(const SideLight& light, double along, double timeMs);

    // 0 to 1: how bright a main light's brightness step shows.
    static double brightnessFactor(int brightness);

private:
    std::vector<QPointF> centres_;
};

} // namespace keylume::ui
