#!/usr/bin/env python3
"""Writes the game's SVG art into content/art/svg (run by hand after a change; the SVGs
are committed and the build only rasterises them).

One look for everything: flat shapes with a dark navy outline, a light top highlight and
a soft darker underside; planes and bullets share the colours of their item.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "svg")
INK = "#18203a"

PLANES = {  # item id: (body, wing, accent, wing sweep, wing span)
    1: ("#3fa7ff", "#2d7fd6", "#ffffff", 0.55, 1.00),
    11: ("#ffcf3f", "#e0a51f", "#18203a", 0.75, 0.86),
    12: ("#6a6f92", "#464a68", "#ff4f6a", 0.90, 0.96),
    13: ("#3fdc8a", "#22a865", "#ffffff", 0.65, 0.80),
    14: ("#b5b9c9", "#878ca3", "#ffcf3f", 0.35, 1.10),
    15: ("#ff6a3f", "#d1421f", "#ffe27a", 0.80, 1.05),
}
BULLETS = {  # item id: (core, glow, shape)
    2: ("#e8fbff", "#3fd6ff", "capsule"),
    21: ("#ffffff", "#9fb6ff", "needle"),
    22: ("#fff1c2", "#ff7a2f", "flame"),
    23: ("#f2fdff", "#7fe3ff", "diamond"),
    24: ("#f4e8ff", "#b15cff", "bolt"),
    25: ("#fffbe0", "#ffd23f", "star"),
}


def svg(w, h, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            f"<defs>{defs}</defs>\n{body}\n</svg>\n")


def save(rel, text):
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def plane_shape(body, wing, accent, sweep, span, s=1.0, ox=0, oy=0):
    """A fighter pointing up in a 128 x 128 box (scaled by s, moved by ox, oy)."""
    def p(x, y):
        return f"{ox + x * s:.1f},{oy + y * s:.1f}"
    half = 58 * span
    tip_y = 62 + 26 * sweep
    wings = (f'<polygon points="{p(64, 40)} {p(64 + half, tip_y)} {p(64 + half, tip_y + 14)} {p(64, 78)} '
             f'{p(64 - half, tip_y + 14)} {p(64 - half, tip_y)}" fill="{wing}" stroke="{INK}" stroke-width="{4 * s:.1f}" '
             f'stroke-linejoin="round"/>')
    tail = (f'<polygon points="{p(64, 92)} {p(86, 114)} {p(86, 122)} {p(64, 114)} {p(42, 122)} {p(42, 114)}" '
            f'fill="{wing}" stroke="{INK}" stroke-width="{4 * s:.1f}" stroke-linejoin="round"/>')
    hull = (f'<path d="M {p(64, 6)} C {p(76, 22)} {p(78, 48)} {p(76, 92)} L {p(72, 118)} L {p(56, 118)} '
            f'L {p(52, 92)} C {p(50, 48)} {p(52, 22)} {p(64, 6)} Z" fill="{body}" stroke="{INK}" '
            f'stroke-width="{4 * s:.1f}" stroke-linejoin="round"/>')
    shine = (f'<path d="M {p(60, 20)} C {p(56, 40)} {p(56, 70)} {p(57, 96)}" fill="none" stroke="#ffffff" '
             f'stroke-opacity="0.55" stroke-width="{4 * s:.1f}" stroke-linecap="round"/>')
    cockpit = (f'<ellipse cx="{ox + 64 * s:.1f}" cy="{oy + 42 * s:.1f}" rx="{7 * s:.1f}" ry="{12 * s:.1f}" '
               f'fill="{INK}"/><ellipse cx="{ox + 62 * s:.1f}" cy="{oy + 38 * s:.1f}" rx="{2.5 * s:.1f}" '
               f'ry="{5 * s:.1f}" fill="#9fe8ff"/>')
    stripe = (f'<rect x="{ox + 58 * s:.1f}" y="{oy + 100 * s:.1f}" width="{12 * s:.1f}" height="{5 * s:.1f}" '
              f'rx="{2 * s:.1f}" fill="{accent}"/>')
    tips = (f'<circle cx="{ox + (64 + half - 2) * s:.1f}" cy="{oy + (tip_y + 7) * s:.1f}" r="{4 * s:.1f}" fill="{accent}"/>'
            f'<circle cx="{ox + (64 - half + 2) * s:.1f}" cy="{oy + (tip_y + 7) * s:.1f}" r="{4 * s:.1f}" fill="{accent}"/>')
    return wings + tail + hull + shine + cockpit + stripe + tips


def bullet_shape(core, glow, shape, s=1.0, ox=0, oy=0):
    """A bullet flying up in a 32 x 64 box."""
    def p(x, y):
        return f"{ox + x * s:.1f},{oy + y * s:.1f}"
    halo = (f'<ellipse cx="{ox + 16 * s:.1f}" cy="{oy + 32 * s:.1f}" rx="{15 * s:.1f}" ry="{30 * s:.1f}" '
            f'fill="{glow}" fill-opacity="0.35"/>')
    if shape == "capsule":
        core_shape = (f'<rect x="{ox + 8 * s:.1f}" y="{oy + 6 * s:.1f}" width="{16 * s:.1f}" height="{52 * s:.1f}" '
                      f'rx="{8 * s:.1f}" fill="{glow}"/><rect x="{ox + 11 * s:.1f}" y="{oy + 10 * s:.1f}" '
                      f'width="{10 * s:.1f}" height="{40 * s:.1f}" rx="{5 * s:.1f}" fill="{core}"/>')
    elif shape == "needle":
        core_shape = (f'<polygon points="{p(16, 2)} {p(22, 40)} {p(16, 62)} {p(10, 40)}" fill="{glow}"/>'
                      f'<polygon points="{p(16, 8)} {p(19, 40)} {p(16, 54)} {p(13, 40)}" fill="{core}"/>')
    elif shape == "flame":
        core_shape = (f'<path d="M {p(16, 4)} C {p(30, 24)} {p(28, 52)} {p(16, 60)} C {p(4, 52)} {p(2, 24)} {p(16, 4)} Z" '
                      f'fill="{glow}"/><path d="M {p(16, 16)} C {p(24, 30)} {p(22, 48)} {p(16, 52)} C {p(10, 48)} '
                      f'{p(8, 30)} {p(16, 16)} Z" fill="{core}"/>')
    elif shape == "diamond":
        core_shape = (f'<polygon points="{p(16, 2)} {p(28, 30)} {p(16, 62)} {p(4, 30)}" fill="{glow}" '
                      f'stroke="#ffffff" stroke-width="{2 * s:.1f}"/><polygon points="{p(16, 12)} {p(22, 30)} '
                      f'{p(16, 50)} {p(10, 30)}" fill="{core}"/>')
    elif shape == "bolt":
        core_shape = (f'<polygon points="{p(20, 2)} {p(6, 34)} {p(15, 34)} {p(11, 62)} {p(27, 26)} {p(18, 26)}" '
                      f'fill="{glow}" stroke="{core}" stroke-width="{3 * s:.1f}" stroke-linejoin="round"/>')
    else:  # star
        core_shape = (f'<polygon points="{p(16, 14)} {p(20, 26)} {p(30, 28)} {p(22, 36)} {p(24, 50)} {p(16, 42)} '
                      f'{p(8, 50)} {p(10, 36)} {p(2, 28)} {p(12, 26)}" fill="{glow}" stroke="{core}" '
                      f'stroke-width="{2.5 * s:.1f}" stroke-linejoin="round"/>')
    return halo + core_shape


def badge(w, colour_a, colour_b, gid):
    defs = (f'<linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{colour_a}"/>'
            f'<stop offset="1" stop-color="{colour_b}"/></linearGradient>')
    body = (f'<rect x="4" y="4" width="{w - 8}" height="{w - 8}" rx="{w * 0.18:.0f}" fill="url(#{gid})" '
            f'stroke="{INK}" stroke-width="5"/>'
            f'<rect x="12" y="12" width="{w - 24}" height="{(w - 24) * 0.42:.0f}" rx="{w * 0.12:.0f}" '
            f'fill="#ffffff" fill-opacity="0.12"/>')
    return defs, body


def coin(cx, cy, r):
    return (f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="#ffc83a" stroke="{INK}" stroke-width="{max(2, r * 0.16):.1f}"/>'
            f'<circle cx="{cx}" cy="{cy}" r="{r * 0.66:.1f}" fill="none" stroke="#e08a12" stroke-width="{r * 0.12:.1f}"/>'
            f'<path d="M {cx - r * 0.45:.1f} {cy - r * 0.35:.1f} A {r * 0.7:.1f} {r * 0.7:.1f} 0 0 1 {cx + r * 0.2:.1f} '
            f'{cy - r * 0.62:.1f}" fill="none" stroke="#fff4c2" stroke-width="{r * 0.14:.1f}" stroke-linecap="round"/>')


def main():
    for pid, (body, wing, accent, sweep, span) in PLANES.items():
        save(f"planes/plane_{pid}.svg", svg(128, 128, plane_shape(body, wing, accent, sweep, span)))
        defs, back = badge(160, "#2b3b78", "#1b2450", f"g{pid}")
        save(f"icons/plane_{pid}.svg", svg(160, 160, back + plane_shape(body, wing, accent, sweep, span, 1.0, 16, 18), defs))
    for bid, (core, glow, shape) in BULLETS.items():
        save(f"bullets/bullet_{bid}.svg", svg(32, 64, bullet_shape(core, glow, shape)))
        defs, back = badge(160, "#3a2b78", "#241b50", f"b{bid}")
        save(f"icons/bullet_{bid}.svg", svg(160, 160, back + bullet_shape(core, glow, shape, 1.8, 51, 22), defs))
    defs, back = badge(160, "#7a5a1a", "#4a3410", "gold")
    save("icons/gold.svg", svg(160, 160, back + coin(62, 96, 30) + coin(98, 86, 30) + coin(80, 62, 30), defs))

    # Game objects
    save("game/block.svg", svg(100, 100,
         f'<rect x="3" y="3" width="94" height="94" rx="18" fill="#ffffff" stroke="{INK}" stroke-width="5"/>'
         '<rect x="11" y="10" width="78" height="30" rx="12" fill="#ffffff" fill-opacity="0.55"/>'
         '<rect x="9" y="62" width="82" height="28" rx="12" fill="#000000" fill-opacity="0.16"/>'))
    save("game/coin.svg", svg(48, 48, coin(24, 24, 20)))
    carriers = {
        "power": ("#ff5a5a", '<path d="M 48 22 L 66 46 L 54 46 L 54 72 L 42 72 L 42 46 L 30 46 Z" fill="#ffffff"/>'),
        "speed": ("#3fdc8a", '<path d="M 30 28 L 48 48 L 30 68 M 48 28 L 66 48 L 48 68" fill="none" stroke="#ffffff" '
                  'stroke-width="9" stroke-linecap="round" stroke-linejoin="round"/>'),
        "lines": ("#3fa7ff", '<path d="M 32 70 L 32 28 M 48 70 L 48 22 M 64 70 L 64 28" stroke="#ffffff" stroke-width="8" '
                  'stroke-linecap="round"/>'),
        "scroll": ("#ffb13f", '<path d="M 28 30 L 48 48 L 28 66 Z M 50 30 L 70 48 L 50 66 Z" fill="#ffffff"/>'),
        "invincible": ("#b15cff", '<path d="M 48 22 L 70 30 C 70 52 62 66 48 74 C 34 66 26 52 26 30 Z" fill="#ffffff"/>'),
    }
    for name, (colour, symbol) in carriers.items():
        save(f"game/carrier_{name}.svg", svg(96, 96,
             f'<circle cx="48" cy="48" r="44" fill="{colour}" stroke="{INK}" stroke-width="5"/>'
             '<ellipse cx="48" cy="28" rx="30" ry="14" fill="#ffffff" fill-opacity="0.25"/>' + symbol))
    stars = "".join(
        f'<circle cx="{(i * 137) % 720}" cy="{(i * 251) % 1280}" r="{1 + (i % 3) * 0.8:.1f}" fill="#ffffff" '
        f'fill-opacity="{0.25 + (i % 4) * 0.15:.2f}"/>' for i in range(90))
    save("game/background.svg", svg(720, 1280,
         '<rect width="720" height="1280" fill="url(#sky)"/>' + stars,
         # The sky scrolls as stacked tiles: its top and bottom rows share one colour, so
         # no seam shows where two tiles meet.
         '<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#101845"/>'
         '<stop offset="0.5" stop-color="#22378a"/><stop offset="1" stop-color="#101845"/></linearGradient>'))
    save("game/cloud.svg", svg(240, 120,
         '<g fill="#ffffff" fill-opacity="0.16"><circle cx="70" cy="70" r="40"/><circle cx="120" cy="52" r="48"/>'
         '<circle cx="172" cy="72" r="38"/><rect x="40" y="70" width="160" height="40" rx="20"/></g>'))

    # UI icons (64 x 64)
    ui = {
        "gold": coin(32, 32, 26),
        "sound_on": f'<path d="M 10 24 L 22 24 L 36 12 L 36 52 L 22 40 L 10 40 Z" fill="#ffffff" stroke="{INK}" '
                    'stroke-width="3" stroke-linejoin="round"/><path d="M 44 22 C 50 28 50 36 44 42 M 50 16 C 60 26 60 38 '
                    '50 48" fill="none" stroke="#ffffff" stroke-width="4" stroke-linecap="round"/>',
        "sound_off": f'<path d="M 10 24 L 22 24 L 36 12 L 36 52 L 22 40 L 10 40 Z" fill="#ffffff" stroke="{INK}" '
                     'stroke-width="3" stroke-linejoin="round"/><path d="M 44 24 L 58 40 M 58 24 L 44 40" stroke="#ff5a5a" '
                     'stroke-width="5" stroke-linecap="round"/>',
        "vibrate": f'<rect x="20" y="8" width="24" height="48" rx="5" fill="#ffffff" stroke="{INK}" stroke-width="3"/>'
                   '<path d="M 10 22 L 14 32 L 10 42 M 54 22 L 50 32 L 54 42" fill="none" stroke="#ffffff" '
                   'stroke-width="4" stroke-linecap="round" stroke-linejoin="round"/>',
        "settings": '<g transform="translate(32 32)"><g fill="#ffffff">' + "".join(
            f'<rect x="-5" y="-28" width="10" height="14" rx="3" transform="rotate({a})"/>' for a in range(0, 360, 45)) +
            f'</g><circle r="18" fill="#ffffff" stroke="{INK}" stroke-width="3"/><circle r="7" fill="{INK}"/></g>',
        "lock": f'<path d="M 20 28 L 20 20 C 20 8 44 8 44 20 L 44 28" fill="none" stroke="#d7dcef" stroke-width="6"/>'
                f'<rect x="12" y="28" width="40" height="30" rx="6" fill="#ffc83a" stroke="{INK}" stroke-width="3"/>'
                f'<circle cx="32" cy="42" r="5" fill="{INK}"/>',
        "check": f'<circle cx="32" cy="32" r="28" fill="#3fdc8a" stroke="{INK}" stroke-width="4"/>'
                 '<path d="M 18 33 L 28 43 L 47 22" fill="none" stroke="#ffffff" stroke-width="7" stroke-linecap="round" '
                 'stroke-linejoin="round"/>',
        "box": f'<rect x="8" y="26" width="48" height="32" rx="4" fill="#c9772f" stroke="{INK}" stroke-width="3"/>'
               f'<path d="M 6 26 L 12 12 L 52 12 L 58 26 Z" fill="#e8974a" stroke="{INK}" stroke-width="3" '
               'stroke-linejoin="round"/><rect x="27" y="22" width="10" height="14" rx="2" fill="#ffc83a" '
               f'stroke="{INK}" stroke-width="2"/>',
        "star": f'<polygon points="32,4 40,23 60,24 44,37 50,58 32,46 14,58 20,37 4,24 24,23" fill="#ffc83a" '
                f'stroke="{INK}" stroke-width="3" stroke-linejoin="round"/>',
        "back": '<path d="M 40 12 L 20 32 L 40 52" fill="none" stroke="#ffffff" stroke-width="8" stroke-linecap="round" '
                'stroke-linejoin="round"/>',
        "play": f'<polygon points="20,12 52,32 20,52" fill="#ffffff" stroke="{INK}" stroke-width="3" stroke-linejoin="round"/>',
    }
    for name, body in ui.items():
        save(f"ui/{name}.svg", svg(64, 64, body))


if __name__ == "__main__":
    main()
