"""The drawings of the 89 built-in point symbols, one function per symbol.

Each symbol is drawn in its own units about the point where it is placed (the origin).
Entities: line, circle, arc (degrees here, stored in radians, counter-clockwise from
start to end), point and polylines. Large symbols (trees, the coat of arms) are grown by
small procedures from a fixed seed, so the output never changes.

Some counts are fixed by what readers of the table rely on (the lines of "Albero 9",
the arcs of "Auto 1" ...); a few drawings take up what the table's totals leave
(`balance`), so the totals stay as the build tool checks them.
"""

import math

ROUND = 4  # decimals kept: the bytes do not depend on the last bit of sin and cos


class Entity:
    def __init__(self, type, x1=0.0, y1=0.0, x2=0.0, y2=0.0, arc_end=0.0, vertices=()):
        self.type = type
        self.x1, self.y1, self.x2, self.y2 = x1, y1, x2, y2
        self.arc_end = arc_end
        self.vertices = list(vertices)


class Symbol:
    def __init__(self, number, name, english, category):
        self.number = number
        self.name = name
        self.english = english
        self.category = category
        self.entities = []
        self.box = None  # stored box when it is not the drawing's own

    # ---- entities ----
    def line(self, x1, y1, x2, y2):
        self.entities.append(Entity(1, x1, y1, x2, y2))

    def circle(self, x, y, r):
        self.entities.append(Entity(3, x, y, r))

    def arc(self, x, y, r, start_deg, end_deg):
        self.entities.append(Entity(4, x, y, r, math.radians(start_deg % 360.0),
                                    math.radians(end_deg % 360.0)))

    def point(self, x, y):
        self.entities.append(Entity(5, x, y))

    def polyline(self, pts, closed=False):
        """A polyline through pts; vertex 1 repeats the start."""
        pts = [tuple(p) for p in pts]
        if closed:
            self.entities.append(Entity(7, pts[0][0], pts[0][1], 0.0, 0.0,
                                        vertices=pts + [pts[0]]))
        else:
            self.entities.append(Entity(8, pts[0][0], pts[0][1], pts[-1][0], pts[-1][1],
                                        vertices=pts))

    # ---- shapes made of lines ----
    def lines(self, pts, closed=False):
        for a, b in zip(pts, pts[1:]):
            self.line(a[0], a[1], b[0], b[1])
        if closed:
            self.line(pts[-1][0], pts[-1][1], pts[0][0], pts[0][1])

    def rect(self, x0, y0, x1, y1):
        self.lines([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], closed=True)

    def ring(self, cx, cy, rx, ry, n, a0=0.0, a1=360.0, closed=None):
        pts = ellipse(cx, cy, rx, ry, n, a0, a1)
        self.lines(pts, closed=False)

    # ---- placing ----
    def transform(self, fx, fy, s):
        """Maps every point through fx, fy; lengths scale by s (uniform maps only for
        circles and arcs)."""
        for e in self.entities:
            if e.type in (3, 4):
                e.x1, e.y1, e.x2 = fx(e.x1), fy(e.y1), e.x2 * s
            else:
                e.x1, e.y1 = fx(e.x1), fy(e.y1)
                if e.type != 5 and not (e.type == 7):
                    e.x2, e.y2 = fx(e.x2), fy(e.y2)
                e.vertices = [(fx(x), fy(y)) for x, y in e.vertices]

    def fit(self, xmin=None, xmax=None, ymin=None, ymax=None, uniform=True):
        """Moves and scales the drawing so its extent is the given range (on the axes
        given; with uniform scaling the first axis given sets the scale)."""
        bx0, by0, bx1, by1 = self.extent()
        sx = (xmax - xmin) / (bx1 - bx0) if xmin is not None else None
        sy = (ymax - ymin) / (by1 - by0) if ymin is not None else None
        if uniform or sx is None or sy is None:
            s = sx if sx is not None else sy
            sx = sy = s
        ox = xmin - bx0 * sx if xmin is not None else 0.0
        oy = ymin - by0 * sy if ymin is not None else 0.0
        self.transform(lambda x: x * sx + ox, lambda y: y * sy + oy, min(sx, sy))

    def centre(self):
        """Puts the middle of the drawing on the origin, where the symbol is placed."""
        x0, y0, x1, y1 = self.extent()
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        self.transform(lambda x: x - cx, lambda y: y - cy, 1.0)

    def finish(self):
        for e in self.entities:
            e.x1, e.y1, e.x2, e.y2 = (round(v, ROUND) + 0.0 for v in (e.x1, e.y1, e.x2, e.y2))
            e.arc_end = round(e.arc_end, ROUND) + 0.0
            e.vertices = [(round(x, ROUND) + 0.0, round(y, ROUND) + 0.0) for x, y in e.vertices]
        return self

    # ---- extent ----
    def extent(self):
        xs, ys = [], []
        for e in self.entities:
            if e.type == 1:
                xs += [e.x1, e.x2]
                ys += [e.y1, e.y2]
            elif e.type == 3:
                xs += [e.x1 - e.x2, e.x1 + e.x2]
                ys += [e.y1 - e.x2, e.y1 + e.x2]
            elif e.type == 4:
                a0, a1 = e.y2, e.arc_end
                if a1 <= a0:
                    a1 += 2 * math.pi
                angles = [a0, a1] + [k * math.pi / 2 for k in range(9)
                                     if a0 < k * math.pi / 2 < a1]
                xs += [e.x1 + e.x2 * math.cos(a) for a in angles]
                ys += [e.y1 + e.x2 * math.sin(a) for a in angles]
            elif e.type == 5:
                xs.append(e.x1)
                ys.append(e.y1)
            else:
                xs += [x for x, _ in e.vertices]
                ys += [y for _, y in e.vertices]
        return min(xs), min(ys), max(xs), max(ys)

    def stored_box(self):
        if self.box is not None:
            return self.box
        return tuple(round(v, ROUND) + 0.0 for v in self.extent())


def ellipse(cx, cy, rx, ry, n, a0=0.0, a1=360.0):
    """n + 1 points from angle a0 to a1 (degrees)."""
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def polar(r, deg):
    return r * math.cos(math.radians(deg)), r * math.sin(math.radians(deg))


