#!/usr/bin/env python3
"""Draws Keylume's UI images (uires/image/*.svg) as SVG strips: one slice per state or frame.

Run from the repository root after changing a drawing:  python3 tools/uires-art/make_images.py
The output is committed; the build only copies it. Colours are the window palette's."""
import math
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "uires", "image")

WINDOW, SURFACE, RAISED, BORDER = "#14161B", "#1D2027", "#272B34", "#323744"
TEXT, TEXT2 = "#E7E9EE", "#9AA3B2"
ACCENT, ACCENT_HOVER, ACCENT_PRESSED = "#7C5CFF", "#927BFF", "#6447E6"
RED, GREEN = "#FF5C6C", "#3DDC97"


def strip(name, w, h, frames):
    """frames: list of SVG fragments, each drawn in a w x h box."""
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{w * len(frames)}" height="{h}" '
             f'viewBox="0 0 {w * len(frames)} {h}">']
    for i, f in enumerate(frames):
        parts.append(f'<g transform="translate({i * w},0)">{f}</g>')
    parts.append("</svg>\n")
    with open(os.path.join(OUT, name), "w") as out:
        out.write("\n".join(parts))


def check_icon(checked, state):
    # state: 0 normal, 1 hover, 2 pressed, 3 disabled
    if checked:
        fill = [ACCENT, ACCENT_HOVER, ACCENT_PRESSED, BORDER][state]
        mark = TEXT2 if state == 3 else "#FFFFFF"
        return (f'<rect x="1.5" y="1.5" width="15" height="15" rx="4" fill="{fill}"/>'
                f'<path d="M5 9.2 L7.8 12 L13 6.2" fill="none" stroke="{mark}" stroke-width="2" '
                f'stroke-linecap="round" stroke-linejoin="round"/>')
    stroke = [TEXT2, ACCENT_HOVER, ACCENT_PRESSED, BORDER][state]
    fill = [SURFACE, RAISED, RAISED, WINDOW][state]
    return (f'<rect x="2" y="2" width="14" height="14" rx="3.5" fill="{fill}" stroke="{stroke}" '
            f'stroke-width="1.5"/>')


def radio_icon(checked, state):
    ring = [TEXT2, ACCENT_HOVER, ACCENT_PRESSED, BORDER][state]
    if checked:
        ring = [ACCENT, ACCENT_HOVER, ACCENT_PRESSED, BORDER][state]
        dot = TEXT2 if state == 3 else "#FFFFFF"
        return (f'<circle cx="9" cy="9" r="7.5" fill="{ring}"/>'
                f'<circle cx="9" cy="9" r="3.2" fill="{dot}"/>')
    fill = [SURFACE, RAISED, RAISED, WINDOW][state]
    return f'<circle cx="9" cy="9" r="7" fill="{fill}" stroke="{ring}" stroke-width="1.5"/>'


def eight(fn):
    return [fn(False, s) for s in range(4)] + [fn(True, s) for s in range(4)]


def panel(fill, stroke, w, h, r=8, extra=""):
    return (f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="{r}" fill="{fill}" '
            f'stroke="{stroke}"/>{extra}')


def record_dot(checked, state):
    # The record toggle's icon: a red dot to start, a rounded square to stop.
    colour = [RED, "#FF7A87", "#E04454", BORDER][state]
    if checked:
        return f'<rect x="3" y="3" width="10" height="10" rx="2.5" fill="{colour}"/>'
    return f'<circle cx="8" cy="8" r="5.5" fill="{colour}"/>'


# Tab icons, 24 x 24, drawn with a stroke colour.
def icon_macro(c):
    return (f'<g fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round">'
            f'<path d="M4 6h10M4 12h10M4 18h6"/></g>'
            f'<path d="M15 14.5v6l5-3z" fill="{c}"/>')


def icon_single(c):
    return (f'<rect x="4" y="4" width="16" height="16" rx="3.5" fill="none" stroke="{c}" '
            f'stroke-width="1.8"/><path d="M9.5 15.5l2.5-7 2.5 7M10.4 13h3.2" fill="none" '
            f'stroke="{c}" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>')


