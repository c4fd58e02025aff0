#!/usr/bin/env python3
"""Writes the game's object templates: GameRoot, planes, bullets, actor prefabs and the
30 level templates (content/Resources/...). Run it after changing a layout; the output
is committed. One world unit is one design pixel: the camera shows 720 x 1280 units.

Levels get harder along the group sequence: longer courses, denser rows, stronger
blocks (hpStand and coefficient), fewer gaps and more moving groups. Full rows are walls:
blocks far too strong to shoot through in time, with one weak block and often a gap to fly
through, so a plane that never steers meets a wall it cannot break from the second level
on, while one that steers flies round it."""

import json
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.join(HERE, "Resources")

BLOCK_LAYER = 8     # blocks the plane stops at (its move test uses this layer)
COIN_LAYER = 9
PLANE_LAYER = 10
BULLET_LAYER = 11
CARRIER_LAYER = 12
EVENT_LAYER = 13

COLUMNS = [-288, -144, 0, 144, 288]
CENTRE = 2  # the column a plane that never steers flies in
ROW_GAP = 270
FIRST_ROW = 900  # above the top edge (642): rows scroll in
# The block art fills its 128 px square to 127 px with corners rounded 26 px; a 120 px box
# lies inside the art on every side and leaves out most of the empty corners.
BLOCK_AREA = 120
# The plane's fuselage is about 22 px across at the middle of a 110 px sprite.
PLANE_CORE = 11

# Hit points. The game gives a block (10 x level - 4) x hpStand x coefficient x lines hit
# points, times a roll of 1 to 1.5, where lines is the plane's bullet lines (the level on a
# first run, at most 3). The coefficient takes the level and the lines back out, so a
# block's hit points grow by HP_GROWTH a level from HP_BASE x hpStand: about as fast as the
# plane's damage grows with its lines, power-ups and upgrades, a little faster further on.
HP_BASE = 16
HP_GROWTH = 0.5
# A wall block's hpStand: at every level several seconds of the plane's fire.
WALL = 20


def level_coefficient(n):
    return round(HP_BASE * (1 + HP_GROWTH * (n - 1)) / ((10 * n - 4) * min(n, 3)), 5)


def write(path, data):
    full = os.path.join(RES, path + ".json")
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def game_root():
    write("GameRoot", {
        "name": "GameRoot",
        "children": [{
            "name": "Camera", "tag": "MainCamera", "position": [0, 0, 0],
            "components": [{"type": "Camera", "orthographicSize": 640, "backgroundColor": "#101a3a"}],
        }],
    })


BULLETS = {2: 10, 21: 12, 22: 14, 23: 16, 24: 18, 25: 20}
PLANES = {  # id: (lines at start, max lines, line distance, attackPower, attackSpeed)
    1: (1, 3, 30, 6, 6), 11: (1, 3, 28, 6, 7), 12: (1, 3, 32, 7, 6),
    13: (1, 4, 26, 6, 6), 14: (2, 3, 34, 7, 5), 15: (2, 4, 30, 8, 6),
}


def bullets():
    for bid, attack in BULLETS.items():
        write("Bullet/Bullet%d" % bid, {
            "name": "Bullet", "layer": BULLET_LAYER,
            "components": [
                {"type": "RigidBody2D", "bodyType": "kinematic"},
                {"type": "BoxTrigger2D", "size": [14, 36]},
                {"type": "SpriteRenderer", "sprite": "Art/bullets/bullet_%d" % bid, "size": [24, 48],
                 "sortingOrder": 4},
                {"type": "BulletObject", "attack": attack, "moveSpeed": 1700},
            ],
        })