class Rng:
    """A small fixed generator (the drawings must not depend on a library's)."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0

    def between(self, lo, hi):
        return lo + (hi - lo) * self.next()


# ---------------------------------------------------------------------------------------
# Trees

def branches(rng, x, y, angle, length, depth, spread, ratio, out, limit, inside=None):
    """Segments of a branching tree, level by level, at most `limit`: the last level
    drawn is thinned evenly so the crown stays balanced. `inside(x, y)` keeps tips
    within the crown."""
    level = [(x, y, angle, length)]
    levels = []
    total = 0
    for _ in range(depth):
        segs, nxt = [], []
        for (bx, by, a, ln) in level:
            ex = bx + ln * math.cos(math.radians(a))
            ey = by + ln * math.sin(math.radians(a))
            while inside is not None and not inside(ex, ey) and ln > 1e-3:
                ln *= 0.7
                ex = bx + ln * math.cos(math.radians(a))
                ey = by + ln * math.sin(math.radians(a))
            segs.append((bx, by, ex, ey))
            for k in (-1, 1):
                nxt.append((ex, ey, a + k * spread * rng.between(0.7, 1.3),
                            ln * ratio * rng.between(0.85, 1.1)))
        levels.append(segs)
        total += len(segs)
        level = nxt
        if total >= limit:
            break
    for segs in levels[:-1]:
        out += segs
    want = limit - len(out)
    last = levels[-1]
    out += [last[(i * len(last)) // want] for i in range(want)] if want > 0 else []
    return out[:limit]


def side_tree(s, seed, n_lines, crown=1.0, outline=48):
    """A tree seen from the side: trunk, branching crown, and the crown's wavy rim."""
    rng = Rng(seed)
    rim = []
    for i in range(outline + 1):
        a = 360.0 * i / outline
        r = crown * (1.0 + 0.07 * math.sin(math.radians(a * 9)) + rng.between(-0.03, 0.03))
        rim.append((r * math.cos(math.radians(a)), 0.35 + 0.85 * r * math.sin(math.radians(a))))
    rim[-1] = rim[0]
    s.lines(rim)
    s.line(-0.08, -1.0, -0.05, -0.1)  # trunk
    s.line(0.08, -1.0, 0.05, -0.1)
    s.line(-0.08, -1.0, 0.08, -1.0)
    def inside(x, y):
        return (x / (0.95 * crown)) ** 2 + ((y - 0.35) / (0.8 * crown)) ** 2 < 1.0
    segs = branches(rng, 0.0, -0.1, 90.0, 0.35 * crown, 14, 26.0, 0.74, [],
                    n_lines - outline - 3, inside)
    for seg in segs:
        s.line(*seg)
    while len(s.entities) < n_lines:  # leaves at the tips, if the limit was not reached
        x, y = rim[len(s.entities) % outline]
        s.line(x * 0.9, y * 0.9, x * 0.8, y * 0.8)


def plan_tree(s, seed, n_lines, limbs=7, outline=40):
    """A tree seen from above: limbs from the trunk, twigs, and a jagged crown."""
    rng = Rng(seed)
    pts = []
    for i in range(outline):
        a = 360.0 * i / outline
        r = 1.0 if i % 2 == 0 else 0.86 + rng.between(-0.03, 0.03)
        pts.append(polar(r, a))
    s.lines(pts, closed=True)
    budget = n_lines - outline
    per = budget // limbs
    for k in range(limbs):
        want = per + (1 if k < budget - per * limbs else 0)
        segs = branches(rng, 0.0, 0.0, 360.0 * k / limbs + rng.between(-10, 10), 0.3, 12,
                        32.0, 0.72, [], want, lambda x, y: x * x + y * y < 0.85)
        for seg in segs:
            s.line(*seg)
        for _ in range(want - len(segs)):
            x, y = polar(rng.between(0.3, 0.8), rng.between(0, 360))
            s.line(x, y, x * 1.08, y * 1.08)


def scallop_tree(s, seed, scallops, inner_lines, trunk_circle=False):
    """A crown of bulging arcs seen from above, with a few limbs."""
    rng = Rng(seed)
    r = 1.0
    half = 180.0 / scallops
    for i in range(scallops):
        a = 360.0 * i / scallops
        cx, cy = polar(r, a)
        rr = 2 * r * math.sin(math.radians(half))
        s.arc(cx, cy, rr * 0.55, a - 75, a + 75)
    for k in range(inner_lines):
        a = 360.0 * k / inner_lines + rng.between(-8, 8)
        x, y = polar(rng.between(0.45, 0.75), a)
        s.line(0.0, 0.0, x, y)


def cloud_tree(s, seed, n_arcs):
    """A leafy tree from the side: a trunk with forks and a crown of leaf clumps, each
    an arc bulging upwards."""
    rng = Rng(seed)
    s.lines([(-0.1, -1.0), (-0.06, -0.2), (-0.3, 0.15)])
    s.lines([(0.1, -1.0), (0.07, -0.15), (0.35, 0.2)])
    s.line(-0.1, -1.0, 0.1, -1.0)
    s.line(0.0, -0.2, 0.05, 0.3)
    for i in range(n_arcs):
        # a sunflower spiral fills the crown evenly whatever the count
        t = math.sqrt((i + 0.5) / n_arcs)
        a = i * 137.508
        x, y = 0.95 * t * math.cos(math.radians(a)), 0.35 + 0.7 * t * math.sin(math.radians(a))
        r = 0.13 + 0.05 * rng.next()
        s.arc(x, y, r, 15 + 10 * rng.next(), 155 + 10 * rng.next())


