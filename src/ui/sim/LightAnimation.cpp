#include "ui/sim/LightAnimation.h"

#include "ui/main/SideStrip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace keylume::ui {
namespace {

constexpr double kTau = 2 * std::numbers::pi;
// The keyboard is about three times as wide as it is high: round shapes need it.
constexpr double kAspect = 3.0;

double frac(double v) {
    return v - std::floor(v);
}

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// A steady pseudo-random value in [0, 1) for a number, the same on every frame.
double hash(uint32_t n) {
    n ^= n >> 16;
    n *= 0x7FEB352Du;
    n ^= n >> 15;
    n *= 0x846CA68Bu;
    n ^= n >> 16;
    return (n & 0xFFFFFF) / double(0x1000000);
}

double hash(int a, int b) {
    return hash(uint32_t(a) * 0x9E3779B1u + uint32_t(b) * 0x85EBCA77u + 0x27D4EB2Fu);
}

QRgb hsv(double hue, double saturation, double value) {
    return QColor::fromHsvF(float(frac(hue)), float(clamp01(saturation)), float(clamp01(value)))
        .rgb();
}

QRgb scaled(QRgb colour, double factor) {
    factor = clamp01(factor);
    return qRgb(int(qRed(colour) * factor + 0.5), int(qGreen(colour) * factor + 0.5),
                int(qBlue(colour) * factor + 0.5));
}

// Seconds of effect time: speed 0 runs at half the pace of speed 1, speed 2 at nearly twice.
double effectSeconds(double timeMs, int speed) {
    static constexpr double kPace[] = {0.5, 1.0, 1.8};
    return timeMs / 1000.0 * kPace[std::clamp(speed, 0, 2)];
}

struct Key {
    double x;
    double y;
    int index;
};

// Distance from the keyboard's centre, with x stretched to the keyboard's shape.
double radius(const Key& k) {
    return std::hypot((k.x - 0.5) * kAspect, k.y - 0.5) / kAspect;
}

// 0 to 1 around the centre, starting at the right, clockwise on screen.
double angle(const Key& k) {
    return frac(std::atan2(k.y - 0.5, (k.x - 0.5) * kAspect) / kTau);
}

QRgb mainColour(int effect, const Key& k, double t, double sincePress) {
    switch (effect) {
    case 0: // Static
        return qRgb(0x7C, 0x5C, 0xFF);
    case 1: // Sweep: bands leave the start position (sincePress carries the position here)
        return hsv(sincePress - t * 0.25, 1, 1);
    case 2: { // Breathing, a new colour every breath
        const double v = 0.5 - 0.5 * std::cos(kTau * t / 4);
        return hsv(std::floor(t / 4) * 0.17 + 0.72, 0.9, 0.08 + 0.92 * v);
    }
    case 3: // Spectrum
        return hsv(t * 0.08, 1, 1);
    case 4: // Wave
        return hsv(k.x - t * 0.2, 1, 1);
    case 5: { // Ripple
        const double r = radius(k);
        const double front = frac(t / 2.2) * 0.7;
        const double ring = std::exp(-std::pow(r - front, 2) / 0.0015);
        return hsv(t * 0.05 + r * 0.6, 0.85, 0.08 + 0.92 * ring);
    }
    case 6: { // Reactive: a pressed key flares and fades
        const double glow = sincePress < 0 ? 0 : std::exp(-sincePress / 0.6);
        return hsv(0.55 + 0.2 * (1 - glow), 0.5 + 0.5 * (1 - glow), 0.07 + 0.93 * glow);
    }
    case 7: { // Rain
        const int column = int(k.x * 24);
        const double head = frac(t * 0.45 + hash(column, 7)) * 1.5 - 0.25;
        const double behind = head - k.y;
        const double drop = behind >= 0 && behind < 0.4 ? 1 - behind / 0.4 : 0;
        return hsv(0.58, 1 - 0.6 * drop * drop, 0.05 + 0.95 * drop);
    }
    case 8: { // Starlight
        const double phase = frac(t * 0.3 + hash(k.index, 8));
        const double twinkle = phase < 0.25 ? std::sin(std::numbers::pi * phase / 0.25) : 0;
        return hsv(hash(k.index, 80), 0.35 + 0.5 * twinkle, 0.06 + 0.94 * twinkle);
    }
    case 9: { // Snake: along the rows, back and forth
        const int row = std::clamp(int(std::lround(k.y * 5)), 0, 5);
        const double along = row % 2 == 0 ? k.x : 1 - k.x;
        const double place = (row + along) / 6;
        const double behind = frac(t * 0.1 - place);
        const double body = behind < 0.1 ? 1 - behind / 0.1 : 0;
        return hsv(0.33 - 0.17 * body * body, 1, 0.04 + 0.96 * body);
    }
    case 10: { // Flow: violet into cyan
        const double mix = 0.5 + 0.5 * std::sin(kTau * (k.x * 1.2 + k.y * 0.6 - t * 0.3));
        return hsv(0.75 - 0.25 * mix, 0.85, 1);
    }
    case 11: { // Pulse: sharp rise, slow fall
        const double phase = frac(t / 1.2);
        return hsv(std::floor(t / 1.2) * 0.13 + 0.72, 0.9, 0.06 + 0.94 * std::exp(-phase * 4));
    }
    case 12: { // Marquee
        const bool on = frac(k.x * 10 - t * 0.8) < 0.4;
        return on ? qRgb(0xFF, 0xB0, 0x20) : qRgb(0x2A, 0x18, 0x04);
    }
    case 13: { // Aurora
        const double n = std::sin(k.x * 5 + t * 0.7) + 0.6 * std::sin(k.x * 9 - t * 1.1 + k.y * 3) +
                         0.5 * std::sin(k.y * 4 + t * 0.5);
        const double u = (n / 2.1 + 1) / 2;
        return hsv(0.36 + 0.42 * u, 0.8, 0.25 + 0.75 * (1 - std::abs(u - 0.5)));
    }
    case 14: { // Fireworks: three bursts at a time, each at its own place
        double best = 0;
        double hue = 0;
        for (int b = 0; b < 3; ++b) {
            const double clock = t / 1.6 + b / 3.0;
            const int shot = int(std::floor(clock));
            const double age = frac(clock);
            const double cx = 0.1 + 0.8 * hash(shot, b);
            const double cy = 0.15 + 0.7 * hash(shot, b + 10);
            const double r = std::hypot((k.x - cx) * kAspect, k.y - cy) / kAspect;
            const double ring = std::exp(-std::pow(r - age * 0.3, 2) / 0.0008) * (1 - age);
            if (ring > best) {
                best = ring;
                hue = hash(shot, b + 20);
            }
        }
        return hsv(hue, 0.8, 0.03 + 0.97 * best);
    }
    case 15: { // Radar: a sweeping beam with its fading trail
        const double behind = frac(t * 0.4 - angle(k));
        return hsv(0.38, 0.9, 0.05 + 0.95 * std::exp(-behind * 7));
    }
    case 16: { // Meteor: two streaks crossing from the left
        double best = 0;
        for (int m = 0; m < 2; ++m) {
            const double clock = t * 0.4 + m * 0.5;
            const int pass = int(std::floor(clock));
            const double head = frac(clock) * 1.6 - 0.3;
            const double lane = 0.1 + 0.8 * hash(pass, m + 30);
            const double behind = head - k.x;
            const double off = std::abs(k.y - (lane + (k.x - head) * 0.5));
            if (behind >= 0 && behind < 0.35 && off < 0.14)
                best = std::max(best, std::pow(1 - behind / 0.35, 2) * (1 - off / 0.14));
        }
        return hsv(0.07, 1 - 0.7 * best, 0.04 + 0.96 * best);
    }
    case 17: { // Heartbeat: two beats, strongest at the centre
        const double phase = frac(t / 1.1);
        const double beat = std::exp(-std::pow(phase - 0.05, 2) / 0.003) +
                            0.75 * std::exp(-std::pow(phase - 0.27, 2) / 0.003);
        const double centre = 1 - 0.5 * std::min(1.0, radius(k) * 2.5);
        return hsv(0.98, 0.95, 0.06 + 0.94 * clamp01(beat) * centre);
    }
    case 18: // Vortex
        return hsv(angle(k) + radius(k) * 1.5 - t * 0.3, 1, 1);
    case 19: { // Tide: the water rises and falls with small waves
        const double level =
            0.5 + 0.35 * std::sin(kTau * t / 5) + 0.08 * std::sin(k.x * 8 + t * 1.5);
        const double depth = k.y - (1 - level);
        if (depth < 0)
            return hsv(0.58, 0.6, 0.05);
        return hsv(0.52 + 0.1 * std::min(1.0, depth * 3), 0.9 - 0.5 * std::exp(-depth * 20),
                   0.45 + 0.55 * std::min(1.0, depth * 3 + std::exp(-depth * 20)));
    }
    default:
        return 0;
    }
}

} // namespace

