"""Reference bytes and picks of the decorations, independent of the engine.

Writes into the folder given:
- arrow_stored.bin, box_stored.bin: the 88- and 72-byte store records of the arrow pushed
  from (2, 2, 4) to (4, 4, 8) with radius 0.05 and colour (10, 20, 30, 255), and of the
  box pushed between (4, -2, 8) and (-2, 6, 0) with edge radius 0.02 and colour
  (1, 2, 3, 4), in a project of voxel size (2, 2, 4): positions divided, w 1, the length
  between the divided points, the selected colour white;
- older_arrow.bin, older_box.bin: the same marks as records of the older form (positions
  not divided), with ids 7 and 3, and converted_arrow.bin, converted_box.bin: what they
  become in the current form;
- world_arrows.bin, world_boxes.bin: the shared lists after those pushes and one more
  arrow from (0, 0, 0) to (3, 4, 0) (radius 0.1, colour (0, 255, 0, 255)): an int32 count,
  then the records as held in memory (project space);
- pick_arrows.f32: 30 arrows of 10 float32 (a xyz, b xyz, shaft radius, stretch start and
  end, length); pick_points.f32: 40 points; arrow_picks.u8: for each arrow and point
  whether the point selects the arrow (float64: t = (B-A).(p-A) / L^2 within the stretch
  and |(p-A) x (B-A)| / L <= radius; cases within 1e-3 of either bound are moved off it);
- pick_boxes.f32: 20 boxes (min xyz, max xyz); box_points.f32: 40 points, some exactly on
  faces; box_picks.u8: whether each point lies in each box, faces included."""
import struct
import sys

import numpy as np

folder = sys.argv[1]
rng = np.random.default_rng(107)
WHITE = (255, 255, 255, 255)


def f32(x):
    return float(np.float32(x))


def arrow(a, b, stretch, color, alternative, length, a_radius, b_radius, ident):
    return struct.pack("<4f4f2f4i4i3fi", *a, *b, *stretch, *color, *alternative, length,
                       a_radius, b_radius, ident)


def box(lo, hi, color, alternative, edge, ident):
    return struct.pack("<4f4f4i4ifi", *lo, *hi, *color, *alternative, edge, ident)


def save(name, data):
    with open(f"{folder}/{name}", "wb") as f:
        f.write(data)


voxel = np.array([2.0, 2.0, 4.0])
a, b = np.array([2.0, 2.0, 4.0]), np.array([4.0, 4.0, 8.0])
sa, sb = a / voxel, b / voxel
save("arrow_stored.bin", arrow((*sa, 1), (*sb, 1), (0, 1), (10, 20, 30, 255), WHITE,
                               f32(np.linalg.norm(sb - sa)), f32(0.001), f32(0.05), 0))
p, q = np.array([4.0, -2.0, 8.0]), np.array([-2.0, 6.0, 0.0])
lo, hi = np.minimum(p, q), np.maximum(p, q)
save("box_stored.bin", box((*(lo / voxel), 1), (*(hi / voxel), 1), (1, 2, 3, 4), WHITE,
                           f32(0.02), 0))
save("older_arrow.bin", arrow((*a, 1), (*b, 1), (0, 1), (10, 20, 30, 255), WHITE,
                              f32(np.linalg.norm(b - a)), f32(0.001), f32(0.05), 7))
save("older_box.bin", box((*lo, 1), (*hi, 1), (1, 2, 3, 4), WHITE, f32(0.02), 3))
save("converted_arrow.bin", arrow((*sa, 1), (*sb, 1), (0, 1), (10, 20, 30, 255), WHITE,
                                  f32(np.linalg.norm(sb - sa)), f32(0.001), f32(0.05), 7))
save("converted_box.bin", box((*(lo / voxel), 1), (*(hi / voxel), 1), (1, 2, 3, 4), WHITE,
                              f32(0.02), 3))

second = arrow((0, 0, 0, 1), (3, 4, 0, 1), (0, 1), (0, 255, 0, 255), WHITE, 5.0, f32(0.001),
               f32(0.1), 1)
first = arrow((*a, 1), (*b, 1), (0, 1), (10, 20, 30, 255), WHITE,
              f32(np.linalg.norm(b - a)), f32(0.001), f32(0.05), 0)
save("world_arrows.bin", struct.pack("<i", 2) + first + second)
save("world_boxes.bin", struct.pack("<i", 1) +
     box((*lo, 1), (*hi, 1), (1, 2, 3, 4), WHITE, f32(0.02), 0))

# Arrow picks.
arrows = []
for k in range(30):
    a = rng.uniform(-1, 1, 3)
    b = a + rng.normal(size=3) * rng.uniform(0.2, 1.0)
    radius = rng.uniform(0.05, 0.3)
    start, end = (0.0, 1.0) if k % 3 else tuple(sorted(rng.uniform(0, 1, 2)))
    arrows.append([*a, *b, radius, start, end])
arrows = np.asarray(arrows, dtype=np.float32).astype(np.float64)
lengths = np.linalg.norm(arrows[:, 3:6] - arrows[:, 0:3], axis=1).astype(np.float32)
points = []
for k in range(40):
    # Most points near some arrow, so that both answers occur.
    a, b = arrows[k % 30, 0:3], arrows[k % 30, 3:6]
    points.append(a + rng.uniform(-0.2, 1.2) * (b - a) + rng.normal(size=3) * 0.06)
points = np.asarray(points, dtype=np.float32).astype(np.float64)


def pick(arrow_row, length, point):
    a, b = arrow_row[0:3], arrow_row[3:6]
    t = (b - a) @ (point - a) / length ** 2
    d = np.linalg.norm(np.cross(point - a, b - a)) / length
    return t, d


for i in range(30):
    for j in range(40):
        for _ in range(100):
            t, d = pick(arrows[i], float(lengths[i]), points[j])
            near = (abs(t - arrows[i, 7]) < 1e-3 or abs(t - arrows[i, 8]) < 1e-3 or
                    abs(d - arrows[i, 6]) < 1e-3)
            if not near:
                break
            points[j] = (points[j] + rng.normal(size=3) * 0.01).astype(np.float32)
picks = np.zeros((30, 40), dtype=np.uint8)
for i in range(30):
    for j in range(40):
        t, d = pick(arrows[i], float(lengths[i]), points[j])
        picks[i, j] = arrows[i, 7] <= t <= arrows[i, 8] and d <= arrows[i, 6]
save("pick_arrows.f32", np.column_stack([arrows, lengths]).astype(np.float32).tobytes())
save("pick_points.f32", points.astype(np.float32).tobytes())
save("arrow_picks.u8", picks.tobytes())

# Box picks, faces included.
corners = rng.uniform(-1, 1, (20, 2, 3)).astype(np.float32)
boxes = np.concatenate([corners.min(axis=1), corners.max(axis=1)], axis=1)
box_points = rng.uniform(-1, 1, (40, 3)).astype(np.float32)
for j in range(0, 40, 4):  # on a face of some box
    k = j % 20
    box_points[j] = (boxes[k, 0:3] + boxes[k, 3:6]) / 2
    box_points[j, j % 3] = boxes[k, 3 + j % 3] if j % 8 else boxes[k, j % 3]
inside = np.all((box_points[None, :, :] >= boxes[:, None, 0:3]) &
                (box_points[None, :, :] <= boxes[:, None, 3:6]), axis=2).astype(np.uint8)
save("pick_boxes.f32", boxes.astype(np.float32).tobytes())
save("box_points.f32", box_points.tobytes())
save("box_picks.u8", inside.tobytes())