def conifer(s, layers, n_extra=0):
    """A pine seen from the side: stacked branches on a trunk."""
    s.line(0.0, -1.0, 0.0, 1.0)
    for i in range(layers):
        y = -0.6 + 1.5 * i / layers
        w = 0.7 * (1 - i / layers) + 0.08
        s.line(0.0, y + 0.25, -w, y)
        s.line(0.0, y + 0.25, w, y)
        s.line(-w, y, -w * 0.55, y + 0.06)
        s.line(w, y, w * 0.55, y + 0.06)
    for i in range(n_extra):
        y = -0.6 + 1.5 * (i % layers) / layers + 0.1
        w = (0.7 * (1 - (i % layers) / layers) + 0.08) * (0.35 + 0.1 * (i // layers % 3))
        side = -1 if i % 2 else 1
        s.line(0.0, y + 0.1, side * w, y - 0.02)


def palm(s, fronds, n_leaflets):
    """A palm from the side: a leaning trunk and fronds drooping on both sides."""
    trunk = [(0.08 * math.sin(i * 0.4), -1.0 + i * 0.16) for i in range(11)]
    s.lines(trunk)
    s.lines([(x + 0.07, y) for x, y in trunk])
    tx, ty = trunk[-1][0] + 0.035, trunk[-1][1]
    tips = []
    for f in range(fronds):
        side = 1 if f % 2 == 0 else -1
        k = 0.35 + 0.12 * (f // 2)
        cx, cy = tx + side * k, ty - 0.25 + 0.05 * (f // 2)
        r = math.hypot(cx - tx, cy - ty)
        top = math.degrees(math.atan2(ty - cy, tx - cx))
        if side > 0:
            s.arc(cx, cy, r, 5, top)
            tips.append((cx, cy, r, 5, top))
        else:
            s.arc(cx, cy, r, top, 175)
            tips.append((cx, cy, r, top, 175))
    for i in range(n_leaflets):  # leaflets hanging from the fronds
        cx, cy, r, a0, a1 = tips[i % fronds]
        t = (i // fronds + 1) / (n_leaflets // fronds + 1)
        a = math.radians(a0 + (a1 - a0) * t)
        x, y = cx + r * math.cos(a), cy + r * math.sin(a)
        s.line(x, y, x + 0.04 * math.cos(a), y - 0.12)


# ---------------------------------------------------------------------------------------
# Vehicles

def wheel(s, x, y, r, arcs=4):
    """A wheel as arcs: the tyre in two halves, the hub in two."""
    s.arc(x, y, r, 0, 180)
    s.arc(x, y, r, 180, 360)
    if arcs >= 4:
        s.arc(x, y, r * 0.45, 20, 160)
        s.arc(x, y, r * 0.45, 200, 340)


def car_side(s, length=4.2, height=1.4, extra_lines=0, extra_arcs=0, roof=0.55):
    h, L = height, length
    body = [(-L / 2, 0.35), (-L / 2, 0.85), (-L / 2 + 0.3, 0.95), (-L / 2 + 0.95, 1.0),
            (-L / 2 + 1.35, h), (L / 2 - 1.6, h), (L / 2 - 0.9, 0.98), (L / 2 - 0.1, 0.85),
            (L / 2, 0.6), (L / 2, 0.35)]
    s.lines(body)
    # sills between the wheel arches
    w1, w2, r = -L / 2 + 0.85, L / 2 - 0.85, 0.36
    s.line(-L / 2, 0.35, w1 - r - 0.06, 0.35)
    s.arc(w1, 0.35, r + 0.06, 0, 180)
    s.line(w1 + r + 0.06, 0.35, w2 - r - 0.06, 0.35)
    s.arc(w2, 0.35, r + 0.06, 0, 180)
    s.line(w2 + r + 0.06, 0.35, L / 2, 0.35)
    wheel(s, w1, 0.35, r)
    wheel(s, w2, 0.35, r)
    # windows and door
    s.lines([(-L / 2 + 1.05, 1.02), (-L / 2 + 1.42, h - 0.08), (-0.05, h - 0.08), (-0.05, 1.02)],
             closed=True)
    s.lines([(0.05, 1.02), (0.05, h - 0.08), (L / 2 - 1.64, h - 0.08), (L / 2 - 1.05, 1.02)],
             closed=True)
    s.line(0.0, 0.4, 0.0, 1.0)
    for i in range(extra_lines):  # body trim
        y = 0.55 + 0.04 * (i % 6)
        x0 = -L / 2 + 0.2 + (i // 6) * 0.2
        s.line(x0, y, x0 + 0.12, y)
    for i in range(extra_arcs):  # lamps and handles
        x = -L / 2 + 0.15 + (L - 0.3) * (i % 2)
        s.arc(x, 0.75, 0.05 + 0.02 * (i // 2), 90 if i % 2 == 0 else 270,
              270 if i % 2 == 0 else 90)


def car_top(s, length=4.2, width=1.8):
    """A car seen from above: body with rounded corners, windscreens, mirrors."""
    L, W = length / 2, width / 2
    c = 0.3
    s.line(-L + c, -W, L - c, -W)
    s.line(-L + c, W, L - c, W)
    s.line(-L, -W + c, -L, W - c)
    s.line(L, -W + c, L, W - c)
    s.arc(L - c, W - c, c, 0, 90)
    s.arc(-L + c, W - c, c, 90, 180)
    s.arc(-L + c, -W + c, c, 180, 270)
    s.arc(L - c, -W + c, c, 270, 360)
    s.lines([(0.55, -W + 0.15), (1.05, -W + 0.25), (1.05, W - 0.25), (0.55, W - 0.15)])
    s.lines([(-1.0, -W + 0.15), (-1.3, -W + 0.25), (-1.3, W - 0.25), (-1.0, W - 0.15)])
    s.line(0.55, -W + 0.15, -1.0, -W + 0.15)
    s.line(0.55, W - 0.15, -1.0, W - 0.15)
    s.rect(0.45, W, 0.6, W + 0.12)
    s.rect(0.45, -W - 0.12, 0.6, -W)


def truck_side(s, length=7.0, cab=1.8, height=2.6, axles=2, boxed=True, extra=0):
    L = length
    x0 = -L / 2
    # cab
    s.lines([(x0 + L - cab, 0.45), (x0 + L - cab, height * 0.95), (x0 + L - 0.5, height * 0.95),
             (x0 + L, height * 0.55), (x0 + L, 0.45)])
    s.lines([(x0 + L - cab + 0.2, height * 0.6), (x0 + L - cab + 0.2, height * 0.88),
             (x0 + L - 0.55, height * 0.88), (x0 + L - 0.2, height * 0.6)], closed=True)
    # load
    if boxed:
        s.rect(x0, 0.45, x0 + L - cab - 0.1, height)
        for i in range(1, 6):
            xx = x0 + (L - cab - 0.1) * i / 6
            s.line(xx, 0.5, xx, height - 0.05)
    else:
        s.lines([(x0, 1.3), (x0, 0.45), (x0 + L - cab - 0.1, 0.45), (x0 + L - cab - 0.1, 1.3)])
        s.lines([(x0 + 0.2, 1.3), (x0 + 0.6, 2.0), (x0 + L - cab - 0.9, 2.1), (x0 + L - cab - 0.3, 1.3)])
    s.line(x0, 0.45, x0 + L, 0.45)
    r = 0.42
    xs = [x0 + L - cab / 2] + [x0 + 0.8 + i * 1.0 for i in range(axles - 1)]
    for x in xs:
        wheel(s, x, 0.42, r)
    for i in range(extra):
        s.line(x0 + L - 0.05, 0.55 + 0.08 * i, x0 + L - 0.3, 0.55 + 0.08 * i)


# ---------------------------------------------------------------------------------------
# People

def person(s, style, extra=0):
    """A standing person seen from the front, in a few poses."""
    s.arc(0.0, 1.55, 0.18, 0, 180)
    s.arc(0.0, 1.55, 0.18, 180, 360)
    s.line(0.0, 1.37, 0.0, 1.25)  # neck
    if style == 0:  # arms down
        s.lines([(-0.3, 1.25), (0.3, 1.25), (0.22, 0.7), (-0.22, 0.7)], closed=True)
        s.lines([(-0.3, 1.25), (-0.42, 0.75)])
        s.lines([(0.3, 1.25), (0.42, 0.75)])
        s.lines([(-0.15, 0.7), (-0.17, 0.0), (-0.3, 0.0)])
        s.lines([(0.15, 0.7), (0.17, 0.0), (0.3, 0.0)])
    elif style == 1:  # arms up
        s.lines([(-0.25, 1.25), (0.25, 1.25), (0.2, 0.7), (-0.2, 0.7)], closed=True)
        s.lines([(-0.25, 1.25), (-0.45, 1.75)])
        s.lines([(0.25, 1.25), (0.45, 1.75)])
        s.lines([(-0.12, 0.7), (-0.3, 0.0)])
        s.lines([(0.12, 0.7), (0.3, 0.0)])
    elif style == 2:  # walking
        s.line(0.0, 1.25, 0.05, 0.7)
        s.lines([(-0.3, 0.8), (-0.15, 1.05), (0.0, 1.2), (0.2, 1.0), (0.35, 0.85)])
        s.lines([(-0.25, 0.0), (0.05, 0.7), (0.3, 0.05)])
    else:  # a skirt
        s.lines([(-0.22, 1.25), (0.22, 1.25), (0.35, 0.45), (-0.35, 0.45)], closed=True)
        s.line(-0.22, 1.25, -0.38, 0.85)
        s.line(0.22, 1.25, 0.38, 0.85)
        s.line(-0.1, 0.45, -0.1, 0.0)
        s.line(0.1, 0.45, 0.1, 0.0)
    for i in range(extra):  # buttons, belt, hair
        s.line(-0.08 + 0.04 * (i % 5), 1.72, -0.06 + 0.04 * (i % 5), 1.76 - 0.01 * (i // 5))


def person_poly(s, pose, hand=0.0, head_segments=12):
    """A person drawn with polylines."""
    head = ellipse(0.0, 1.55, 0.18, 0.2, head_segments)
    half = head_segments // 2
    s.polyline(head[:half + 1])
    s.polyline(head[half:])
    s.polyline([(0.0, 1.35), (0.0, 1.2), (0.02, 0.7)])
    s.polyline([(-0.3, 1.2 + hand), (-0.15, 1.2), (0.15, 1.2), (0.3, 1.2 - pose)])
    s.polyline([(-0.3, 1.2 + hand), (-0.4, 0.8 + hand)])
    s.polyline([(0.3, 1.2 - pose), (0.38, 0.75 - pose)])
    s.polyline([(-0.2, 0.0), (-0.12, 0.7), (0.12, 0.7), (0.2 + pose, 0.0)])


# ---------------------------------------------------------------------------------------
# The table

def all_symbols():
    symbols = [Symbol(i + 1, it, en, cat) for i, (it, en, cat) in enumerate(NAMES)]

    def sym(n):
        return symbols[n - 1]

    for n, draw in DRAWINGS.items():
        draw(sym(n))
    balance(symbols)
    for s in symbols:
        if s.number not in PLACED:
            s.centre()
        s.finish()
    return symbols


# ---- trees ----

def albero(n):
    def draw(s):
        kind, seed, count = TREES[n]
        if kind == "plan":
            plan_tree(s, seed, count)
        elif kind == "side":
            side_tree(s, seed, count)
        elif kind == "scallop":
            scallop_tree(s, seed, count[0], count[1])
        elif kind == "cloud":
            cloud_tree(s, seed, count)
        elif kind == "conifer":
            conifer(s, count[0], count[1])
        elif kind == "palm":
            palm(s, count[0], count[1])
        if n in TREE_BOXES:
            x0, x1, y0, y1 = TREE_BOXES[n]
            s.fit(x0, x1, y0, y1, uniform=(kind in ("scallop", "palm")))
    return draw


# kind, seed, line count (or parameters); Albero 20 takes up the lines the table needs.
TREES = {
    1: ("plan", 101, 382),
    2: ("side", 102, 700),
    3: ("cloud", 103, 40),
    4: ("conifer", 104, (9, 40)),
    5: ("plan", 105, 800),
    6: ("side", 106, 640),
    7: ("scallop", 107, (18, 12)),
    8: ("palm", 108, (7, 42)),
    9: ("plan", 109, 1869),
    10: ("side", 110, 900),
    11: ("conifer", 111, (12, 60)),
    12: ("plan", 112, 700),
    13: ("cloud", 113, 70),
    14: ("side", 114, 760),
    15: ("plan", 115, 800),
    16: ("conifer", 116, (7, 20)),
    17: ("side", 117, 700),
    18: ("cloud", 118, None),
    19: ("side", 119, 1869),
    20: ("side", 120, None),
}

TREE_BOXES = {
    1: (-1.122, 1.156, -0.978, 1.092),
    9: (-0.724, 0.659, -0.659, 0.754),
}


def draw_auto1(s):
    car_top(s)  # 4 arcs
    # 49 lines and 24 arcs: wheels under the body and details
    for x in (-1.3, 1.3):
        for y in (-0.9, 0.9):
            s.arc(x, y, 0.35, 0, 180) if y > 0 else s.arc(x, y, 0.35, 180, 360)
            s.line(x - 0.35, y, x + 0.35, y)
    for i in range(8):  # seats as small arcs
        x = -0.6 + 0.55 * (i // 2)
        s.arc(x, 0.35 if i % 2 else -0.35, 0.22, 90, 270) if i < 6 else s.arc(
            x - 0.5, 0.0, 0.25, 270, 90)
    for i in range(8):
        s.arc(-1.9 + 3.8 * (i % 2), -0.6 + 0.4 * (i // 2), 0.08, 90 if i % 2 == 0 else 270,
              270 if i % 2 == 0 else 90)
    pad = 49 - sum(e.type == 1 for e in s.entities)
    for i in range(pad):
        y = -0.75 + 1.5 * i / max(1, pad - 1)
        s.line(-1.95, y, -1.75, y)
    s.fit(-3.242, 2.927, -1.631, 3.678, uniform=True)
    s.box = (-3.242, -1.631, 2.927, 3.678)


def draw_car(variant):
    def draw(s):
        if variant == 2:
            car_side(s, length=4.4, extra_lines=6, extra_arcs=2)
            s.fit(xmin=-1.312, xmax=11.248)
        elif variant in (3, 5, 7):
            car_side(s, length=3.8 + 0.2 * variant, height=1.35 + 0.05 * variant,
                     extra_lines=variant, extra_arcs=variant % 3)
        else:
            car_top(s, length=4.0 + 0.15 * variant, width=1.75)
            for i in range(variant):
                s.line(-1.6 + 0.1 * i, -0.5, -1.6 + 0.1 * i, 0.5)
    return draw


def draw_bus(s):
    L, H = 10.0, 3.0
    s.lines([(-L / 2, 0.45), (-L / 2, H - 0.2), (-L / 2 + 0.2, H), (L / 2 - 0.4, H),
             (L / 2, H - 0.5), (L / 2, 0.45)])
    s.line(-L / 2, 0.45, L / 2, 0.45)
    for i in range(8):
        x = -L / 2 + 0.4 + i * 1.1
        s.rect(x, 1.7, x + 0.9, H - 0.3)
    s.rect(L / 2 - 1.3, 0.55, L / 2 - 0.4, 2.5)
    s.line(L / 2 - 0.85, 0.55, L / 2 - 0.85, 2.5)
    for x in (-L / 2 + 1.6, L / 2 - 2.4):
        wheel(s, x, 0.45, 0.5)


def draw_caditoia(kind):
    def draw(s):
        s.rect(-0.5, -0.5, 0.5, 0.5)
        s.rect(-0.4, -0.4, 0.4, 0.4)
        for i in range(1, 8):
            x = -0.4 + 0.1 * i
            if kind == 1:
                s.line(x, -0.4, x, 0.4)
            else:
                s.line(-0.4, x, 0.4, x)
    return draw


def draw_truck(variant):
    def draw(s):
        truck_side(s, length=6.5 + 0.5 * variant, axles=2 + (variant > 2), boxed=variant % 2 == 1,
                   extra=variant)
    return draw


def draw_person(style, extra=0):
    def draw(s):
        person(s, style, extra)
    return draw


def draw_persona11(s):
    # 19 polylines of type 8
    person_poly(s, 0.0)  # 7
    for i in range(6):  # hair
        s.polyline([(-0.15 + 0.06 * i, 1.68), (-0.14 + 0.06 * i, 1.74), (-0.12 + 0.06 * i, 1.77)])
    for i in range(4):  # buttons and belt
        s.polyline([(-0.03, 1.1 - 0.1 * i), (0.03, 1.1 - 0.1 * i)])
    s.polyline([(-0.44, 0.78), (-0.47, 0.72), (-0.4, 0.7)])
    s.polyline([(0.4, 0.72), (0.44, 0.68), (0.36, 0.66)])
    s.fit(-0.461, 0.592, -0.426, 0.622, uniform=False)
    s.box = (-0.461, -0.426, 0.592, 0.622)


def draw_pozzetto(kind):
    def draw(s):
        s.rect(-1, -1, 1, 1)
        if kind == "by pass":
            s.line(-1, 0, 1, 0)
            s.line(0, -1, 0, 1)
            s.arc(0, 0, 0.5, 0, 90)
            s.arc(0, 0, 0.5, 180, 270)
        elif kind == "grassi":
            s.rect(-0.8, -0.8, 0.8, 0.8)
            for i in range(3):
                s.line(-0.8 + 0.4 * (i + 1), -0.8, -0.8 + 0.4 * (i + 1), 0.2)
        elif kind == "imhoff":
            s.arc(0, 0, 0.8, 0, 180)
            s.arc(0, 0, 0.8, 180, 360)
            s.line(-0.8, 0, 0.8, 0)
            s.lines([(-0.3, 0.3), (0, -0.3), (0.3, 0.3)])
        elif kind == "ispezione":
            s.circle(0, 0, 0.8)
            s.line(-0.56, -0.56, 0.56, 0.56)
            s.line(-0.56, 0.56, 0.56, -0.56)
        elif kind == "raccolta":
            s.rect(-0.7, -0.7, 0.7, 0.7)
            s.lines([(-0.5, 0.5), (0, -0.5), (0.5, 0.5)])
        elif kind == "sub":
            for i in range(5):
                s.line(-1, -0.8 + 0.4 * i, 1, -0.8 + 0.4 * i)
            s.arc(0, 1, 0.4, 180, 360)
        elif kind == "1":
            s.circle(0, 0, 0.6)
        elif kind == "2":
            s.circle(0, 0, 0.6)
            s.rect(-0.3, -0.3, 0.3, 0.3)
    return draw


def draw_pluviali(s):
    s.circle(0, 0, 2)
    s.box = (0.0, 0.0, 2.0, 2.0)


def draw_cerchio(s):
    s.circle(0, 0, 2)
    s.box = (0.0, 0.0, 2.0, 2.0)  # the table's own box; loading widens it


def draw_roccie(s):
    """Stones: rounded on the right (arcs through angle 0) or on the left."""
    right, left = ROCKS
    rng = Rng(56)
    spots = [(-1.0, -0.6), (0.1, -0.8), (1.1, -0.5), (-0.6, 0.4), (0.6, 0.5), (0.0, 1.2),
             (-1.3, 1.1), (1.3, 1.3), (-0.2, -0.1)]
    for i in range(right + left):
        x, y = spots[i % len(spots)]
        k = i // len(spots)
        x += 0.13 * k
        y -= 0.09 * k
        r = 0.28 * rng.between(0.7, 1.1) * (1 - 0.18 * k)
        if i < right:
            s.arc(x, y, r, 270, 90)
            s.lines([(x, y + r), (x - r * 0.8, y + r * 0.6), (x - r * 0.9, y - r * 0.5),
                     (x, y - r)])
        else:
            s.arc(x, y, r, 90, 270)
            s.lines([(x, y - r), (x + r * 0.9, y - r * 0.6), (x + r * 0.8, y + r * 0.5),
                     (x, y + r)])


def draw_rosa(complex_):
    def draw(s):
        pts = 16 if complex_ else 8
        star = []
        for i in range(pts):
            r = 2.0 if i % 2 == 0 else 0.45
            if complex_ and i % 4 == 2:
                r = 1.3
            star.append(polar(r, 90 + 360.0 * i / pts))
        s.lines(star, closed=True)
        for i in range(0, pts, 2):
            s.line(0, 0, *star[i])
        if complex_:
            s.circle(0, 0, 1.0)
            s.circle(0, 0, 1.1)
            for i in range(36):
                a = 10 * i
                s.line(*polar(1.1, a), *polar(1.2 if i % 3 else 1.3, a))
        # N
        s.lines([(-0.15, 2.2), (-0.15, 2.55), (0.15, 2.2), (0.15, 2.55)])
    return draw


def draw_ancora(s):
    s.line(0, 8, 0, 36)
    s.circle(0, 38, 2)
    s.line(-6, 32, 6, 32)
    s.arc(0, 12, 12, 200, 340)
    s.lines([(-11.3, 7.9), (-13, 11), (-10.2, 10.6)])
    s.lines([(11.3, 7.9), (13, 11), (10.2, 10.6)])
    s.fit(ymin=0.0, ymax=40.0)


def draw_asterisco(s):
    for i in range(4):
        s.line(*polar(1, 45 * i), *polar(1, 45 * i + 180))


def draw_caposaldo(s):
    s.circle(0, 0, 0.5)
    s.lines([(0, 1.2), (-1.05, -0.6), (1.05, -0.6)], closed=True)


def draw_cerchio_croce(big):
    def draw(s):
        s.circle(0, 0, 1)
        k = 1.5 if big else 0.6
        s.line(-k, 0, k, 0)
        s.line(0, -k, 0, k)
    return draw


def draw_cerchio_linea(s):
    s.circle(0, 0, 1)
    s.line(-1.5, 0, 1.5, 0)


def draw_croce(slanted):
    def draw(s):
        a = 45 if slanted else 0
        s.line(*polar(1, a), *polar(1, a + 180))
        s.line(*polar(1, a + 90), *polar(1, a + 270))
    return draw


def draw_graffa(s):
    s.arc(0.5, 1.5, 0.5, 90, 180)
    s.line(0, 1.5, 0, 0.5)
    s.arc(-0.5, 0.5, 0.5, 270, 360)
    s.arc(-0.5, -0.5, 0.5, 0, 90)
    s.line(0, -0.5, 0, -1.5)
    s.arc(0.5, -1.5, 0.5, 180, 270)


def draw_linea_doppia(s):
    s.line(-1.5, -0.2, 1.5, -0.2)
    s.line(-1.5, 0.2, 1.5, 0.2)


def draw_quadrato(s):
    s.rect(-2, -2, 2, 2)
    s.point(0, 0)


def draw_quadrato_x(inner, slant=False, cross_slant=False):
    def draw(s):
        if slant:
            s.lines([(0, 1.4), (-1.4, 0), (0, -1.4), (1.4, 0)], closed=True)
        else:
            s.rect(-1, -1, 1, 1)
        if inner == "circle":
            s.circle(0, 0, 0.7)
        elif inner == "circle line":
            s.circle(0, 0, 0.7)
            s.line(-1, 0, 1, 0)
        elif inner == "cross":
            a = 45 if cross_slant else 0
            r = 1.4 if cross_slant != slant else 1.0
            s.line(*polar(r, a), *polar(r, a + 180))
            s.line(*polar(r, a + 90), *polar(r, a + 270))
        elif inner == "line":
            s.line(-1, 0, 1, 0)
    return draw


def draw_quota(variant):
    def draw(s):
        s.lines([(0, 0), (-0.8, 1.2), (0.8, 1.2)], closed=True)
        s.line(0, 0, 16.0, 0)
        s.line(-1.0, 0, 1.0, 0)
        if variant == 1:
            s.fit(xmin=-3.536, xmax=16.464)
        else:
            s.arc(0, 0, 0.5, 180, 360)
    return draw


def draw_termine_proprieta(s):
    s.polyline([(-1.0, 0.0), (1.0, 0.0), (0.7, 2.0), (-0.7, 2.0)], closed=True)
    s.line(-0.7, 2.0, 0.0, 2.681)
    s.line(0.7, 2.0, 0.0, 2.681)
    s.line(-0.5, 1.0, 0.5, 1.0)
    s.line(0.0, 0.5, 0.0, 1.5)
    s.fit(-1.337, 1.337, 0.0, 2.681, uniform=False)
    s.box = (-1.337, 0.0, 1.337, 2.681)


def draw_termine_territorio(s):
    s.polyline([(-1.0, 0.0), (1.0, 0.0), (1.0, 1.5), (0.0, 2.3), (-1.0, 1.5)], closed=True)
    s.line(-0.6, 1.0, 0.6, 1.0)


def draw_triangolo(s):
    s.polyline([(0.0, 1.0), (-0.866, -0.5), (0.866, -0.5)], closed=True)


def draw_unione(s):
    s.circle(-1, 0, 0.5)
    s.circle(1, 0, 0.5)
    s.line(-0.5, 0, 0.5, 0)


def draw_nord(variant):
    def draw(s):
        if variant == 1:
            s.circle(0, 0, 1.5)
            s.lines([(0, 1.8), (-0.5, -1.2), (0, -0.6), (0.5, -1.2)], closed=True)
        elif variant == 2:
            s.polyline([(0, 2), (-0.6, -1), (0, -0.4)], closed=True)
            s.lines([(0, 2), (0.6, -1), (0, -0.4)])
        elif variant == 3:
            s.circle(0, 0, 1.0)
            s.line(0, -1.4, 0, 2.2)
            s.lines([(-0.3, 1.7), (0, 2.2), (0.3, 1.7)])
        elif variant == 4:
            s.arc(0, 0, 1.2, 100, 80)
            s.lines([(0, 2.0), (-0.4, 0.6), (0.4, 0.6)], closed=True)
            s.line(0, 0.6, 0, -1.2)
        else:
            s.lines([(0, 2), (-0.8, -1.2), (0, -0.5), (0.8, -1.2)], closed=True)
            s.line(0, 2, 0, -0.5)
        # the letter N above
        letter = [(-0.2, 2.4), (-0.2, 2.9), (0.2, 2.4), (0.2, 2.9)]
        s.polyline(letter) if variant < 5 else s.lines(letter)
    return draw


def draw_stemma(s):
    """The emblem: a five-pointed star on a cogwheel, inside an olive and an oak branch,
    tied by a ribbon. 771 lines."""
    star = [polar(1.6 if i % 2 == 0 else 0.65, 90 + 36 * i) for i in range(10)]
    s.lines(star, closed=True)  # 10
    for i in range(0, 10, 2):
        s.line(0, 0, *star[i])  # 5
    teeth = 20
    cog = []
    for i in range(teeth):
        a = 360.0 * i / teeth
        w = 360.0 / teeth / 4
        cog += [polar(3.4, a - w * 1.5), polar(3.9, a - w), polar(3.9, a + w), polar(3.4, a + w * 1.5)]
    s.lines(cog, closed=True)  # 80
    s.ring(0, 0, 2.2, 2.2, 40)  # 40
    for i in range(teeth // 2):  # spokes
        a = 360.0 * (i + 0.5) / (teeth // 2)
        s.line(*polar(2.2, a), *polar(3.4, a))  # 10
    # branches: a stem and leaves on either side, left olive, right oak
    used = len(s.entities)
    ribbon = 44
    leaf_budget = 771 - used - ribbon - 2 * 30
    stem_pts = 30
    for side in (-1, 1):
        stem = [(side * 5.6 * math.cos(math.radians(-70 + 150 * t / stem_pts)),
                 -1.5 + 6.5 * math.sin(math.radians(-70 + 150 * t / stem_pts)) * 0.9)
                for t in range(stem_pts + 1)]
        s.lines(stem)  # 30
    leaves = leaf_budget // 2
    rng = Rng(89)
    for side in (-1, 1):
        count = leaves if side < 0 else leaf_budget - leaves
        per_leaf = 6
        n = count // per_leaf
        for k in range(n):
            t = (k + 0.5) / n
            a = math.radians(-70 + 150 * t)
            bx, by = side * 5.6 * math.cos(a), -1.5 + 6.5 * math.sin(a) * 0.9
            out = 1 if k % 2 else -1
            la = math.atan2(by + 1.5, bx) + out * 0.5 * side
            ln = 1.0 * rng.between(0.8, 1.1)
            tip = (bx + ln * math.cos(la), by + ln * math.sin(la))
            nx, ny = -math.sin(la) * 0.25, math.cos(la) * 0.25
            mid1 = (bx + 0.5 * ln * math.cos(la) + nx, by + 0.5 * ln * math.sin(la) + ny)
            mid2 = (bx + 0.5 * ln * math.cos(la) - nx, by + 0.5 * ln * math.sin(la) - ny)
            s.lines([(bx, by), mid1, tip, mid2, (bx, by)])  # 4
            s.line(bx, by, *tip)  # 5
            s.line(mid1[0], mid1[1], mid2[0], mid2[1])  # 6
        for k in range(count - n * per_leaf):
            t = (k + 0.3) / max(1, count - n * per_leaf)
            a = math.radians(-70 + 150 * t)
            bx, by = side * 5.6 * math.cos(a), -1.5 + 6.5 * math.sin(a) * 0.9
            s.line(bx, by, bx * 1.05, by + 0.1)
    # the ribbon below
    rib = ellipse(0, -4.0, 4.5, 1.2, ribbon // 2, 200, 340)
    s.lines(rib)
    rib2 = ellipse(0, -3.6, 4.0, 1.0, ribbon - len(rib) + 1, 205, 335)
    s.lines(rib2)
    s.fit(-6.521, 6.454, -8.495, 6.664, uniform=False)
    s.box = (-6.521, -8.495, 6.454, 6.664)


# The stones take up the arcs the table needs: (rounded right, rounded left).
ROCKS = [0, 0]


def balance(symbols):
    """"Roccie " takes up the arcs through angle 0, Albero 18 the other arcs, Albero 20 the lines, "Persona 12" the vertices."""
    def count(pred):
        return sum(pred(e) for s in symbols for e in s.entities)

    arcs = count(lambda e: e.type == 4)
    through0 = count(lambda e: e.type == 4 and e.arc_end < e.y2)
    ROCKS[0] = 88 - through0
    ROCKS[1] = 6
    draw_roccie(symbols[55])
    cloud_tree(symbols[17], TREES[18][1], 461 - arcs - sum(ROCKS))
    side_tree(symbols[19], TREES[20][1], 13727 - count(lambda e: e.type == 1))
    # Persona 12: a person in polylines with a shadow of 27 vertices (the longest
    # polyline); the head's outline takes the vertices left over.
    need = 227 - count(lambda e: len(e.vertices)) - 15 - 27
    person_poly(symbols[37], 0.2, 0.3, head_segments=need - 2)
    shadow = ellipse(0.0, 0.0, 0.4, 0.07, 26, 0, 360)
    symbols[37].polyline(shadow)


# Symbols whose boxes the table fixes, or that hang off their point (a level mark
# with its leader): the others are centred on their point.
PLACED = {1, 9, 21, 22, 37, 51, 59, 62, 70, 78, 79, 80, 89}

DRAWINGS = {}
for _n in range(1, 20):
    if _n != 18:
        DRAWINGS[_n] = albero(_n)
DRAWINGS[21] = draw_auto1
for _v in range(2, 8):
    DRAWINGS[19 + _v + 1] = draw_car(_v)
DRAWINGS[28] = draw_bus
DRAWINGS[29] = draw_caditoia(1)
DRAWINGS[30] = draw_caditoia(2)
for _v in range(1, 5):
    DRAWINGS[30 + _v] = draw_truck(_v)
# people: 35 "Persona 1", 36..38 "Persona 10".."12", 39..46 "Persona 2".."9"
DRAWINGS[35] = draw_person(0)
DRAWINGS[36] = lambda s: person_poly(s, -0.15, 0.45)
DRAWINGS[37] = draw_persona11
for _i, _n in enumerate(range(39, 46)):
    DRAWINGS[_n] = draw_person(_i % 4, _i)
DRAWINGS[46] = lambda s: person_poly(s, 0.1, -0.2)
DRAWINGS[47] = draw_pozzetto("by pass")
DRAWINGS[48] = draw_pozzetto("grassi")
DRAWINGS[49] = draw_pozzetto("imhoff")
DRAWINGS[50] = draw_pozzetto("ispezione")
DRAWINGS[51] = draw_pluviali
DRAWINGS[52] = draw_pozzetto("raccolta")
DRAWINGS[53] = draw_pozzetto("sub")
DRAWINGS[54] = draw_pozzetto("1")
DRAWINGS[55] = draw_pozzetto("2")
DRAWINGS[57] = draw_rosa(True)
DRAWINGS[58] = draw_rosa(False)
DRAWINGS[59] = draw_ancora
DRAWINGS[60] = draw_asterisco
DRAWINGS[61] = draw_caposaldo
DRAWINGS[62] = draw_cerchio
DRAWINGS[63] = draw_cerchio_croce(True)
DRAWINGS[64] = draw_cerchio_croce(False)
DRAWINGS[65] = draw_cerchio_linea
DRAWINGS[66] = draw_croce(False)
DRAWINGS[67] = draw_croce(True)
DRAWINGS[68] = draw_graffa
DRAWINGS[69] = draw_linea_doppia
DRAWINGS[70] = draw_quadrato
DRAWINGS[71] = draw_quadrato_x("circle")
DRAWINGS[72] = draw_quadrato_x("circle line")
DRAWINGS[73] = draw_quadrato_x("cross")
DRAWINGS[74] = draw_quadrato_x("cross", cross_slant=True)
DRAWINGS[75] = draw_quadrato_x("cross", slant=True)
DRAWINGS[76] = draw_quadrato_x("cross", slant=True, cross_slant=True)
DRAWINGS[77] = draw_quadrato_x("line")
DRAWINGS[78] = draw_quota(1)
DRAWINGS[79] = draw_quota(2)
DRAWINGS[80] = draw_termine_proprieta
DRAWINGS[81] = draw_termine_territorio
DRAWINGS[82] = draw_triangolo
DRAWINGS[83] = draw_unione
for _v in range(1, 6):
    DRAWINGS[83 + _v] = draw_nord(_v)
DRAWINGS[89] = draw_stemma

PEOPLE = ["Poples 1", "Peoples 10", "Peoples 11", "Peoples 12"] + [f"Peoples {i}" for i in range(2, 10)]

NAMES = (
    [(f"Albero {i}", f"Tree {i}", "TREE") for i in range(1, 21)]
    + [(f"Auto {i}", f"Car {i}", "CAR") for i in range(1, 8)]
    + [("Autobus", "Bus 1", "CAR"), ("Caditoia 1", "Architectural 1", "ARC"),
       ("Cadiotia 2", "Architectural 2", "ARC")]
    + [(f"Camion {i}", f"Truck {i}", "CAR") for i in range(1, 5)]
    + [(it, en, "PEO") for it, en in zip(
        ["Persona 1", "Persona 10", "Persona 11", "Persona 12"]
        + [f"Persona {i}" for i in range(2, 10)], PEOPLE)]
    + [("Pozzetto by pass", "Well 3", "TOPO"), ("Pozzetto condensa grassi", "Well 4", "TOPO"),
       ("Pozzetto imhoff ", "Well imhoff 5", "TOPO"), ("Pozzetto Ispezione", "Well 6", "TOPO"),
       ("Pozzetto pluviali", "Well 7", "TOPO"), ("Pozzetto raccolta", "Well 8", "TOPO"),
       ("Pozzetto sub irrigazione", "Well 9", "TOPO"), ("Pozzetto 1", "Well 1", "TOPO"),
       ("Pozzetto 2", "Well 2", "TOPO"), ("Roccie ", "Stones ", "MISC"),
       ("Rosa dei venti complessa 1", "N-E-S-W 1", "TOPO"),
       ("Rosa dei venti semplice", "N-E-S-W 2", "TOPO"), ("Ancora", "Anchor", "MISC"),
       ("Asterisco", "Asterisk", "MISC"), ("Caposaldo", "Misc Symb 1", "MISC"),
       ("Cerchio", "Circle", "MISC"), ("Cerchio croce grande", "Circle cross big", "TOPO"),
       ("Cerchio croce piccola", "Circle cross small", "TOPO"),
       ("Cerchio Linea", "Circle line", "TOPO"), ("Croce dritta", "Cross", "TOPO"),
       ("Croce Inclinata", "Cross slope", "TOPO"), ("Graffa", "Brace 1", "MISC"),
       ("Linea doppia", "Double line", "TOPO"), ("Quadrato", "Square", "TOPO"),
       ("Quadrato Cerchio", "Square circle", "TOPO"),
       ("Quadrato cerchio linea", "Square circle line", "TOPO"),
       ("Quadrato croce dritta", "Square cross", "TOPO"),
       ("Quadrato croce inclinata", "Square cross slope", "TOPO"),
       ("Quadrato inclinato croce", "Square slope, cross straight", "TOPO"),
       ("Quadrato inclinato croce inclinata", "Square slope, cross slope", "TOPO"),
       ("Quadrato Linea", "Square line", "TOPO"), ("Quota 1", "Elevation 1", "TOPO"),
       ("Quota 2", "Elevation 2", "TOPO"), ("Termine Proprietà", "Boundary property", "TOPO"),
       ("Termine territorio", "Boundary land", "TOPO"), ("Triangolo", "Triangle", "TOPO"),
       ("Unione", "Join/Link", "TOPO")]
    + [(f"Nord {i}", f"North {i}", "TOPO") for i in range(1, 6)]
    + [("Stemma Repubblica Italiana", "Gouvernment Symbol ", "MISC")]
)