void LightAnimation::setKeys(std::vector<QPointF> centres) {
    centres_ = std::move(centres);
}

bool LightAnimation::animates(const MainLight& light) {
    return light.effect >= 1 && light.effect < kEffectCount && light.brightness > 0;
}

bool LightAnimation::animates(const SideLight& light) {
    return light.effect >= 0 && light.effect <= 2;
}

double LightAnimation::brightnessFactor(int brightness) {
    return clamp01(brightness / 5.0);
}

void LightAnimation::colours(const MainLight& light, double timeMs,
                             const std::vector<double>& pressedAt, std::vector<QRgb>& out) const {
    out.assign(centres_.size(), 0);
    const double factor = brightnessFactor(light.brightness);
    if (light.effect < 0 || light.effect >= kEffectCount || factor <= 0)
        return;
    const double t = effectSeconds(timeMs, light.speed);
    for (size_t i = 0; i < centres_.size(); ++i) {
        const Key k{centres_[i].x(), centres_[i].y(), int(i)};
        double extra = -1;
        if (light.effect == 1) {
            // Sweep: how far the key is from where the sweep starts.
            extra = light.position == 0   ? k.x
                    : light.position == 2 ? 1 - k.x
                                          : std::abs(k.x - 0.5) * 2;
        } else if (light.effect == 6 && i < pressedAt.size() && pressedAt[i] >= 0) {
            // Reactive fades in real time, faster at higher speed.
            extra = std::max(0.0, effectSeconds(timeMs - pressedAt[i], light.speed));
        }
        out[i] = scaled(mainColour(light.effect, k, t, extra), factor);
    }
}

QRgb LightAnimation::sideColour(const SideLight& light, double along, double timeMs) {
    if (light.effect >= 3 && light.effect <= 11)
        return scaled(sideSteadyColour(light.effect), light.level / 7.0);
    if (!animates(light))
        return 0;
    // Animated side effects take the level as their speed.
    const double t = timeMs / 1000.0 * (0.3 + 0.25 * std::clamp(light.level, 0, 7));
    switch (light.effect) {
    case 0: // Breathing
        return hsv(std::floor(t / 4) * 0.17 + 0.72, 0.9,
                   0.1 + 0.9 * (0.5 - 0.5 * std::cos(kTau * t / 4)));
    case 1: // Spectrum
        return hsv(t * 0.08, 1, 1);
    default: // Flow
        return hsv(along - t * 0.2, 1, 1);
    }
}

} // namespace keylume::ui