def planes():
    for pid, (lines, max_lines, dis, power, speed) in PLANES.items():
        write("Plane/Plane%d" % pid, {
            "name": "Plane",
            "children": [
                {"name": "Body", "layer": PLANE_LAYER,
                 "components": [
                     {"type": "RigidBody2D", "bodyType": "kinematic"},
                     # What a block kills: a small core on the fuselage, well inside the drawn
                     # plane, as the genre has it; wings and nose pass a block's corner.
                     {"type": "CircleTrigger2D", "radius": PLANE_CORE},
                     {"type": "SpriteRenderer", "sprite": "Art/planes/plane_%d" % pid, "size": [110, 110],
                      "sortingOrder": 6},
                     # offSize: half the drawn plane across, so the whole plane stays on screen
                     # and its wings do not steer into a block.
                     {"type": "PlayerControl", "offSize": [55, 40], "startHeight": 200, "attackLine": lines,
                      "fireSound": "Sounds/shot", "_muzzle": "Muzzle", "children": ["Muzzle"]},
                 ],
                 "children": [{"name": "invincible", "active": False, "components": [
                     {"type": "SpriteRenderer", "shape": "ellipse", "size": [150, 150],
                      "color": [0.4, 0.9, 1.0, 0.35], "sortingOrder": 7}]}]},
                {"name": "Muzzle", "components": [
                    {"type": "MuzzleNormal", "cacheCount": 10,
                     "muzzleData": {"firePoint": [0, 60, 0], "bulletid": 2, "fireLineDis": dis,
                                    "maxLine": max_lines, "attackPower": power, "attackSpeed": speed}}]},
            ],
        })


def prefabs():
    write("prefab/Boom", {
        "name": "Boom",
        "components": [
            {"type": "ParticleSystem", "playOnAwake": False, "duration": 0.1, "burst": 26, "rate": 0,
             "lifetime": [0.25, 0.55], "speed": [180, 480], "startSize": 20, "endSize": 3,
             "startColor": [1, 0.85, 0.3, 1], "endColor": [1, 0.3, 0.1, 0], "sortingOrder": 8},
            {"type": "EffectObject"},
        ],
    })
    write("prefab/Block", {
        "name": "Block", "layer": BLOCK_LAYER,
        "components": [
            {"type": "SpriteRenderer", "sprite": "Art/game/block", "size": [128, 128], "sortingOrder": 2},
            {"type": "BoxTrigger2D", "size": [BLOCK_AREA, BLOCK_AREA]},
        ],
        "children": [{"name": "hp", "components": [
            {"type": "Text", "text": "0", "fontSize": 40, "color": "#ffffff", "outlineColor": "#18203aff",
             "outlineWidth": 3, "sortingOrder": 3}]}],
    })
    write("prefab/Coin", {
        "name": "Coin", "layer": COIN_LAYER,
        "components": [
            {"type": "SpriteRenderer", "sprite": "Art/game/coin", "size": [64, 64], "sortingOrder": 2},
            {"type": "CircleTrigger2D", "radius": 32},
        ],
    })
    for kind in ["power", "speed", "lines", "scroll", "invincible"]:
        write("prefab/Carrier_%s" % kind, {
            "name": "Carrier", "layer": CARRIER_LAYER,
            "components": [
                {"type": "SpriteRenderer", "sprite": "Art/game/carrier_%s" % kind, "size": [90, 90],
                 "sortingOrder": 3},
                {"type": "CircleTrigger2D", "radius": 45},
            ],
        })
    write("prefab/Background", {"name": "Background", "components": [
        {"type": "SpriteRenderer", "sprite": "Art/game/background", "size": [720, 1280], "sortingOrder": -20}]})
    # A tile of sky with a few clouds in it, drawn at the art's own proportions (2:1).
    def cloud_tile(name, clouds, alpha, order):
        write("prefab/%s" % name, {"name": name, "children": [
            {"name": "cloud%d" % i, "position": [x, y, 0], "components": [
                {"type": "SpriteRenderer", "sprite": "Art/game/cloud", "size": [w, w / 2],
                 "color": [1, 1, 1, alpha], "sortingOrder": order, "flipX": i % 2 == 1}]}
            for i, (x, y, w) in enumerate(clouds)]})
    cloud_tile("Clouds", [(-210, 420, 300), (190, 80, 360), (-120, -330, 260), (230, -560, 220)], 0.35, -10)
    cloud_tile("Haze", [(150, 500, 420), (-180, -150, 480)], 0.18, -5)


CARRIERS = {  # kind: (friendType, data, time)
    "power": (1, 3, 0), "speed": (2, 2, 0), "lines": (3, 1, 0), "scroll": (4, 0.5, 3), "invincible": (5, 0, 4),
}


