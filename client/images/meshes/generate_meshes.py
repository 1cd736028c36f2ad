#!/usr/bin/env python3
"""Writes the 3-D scene's meshes and their textures into client/images/.

  Origin.obj                  sensor origin marker: a UV sphere of radius 0.5
  OriginTexture.png           its texture: latitude bands with a meridian mark
  World_Axis_Globe.obj/.mtl   world axis: a UV globe of radius 1 and three
                              axis rods along +X, +Y and +Z
  Globe & axis combine_1.png  its texture: the globe's grid in the upper half,
                              the axis colours (red X, green Y, blue Z) below

Every vertex has a normal and a texture coordinate. Standard library only;
the output is the same on every run. Run from anywhere:
    python3 client/images/meshes/generate_meshes.py
"""

import math
import os
import struct
import zlib

OUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b); an 8-bit RGB PNG."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Mesh:
    def __init__(self):
        self.v, self.vt, self.vn, self.groups = [], [], [], []

    def group(self, name, material=None):
        self.groups.append((name, material, []))

    def vertex(self, p, uv, n):
        self.v.append(p)
        self.vt.append(uv)
        self.vn.append(n)
        return len(self.v)  # OBJ indices start at 1

    def face(self, *idx):
        self.groups[-1][2].append(idx)

    def write(self, path, header, mtllib=None):
        lines = ["# " + line for line in header]
        if mtllib:
            lines.append("mtllib " + mtllib)
        lines += ["v %.6f %.6f %.6f" % p for p in self.v]
        lines += ["vt %.6f %.6f" % uv for uv in self.vt]
        lines += ["vn %.6f %.6f %.6f" % n for n in self.vn]
        for name, material, faces in self.groups:
            lines.append("o " + name)
            if material:
                lines.append("usemtl " + material)
            lines.append("s 1")
            for f in faces:
                lines.append("f " + " ".join("%d/%d/%d" % (i, i, i) for i in f))
        with open(path, "w", newline="\n") as f:
            f.write("\n".join(lines) + "\n")


def add_sphere(mesh, radius, slices, stacks, v_from=0.0, v_to=1.0):
    """A UV sphere about the origin; texture v runs from v_from (south) to v_to."""
    index = {}
    for j in range(stacks + 1):
        lat = -math.pi / 2 + math.pi * j / stacks
        for i in range(slices + 1):
            lon = 2 * math.pi * i / slices
            n = (math.cos(lat) * math.cos(lon), math.cos(lat) * math.sin(lon), math.sin(lat))
            uv = (i / slices, v_from + (v_to - v_from) * j / stacks)
            index[(i, j)] = mesh.vertex(tuple(radius * c for c in n), uv, n)
    for j in range(stacks):
        for i in range(slices):
            a, b = index[(i, j)], index[(i + 1, j)]
            c, d = index[(i + 1, j + 1)], index[(i, j + 1)]
            if j > 0:
                mesh.face(a, b, c)
            if j < stacks - 1:
                mesh.face(a, c, d)


def add_rod(mesh, axis, length, half, uv_rect):
    """A square rod from the origin along axis (0 x, 1 y, 2 z), textured with uv_rect."""
    u0, v0, u1, v1 = uv_rect

    def place(along, s, t):
        p = [0.0, 0.0, 0.0]
        p[axis] = along
        p[(axis + 1) % 3] = s
        p[(axis + 2) % 3] = t
        return tuple(p)

    def normal(s, t):
        n = [0.0, 0.0, 0.0]
        n[(axis + 1) % 3] = s
        n[(axis + 2) % 3] = t
        return tuple(n)

    # Four sides, each a quad turning counter-clockwise about the axis.
    sides = [((half, -half), (half, half), (1, 0)), ((half, half), (-half, half), (0, 1)),
             ((-half, half), (-half, -half), (-1, 0)), ((-half, -half), (half, -half), (0, -1))]
    for (s0, t0), (s1, t1), n in sides:
        nn = normal(*n)
        a = mesh.vertex(place(0.0, s0, t0), (u0, v0), nn)
        b = mesh.vertex(place(length, s0, t0), (u1, v0), nn)
        c = mesh.vertex(place(length, s1, t1), (u1, v1), nn)
        d = mesh.vertex(place(0.0, s1, t1), (u0, v1), nn)
        mesh.face(a, b, c)
        mesh.face(a, c, d)
    # The cap at the far end.
    cap = [0.0, 0.0, 0.0]
    cap[axis] = 1.0
    corners = [(half, -half), (half, half), (-half, half), (-half, -half)]
    ids = [mesh.vertex(place(length, s, t), (u1, v1), tuple(cap)) for s, t in corners]
    mesh.face(ids[0], ids[1], ids[2])
    mesh.face(ids[0], ids[2], ids[3])


def origin_texture(x, y):
    band = (y * 8) // 64
    base = (230, 230, 230) if band % 2 == 0 else (40, 150, 200)
    if x < 4:  # meridian mark: shows the marker's heading
        return (255, 140, 0)
    return base


AXIS_COLOURS = [(220, 40, 40), (40, 200, 60), (50, 90, 230)]


def globe_texture(x, y):
    # PNG rows run top-down; texture v runs bottom-up. The lower quarter
    # (v < 0.25) holds the three axis colours side by side.
    v = 1.0 - (y + 0.5) / 256
    if v < 0.25:
        return AXIS_COLOURS[min(2, (x * 3) // 256)]
    if x % 32 == 0 or y % 24 == 0:
        return (200, 220, 230)
    return (20, 70, 110)


def main():
    origin = Mesh()
    origin.group("Origin")
    add_sphere(origin, 0.5, 24, 12)
    origin.write(os.path.join(OUT, "Origin.obj"),
                 ["Sensor origin marker: UV sphere of radius 0.5.",
                  "Generated by client/images/meshes/generate_meshes.py."])
    write_png(os.path.join(OUT, "OriginTexture.png"), 64, 64, origin_texture)

    globe = Mesh()
    globe.group("Globe", "Globe")
    add_sphere(globe, 1.0, 32, 16, 0.25, 1.0)
    for axis, name in enumerate("XYZ"):
        globe.group("Axis" + name, "Globe")
        u0 = axis / 3 + 0.02
        u1 = (axis + 1) / 3 - 0.02
        add_rod(globe, axis, 1.6, 0.04, (u0, 0.02, u1, 0.23))
    globe.write(os.path.join(OUT, "World_Axis_Globe.obj"),
                ["World axis: globe of radius 1 with rods along +X (red), +Y (green), +Z (blue).",
                 "Generated by client/images/meshes/generate_meshes.py."],
                mtllib="World_Axis_Globe.mtl")
    with open(os.path.join(OUT, "World_Axis_Globe.mtl"), "w", newline="\n") as f:
        f.write("# Material of World_Axis_Globe.obj.\n"
                "# Generated by client/images/meshes/generate_meshes.py.\n"
                "newmtl Globe\n"
                "Ka 1.000000 1.000000 1.000000\n"
                "Kd 1.000000 1.000000 1.000000\n"
                "Ks 0.000000 0.000000 0.000000\n"
                "d 1.000000\n"
                "illum 1\n"
                "map_Kd Globe & axis combine_1.png\n")
    write_png(os.path.join(OUT, "Globe & axis combine_1.png"), 256, 256, globe_texture)


if __name__ == "__main__":
    main()
