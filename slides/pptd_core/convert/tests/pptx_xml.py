"""Reading a PPTX's slide XML for the tests' independent oracles: element names
without their namespace, children and descendants by name, numbers, shape boxes
and group transforms in points."""
import math

EMU = 12700.0


def local(tag):
    return tag.rsplit('}', 1)[-1]


def child(node, name):
    return next((c for c in node if local(c.tag) == name), None)


def first_desc(node, name):
    return next((d for d in node.iter() if d is not node and local(d.tag) == name), None)


def num(v):
    try:
        return float(v)
    except (TypeError, ValueError):
        return None


def xfrm_box(node):
    """The node's first xfrm as [x, y, w, h] in points; None without a whole one."""
    x = first_desc(node, 'xfrm')
    off, ext = (child(x, 'off'), child(x, 'ext')) if x is not None else (None, None)
    if off is None or ext is None:
        return None
    vals = [num(off.get('x')), num(off.get('y')), num(ext.get('cx')), num(ext.get('cy'))]
    return None if any(v is None for v in vals) else [v / EMU for v in vals]


def group_transform(grp):
    """(offset x, y, child offset x, y, scale x, y, turn in degrees, flip h, flip v,
    centre x, y) of a group; None without a whole xfrm."""
    props = child(grp, 'grpSpPr')
    x = child(props, 'xfrm') if props is not None else None
    parts = [child(x, n) if x is not None else None for n in ('off', 'ext', 'chOff', 'chExt')]
    if any(p is None for p in parts):
        return None
    off, ext, choff, chext = parts
    g = lambda e, a: num(e.get(a)) or 0.0
    sx = 1.0 if g(chext, 'cx') == 0 else g(ext, 'cx') / g(chext, 'cx')
    sy = 1.0 if g(chext, 'cy') == 0 else g(ext, 'cy') / g(chext, 'cy')
    flag = lambda a: x.get(a) in ('1', 'true', 'on')
    return (g(off, 'x') / EMU, g(off, 'y') / EMU, g(choff, 'x') / EMU, g(choff, 'y') / EMU, sx, sy,
            g(x, 'rot') / 60000, flag('flipH'), flag('flipV'),
            (g(off, 'x') + g(ext, 'cx') / 2) / EMU, (g(off, 'y') + g(ext, 'cy') / 2) / EMU)


def out_of_groups(box, chain):
    """The box mapped out of its groups' transforms, innermost first; a turned or
    flipped group carries the box's centre round its own."""
    x, y, w, h = box
    for (ox, oy, cx, cy, sx, sy, turn, fh, fv, gx, gy) in reversed(chain):
        x, y, w, h = ox + (x - cx) * sx, oy + (y - cy) * sy, w * sx, h * sy
        mx, my = x + w / 2 - gx, y + h / 2 - gy
        mx, my = -mx if fh else mx, -my if fv else my
        a = math.radians(turn)
        x = gx + mx * math.cos(a) - my * math.sin(a) - w / 2
        y = gy + mx * math.sin(a) + my * math.cos(a) - h / 2
    return [x, y, w, h]