class Level:
    def __init__(self, number, rng):
        self.n = number
        self.rng = rng
        self.children = []  # objects under the moving part
        self.groups = 0

    def block(self, x, y, hp, kind=1, gold=0, coefficient=1.0, weak_colour=True):
        # usMinHp paints a block that rolled its least hit points green: an easy target.
        return {"template": "prefab/Block", "name": "b", "position": [x, y, 0], "components": [
            {"type": "EnemyObject", "enemyType": kind, "hpStand": hp, "coefficient": coefficient,
             "goldStand": gold, "usMinHp": weak_colour, "hitSound": "Sounds/hit", "deadSound": "Sounds/explosion",
             "boomEffectPfb": "prefab/Boom", "offSize": [0, 70]}]}

    def coin(self, x, y):
        return {"template": "prefab/Coin", "name": "coin", "position": [x, y, 0], "components": [
            {"type": "EnemyNormal2D", "hitSound": "Sounds/coin", "deadSound": "Sounds/coin", "offSize": [0, 40],
             "data": {"hpFollowLevel": False, "hpStand": 1, "goldStand": 5, "colorFollowHp": False}}]}

    def group(self, members, speed=(0, 0, 0)):
        self.groups += 1
        name = "g%d" % self.groups
        self.children.append({"name": name, "components": [
            {"type": "NpcGroup", "autoSeachChild": True, "selfMoveSpeed": list(speed)}], "children": members})
        return name

    def carrier(self, kind, x, y):
        ftype, data, time = CARRIERS[kind]
        self.children.append({"template": "prefab/Carrier_%s" % kind, "name": "carrier_" + kind,
                              "position": [x, y, 0], "components": [
            {"type": "FriendlyNpcObject", "friendType": ftype, "data": data, "time": time,
             "hitSound": "Sounds/powerup", "offSize": [0, 50]}]})

    def event(self, y, group, kind):
        self.children.append({"name": "event_" + group, "layer": EVENT_LAYER, "position": [0, y, 0],
                              "components": [{"type": "BoxTrigger2D", "size": [720, 24]},
                                             {"type": "NpcActionEvent", "npcevent": kind, "group": "move/" + group}]})

    def row(self, y, hp_lo, hp_hi, gaps, coefficient, wall=False):
        cols = list(range(len(COLUMNS)))
        open_cols = set(self.rng.sample(cols, gaps))
        members = []
        weakest = self.rng.choice([c for c in cols if c not in open_cols]) if gaps < len(cols) else None
        if wall:
            # The first level's walls leave the centre weak, to be shot through; later ones
            # put a wall block there and leave the way through in the inner columns beside
            # it (the edges are where the pairs before a wall stand).
            inner = [CENTRE - 1, CENTRE + 1]
            if self.n == 1:
                open_cols = set(self.wall_rng.sample(inner, gaps))
                weakest = CENTRE
            else:
                self.wall_rng.shuffle(inner)
                open_cols = set(inner[:gaps])
                weakest = inner[gaps] if gaps < len(inner) else None
        for c in cols:
            if c in open_cols:
                continue
            hp = self.rng.randint(hp_lo, hp_hi)
            kind = 1
            gold = self.rng.randint(0, 2)
            if c == weakest:
                hp = max(1, hp_lo // 2)  # a way through for a careful pilot
            elif wall:
                hp, gold = WALL, 4
            roll = self.rng.random()
            if roll < 0.08 and not (wall and c == CENTRE and self.n > 1):
                kind, gold, hp = 4, 10, 2  # a gold block: one hit
            is_wall = wall and kind == 1 and c != weakest
            members.append(self.block(COLUMNS[c], y, hp, kind, gold, coefficient, weak_colour=not is_wall))
        return members

    def build(self):
        n, rng = self.n, self.rng
        rows = 9 + n                       # longer courses further on
        # Hit points also grow with the level and the line count in the game itself
        # ((10 x level - 4) x line), so the base values here rise only slowly; the layout's
        # hazards (full rows, taller stacks, tighter spacing) come in by chance growing
        # with the level rather than all at one level, so the difficulty has no steps.
        hp_lo, hp_hi = 1, 2 + n // 8
        # The upper bound steps up every eighth level; rows keep the bound before the step
        # by a chance that falls through the eight levels after it, so no level meets the
        # step at once. A generator of its own, so the layout's other draws stay as they were.
        step_rng = random.Random(5000 + n)
        self.wall_rng = random.Random(7000 + n)
        keep_chance = (8 - n % 8) / 8
        coefficient = level_coefficient(n)
        y = FIRST_ROW
        carrier_kinds = list(CARRIERS)
        for r in range(rows):
            pattern = (r + n) % 6
            row_hi = max(hp_lo, hp_hi - (1 if step_rng.random() < keep_chance else 0))
            if pattern == 0:
                # a full or nearly full row of blocks
                gaps = 0 if rng.random() < max(0, n - 6) / 40 else 1
                self.group(self.row(y, hp_lo, row_hi, gaps, coefficient, wall=True))
            elif pattern == 1:
                # coins in a wave
                for i, x in enumerate(COLUMNS):
                    self.children.append(self.coin(x, y + 40 * (i % 2)))
            elif pattern == 2:
                # a stars group: hit the star, the whole group goes
                star_col = rng.randrange(len(COLUMNS))
                members = []
                for c, x in enumerate(COLUMNS):
                    if c == star_col:
                        members.append(self.block(x, y, hp_lo, 2, 3, coefficient))
                    elif rng.random() < 0.7:
                        members.append(self.block(x, y, hp_hi, 1, 1, coefficient))
                self.group(members)
            elif pattern == 3:
                # downbox columns: stacks of two or three
                cols = rng.sample(range(len(COLUMNS)), 2 + (rng.random() < (n - 8) / 20))
                height = 2 + (rng.random() < (n - 12) / 20)
                for c in cols:
                    stack = [self.block(COLUMNS[c], y + k * 130, hp_lo + k, 3, 1, coefficient)
                             for k in range(height)]
                    self.group(stack)
                y += 130
            elif pattern == 4:
                # a group that starts moving when the plane reaches its event point
                members = self.row(y, hp_lo, row_hi, 2, coefficient)
                speed = (0, -120 - 3 * n, 0) if r % 2 else (0, -60, 0)
                name = self.group(members, speed)
                self.event(y - 600, name, 1)
            else:
                # a carrier and a loose pair of blocks; late levels add a kill point
                kind = carrier_kinds[(r // 6 + n) % len(carrier_kinds)]
                self.carrier(kind, rng.choice(COLUMNS), y)
                pair = [self.block(COLUMNS[0], y + 120, hp_hi, 1, 1, coefficient),
                        self.block(COLUMNS[-1], y + 120, hp_hi, 1, 1, coefficient)]
                name = self.group(pair)
                if n > 20 and rng.random() < 0.3:
                    self.event(y - 500, name, 2)
            y += ROW_GAP + max(0, 48 - 3 * n)
        end_y = y + 400
        move = {"name": "move", "components": [{"type": "LevelNode", "autoSeachChild": True}],
                "children": [{"name": "start", "position": [0, -640, 0]},
                             {"name": "end", "position": [0, end_y, 0]}] + self.children}
        layers = {"name": "static", "components": [{"type": "LayerGroup", "autoSeachChild": True}], "children": [
            {"name": "sky", "components": [{"type": "SceneLayer", "temp": "prefab/Background", "magnitude": 1280,
                                            "moveSpeed": [0, -40, 0]}]},
            {"name": "clouds", "components": [{"type": "SceneLayer", "temp": "prefab/Clouds", "magnitude": 1280,
                                               "moveSpeed": [0, -160, 0], "followLevelSpeed": True}]},
        ]}
        if n % 3 == 0:
            layers["children"].append({"name": "haze", "components": [
                {"type": "SceneLayer", "temp": "prefab/Haze", "magnitude": 1280, "moveSpeed": [0, -260, 0],
                 "followLevelSpeed": True}]})
        return {"name": "Level%d" % n,
                "components": [{"type": "LevelGroup", "moveSpeed": [0, -360, 0], "moveNode": "move",
                                "start": "move/start", "end": "move/end", "staticNode": "static",
                                "autoSeachChild": True}],
                "children": [layers, move]}


def levels():
    for n in range(1, 31):
        write("Level/Level%d" % n, Level(n, random.Random(1000 + n)).build())


if __name__ == "__main__":
    game_root()
    bullets()
    planes()
    prefabs()
    levels()