def icon_media(c):
    return (f'<path d="M4 9.5h3.5L12 5.5v13L7.5 14.5H4z" fill="{c}"/>'
            f'<path d="M15 9a4 4 0 0 1 0 6M17.5 6.5a7.5 7.5 0 0 1 0 11" fill="none" stroke="{c}" '
            f'stroke-width="1.8" stroke-linecap="round"/>')


def icon_combo(c):
    return (f'<g fill="none" stroke="{c}" stroke-width="1.7">'
            f'<rect x="2.5" y="7" width="8" height="10" rx="2"/>'
            f'<rect x="13.5" y="7" width="8" height="10" rx="2"/></g>'
            f'<path d="M12 10v4M10 12h4" stroke="{c}" stroke-width="1.6" stroke-linecap="round"/>')


TAB_ICONS = [icon_macro, icon_single, icon_media, icon_combo]


def mix(a, b, t):
    a = [int(a[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(b[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x + (y - x) * t):02X}" for x, y in zip(a, b))


def scaled(fragment, s, cx=12, cy=12):
    return (f'<g transform="translate({cx},{cy}) scale({s:.3f}) translate({-cx},{-cy})">'
            f'{fragment}</g>')


def tab_in(icon):
    # Four frames: the icon lifts and turns to the accent colour, ending a little larger.
    frames = []
    for i, t in enumerate([0.25, 0.55, 0.85, 1.0]):
        glow = f'<circle cx="12" cy="12" r="{6 + 5 * t:.1f}" fill="{ACCENT}" opacity="{0.18 * t:.2f}"/>'
        frames.append(glow + scaled(icon(mix(TEXT2, ACCENT_HOVER, t)), 1 + 0.12 * math.sin(t * 2.2)))
    return frames


def tab_out(icon):
    # Three frames back towards the resting icon; the resting icon itself follows from the
    # icon skin.
    return [scaled(icon(mix(TEXT2, ACCENT_HOVER, t)), 1 + 0.08 * t) for t in (0.8, 0.5, 0.2)]


def logo(size=64, glow=0.0, tint=ACCENT):
    # A keycap seen from above with a light bar: the program's mark.
    s = size / 64
    return (f'<g transform="scale({s})">'
            f'<rect x="4" y="4" width="56" height="56" rx="14" fill="{WINDOW}"/>'
            f'<rect x="4" y="4" width="56" height="56" rx="14" fill="{tint}" opacity="{0.15 + 0.25 * glow:.2f}"/>'
            f'<rect x="13" y="11" width="38" height="34" rx="8" fill="{RAISED}" stroke="{tint}" stroke-width="3"/>'
            f'<rect x="13" y="49" width="38" height="5" rx="2.5" fill="{tint}"/>'
            f'<path d="M25 20v16M25 28l9-8M28 26l7 10" fill="none" stroke="{TEXT}" stroke-width="3.2" '
            f'stroke-linecap="round" stroke-linejoin="round"/></g>')


def caption_button(glyph, state, hover_fill=RAISED, w=40, h=32):
    fills = ["none", hover_fill, mix(hover_fill, "#000000", 0.2), "none"]
    colour = [TEXT2, TEXT, TEXT, BORDER][state]
    bg = "" if fills[state] == "none" else f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="6" fill="{fills[state]}"/>'
    return bg + glyph(colour)


def g_close(c):
    return f'<path d="M15 11l10 10M25 11L15 21" stroke="{c}" stroke-width="1.6" stroke-linecap="round"/>'


def g_min(c):
    return f'<path d="M15 16.5h10" stroke="{c}" stroke-width="1.6" stroke-linecap="round"/>'


def g_max(c):
    return f'<rect x="15" y="11" width="10" height="10" rx="1.5" fill="none" stroke="{c}" stroke-width="1.5"/>'


def g_restore(c):
    return (f'<rect x="14.5" y="13.5" width="8" height="8" rx="1.5" fill="none" stroke="{c}" stroke-width="1.5"/>'
            f'<path d="M17.5 13.5v-1.5a1.5 1.5 0 0 1 1.5-1.5h5a1.5 1.5 0 0 1 1.5 1.5v5a1.5 1.5 0 0 1-1.5 1.5h-1.5" '
            f'fill="none" stroke="{c}" stroke-width="1.5"/>')


def g_more(c):
    return "".join(f'<circle cx="{x}" cy="16" r="1.7" fill="{c}"/>' for x in (14, 20, 26))


def main():
    os.makedirs(OUT, exist_ok=True)
    strip("check_icon.svg", 18, 18, eight(check_icon))
    strip("radio_icon.svg", 18, 18, eight(radio_icon))
    strip("record_dot.svg", 16, 16, eight(record_dot))
    # Toggle and push buttons: normal, hover, pressed, checked (the last state is the checked look).
    w, h = 160, 40
    strip("toggle_bg.svg", w, h, [
        panel(RAISED, BORDER, w, h), panel(mix(RAISED, "#FFFFFF", 0.06), ACCENT_HOVER, w, h),
        panel(mix(RAISED, "#000000", 0.2), ACCENT_PRESSED, w, h),
        panel(mix(SURFACE, RED, 0.22), RED, w, h)])
    strip("segment_bg.svg", 96, 32, [
        panel(SURFACE, BORDER, 96, 32, 6), panel(RAISED, BORDER, 96, 32, 6),
        panel(mix(RAISED, "#000000", 0.2), ACCENT_PRESSED, 96, 32, 6),
        panel(ACCENT, ACCENT, 96, 32, 6)])
    strip("button_bg.svg", 96, 32, [
        panel(RAISED, BORDER, 96, 32, 6), panel(mix(RAISED, "#FFFFFF", 0.08), ACCENT_HOVER, 96, 32, 6),
        panel(mix(RAISED, "#000000", 0.2), ACCENT_PRESSED, 96, 32, 6), panel(SURFACE, BORDER, 96, 32, 6)])
    strip("button_primary_bg.svg", 96, 32, [
        panel(ACCENT, ACCENT, 96, 32, 6), panel(ACCENT_HOVER, ACCENT_HOVER, 96, 32, 6),
        panel(ACCENT_PRESSED, ACCENT_PRESSED, 96, 32, 6), panel(BORDER, BORDER, 96, 32, 6)])
    # Tabs: header bar, item (normal, hover, selected), icons and their animations.
    strip("tab_head_bg.svg", 64, 48, [
        f'<rect width="64" height="48" fill="{SURFACE}"/><rect y="47" width="64" height="1" fill="{BORDER}"/>'])
    strip("tab_item.svg", 64, 48, [
        "", f'<rect x="2" y="4" width="60" height="40" rx="8" fill="{RAISED}"/>',
        f'<rect x="2" y="4" width="60" height="40" rx="8" fill="{RAISED}"/>'
        f'<rect x="14" y="44" width="36" height="3" rx="1.5" fill="{ACCENT}"/>'])
    strip("tab_icons.svg", 24, 24, [icon(TEXT2) for icon in TAB_ICONS])
    for name, icon in zip(["macro", "single", "media", "combo"], TAB_ICONS):
        strip(f"tab_{name}_in.svg", 24, 24, tab_in(icon))
        strip(f"tab_{name}_out.svg", 24, 24, tab_out(icon))
    # The logo, its hover animation (six frames in, four out) and the window icon.
    strip("logo.svg", 64, 64, [logo()])
    strip("logo_in.svg", 64, 64, [logo(glow=t, tint=mix(ACCENT, ACCENT_HOVER, t))
                                  for t in (0.2, 0.4, 0.6, 0.8, 0.95, 1.0)])
    strip("logo_out.svg", 64, 64, [logo(glow=t, tint=mix(ACCENT, ACCENT_HOVER, t))
                                   for t in (0.75, 0.5, 0.25, 0.0)])
    # Caption buttons: normal, hover, pressed, disabled.
    for name, glyph, hover in [("close", g_close, RED), ("min", g_min, RAISED), ("max", g_max, RAISED),
                               ("restore", g_restore, RAISED), ("more", g_more, RAISED)]:
        strip(f"btn_{name}.svg", 40, 32, [caption_button(glyph, s, hover) for s in range(4)])


if __name__ == "__main__":
    main()
