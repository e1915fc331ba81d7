#!/usr/bin/env python3
"""Independent check of converted chart frames: from the PPTX alone, every
slide graphic frame that points at a chart part holding a bar, line, area,
pie, doughnut, radar, scatter or bubble chart with at least one series must
appear on its page as a chart element, in document order, named after the
frame and with the frame's box mapped out of its groups (points, unrounded).

usage: chart_frames_oracle.py deck.pptx converted_dir   (exit 1 on a mismatch)"""
import posixpath
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

import yaml

EMU = 12700.0
TYPES = {'barChart', 'lineChart', 'areaChart', 'pieChart', 'doughnutChart', 'radarChart', 'scatterChart',
         'bubbleChart'}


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


def frame_box(frame):
    x = first_desc(frame, 'xfrm')
    off, ext = (child(x, 'off'), child(x, 'ext')) if x is not None else (None, None)
    if off is None or ext is None:
        return None
    vals = [num(off.get('x')), num(off.get('y')), num(ext.get('cx')), num(ext.get('cy'))]
    return None if any(v is None for v in vals) else [v / EMU for v in vals]


def group_transform(grp):
    props = child(grp, 'grpSpPr')
    x = child(props, 'xfrm') if props is not None else None
    parts = [child(x, n) if x is not None else None for n in ('off', 'ext', 'chOff', 'chExt')]
    if any(p is None for p in parts):
        return None
    off, ext, choff, chext = parts
    g = lambda e, a: num(e.get(a)) or 0.0
    sx = 1.0 if g(chext, 'cx') == 0 else g(ext, 'cx') / g(chext, 'cx')
    sy = 1.0 if g(chext, 'cy') == 0 else g(ext, 'cy') / g(chext, 'cy')
    return (g(off, 'x') / EMU, g(off, 'y') / EMU, g(choff, 'x') / EMU, g(choff, 'y') / EMU, sx, sy)


def frames(node, chain, out):
    for c in node:
        n = local(c.tag)
        if n == 'graphicFrame':
            out.append((c, chain))
        elif n == 'grpSp':
            t = group_transform(c)
            frames(c, chain + [t] if t else chain, out)
        elif n not in ('sp', 'pic', 'cxnSp'):
            frames(c, chain, out)


def rels_of(zf, part):
    path = posixpath.join(posixpath.dirname(part), '_rels', posixpath.basename(part) + '.rels')
    if path not in zf.namelist():
        return {}
    out = {}
    for r in ET.fromstring(zf.read(path)):
        target = r.get('Target', '')
        base = '' if target.startswith('/') else posixpath.dirname(part)
        out[r.get('Id')] = posixpath.normpath(posixpath.join(base, target.lstrip('/')))
    return out


def converts(zf, part):
    if part not in zf.namelist():
        return False
    plot = first_desc(ET.fromstring(zf.read(part)), 'plotArea')
    return plot is not None and any(local(t.tag) in TYPES and child(t, 'ser') is not None for t in plot)


def main():
    deck, converted = sys.argv[1], sys.argv[2]
    zf = zipfile.ZipFile(deck)
    pres = ET.fromstring(zf.read('ppt/presentation.xml'))
    pres_rels = rels_of(zf, 'ppt/presentation.xml')
    slides = [pres_rels.get(next((v for k, v in s.attrib.items() if local(k) == 'id' and k != 'id'), None))
              for s in first_desc(pres, 'sldIdLst')]
    compared = mismatches = 0
    for page_no, part in enumerate(slides, 1):
        rels = rels_of(zf, part)
        expected = []
        found = []
        frames(first_desc(ET.fromstring(zf.read(part)), 'spTree'), [], found)
        for frame, chain in found:
            ref = first_desc(frame, 'chart')
            rid = next((v for k, v in (ref.attrib.items() if ref is not None else []) if local(k) == 'id'), None)
            nv = first_desc(frame, 'cNvPr')
            box = frame_box(frame)
            if not rels or rid not in rels or not converts(zf, rels[rid]) or nv is None or nv.get('name') is None \
                    or box is None:
                continue
            x, y, w, h = box
            for (ox, oy, cx, cy, sx, sy) in reversed(chain):
                x, y, w, h = ox + (x - cx) * sx, oy + (y - cy) * sy, w * sx, h * sy
            expected.append((nv.get('name'), [x, y, w, h]))
        with open('%s/pages/page-%d.page' % (converted, page_no), encoding='utf-8') as f:
            page = yaml.safe_load(f) or {}
        got = [(str(e.get('elementId')), [float(v) for v in e.get('bounds', [])])
               for e in page.get('elements') or [] if e.get('elementType') == 'chart']
        if len(got) != len(expected):
            mismatches += 1
            print('page %d: %d charts, expected %d' % (page_no, len(got), len(expected)))
            continue
        for (gid, gbox), (name, box) in zip(got, expected):
            compared += 1
            if re.sub(r'-\d+$', '', gid) != name and gid != name or \
                    any(abs(a - b) > 1e-9 * max(1.0, abs(b)) for a, b in zip(gbox, box)):
                mismatches += 1
                print('page %d: %s %s, expected %s %s' % (page_no, gid, gbox, name, box))
    print('%s: %d compared, %d mismatches' % (deck.rsplit('/', 1)[-1], compared, mismatches))
    return 1 if mismatches else 0


if __name__ == '__main__':
    sys.exit(main())
