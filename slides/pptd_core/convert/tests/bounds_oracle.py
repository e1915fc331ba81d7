#!/usr/bin/env python3
"""Independent check of converted bounds: recomputes, from the PPTX alone, the
box of every named shape, connector and picture of each slide (through its
group chain, in points, rounded to one decimal with halves away from zero) and
compares it with the elements of the converted page files.

usage: bounds_oracle.py deck.pptx converted_dir   (exit 1 on a mismatch)

Known cases not compared: text elements of placeholders (their box and insets
come from the layout and master), lines with points (open custom paths and
connectors of zero height or width: their box is widened to the stroke)."""
import math
import posixpath
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

import yaml

from pptx_xml import EMU, child, first_desc, group_transform, local, num, out_of_groups, xfrm_box


def round1(v):
    r = math.floor(abs(v) * 10 + 0.5) / 10
    return math.copysign(r, v) if r else 0.0


def walk(node, chain, out):
    for c in node:
        n = local(c.tag)
        if n in ('sp', 'pic', 'cxnSp'):
            nv = first_desc(c, 'cNvPr')
            box = xfrm_box(c)
            if nv is None or nv.get('name') is None or box is None:
                continue
            out.append((nv.get('name'), n, c, out_of_groups(box, chain)))
        elif n == 'grpSp':
            t = group_transform(c)
            walk(c, chain + [t] if t else chain, out)
        elif n == 'graphicFrame':
            continue
        else:
            walk(c, chain, out)


def text_box(sp, box):
    body = first_desc(sp, 'bodyPr')
    ins = []
    for key, default in (('lIns', 91440), ('tIns', 45720), ('rIns', 91440), ('bIns', 45720)):
        v = num(body.get(key)) if body is not None else None
        ins.append(max((default if v is None else v) / EMU, 0.0))
    x, y, w, h = box
    sx, sy = min(w, ins[0] + ins[2]), min(h, ins[1] + ins[3])
    out = [x + min(ins[0], sx), y + min(ins[1], sy), max(w - sx, 0.0), max(h - sy, 0.0)]
    # Insets that leave no room: the text spans the shape on that axis.
    if round1(out[2]) <= 0 and round1(w) > 0:
        out[0], out[2] = x, w
    if round1(out[3]) <= 0 and round1(h) > 0:
        out[1], out[3] = y, h
    return out


def expected_for(zf, part):
    root = ET.fromstring(zf.read(part))
    tree = first_desc(root, 'spTree')
    out = []
    if tree is not None:
        walk(tree, [], out)
    return out


def rels_of(zf, part):
    path = posixpath.join(posixpath.dirname(part), '_rels', posixpath.basename(part) + '.rels')
    if path not in zf.namelist():
        return {}
    root = ET.fromstring(zf.read(path))
    return {r.get('Id'): (r.get('Type', ''), posixpath.normpath(posixpath.join(posixpath.dirname(part), r.get('Target', ''))))
            for r in root}


def slide_parts(zf):
    pres = ET.fromstring(zf.read('ppt/presentation.xml'))
    rels = rels_of(zf, 'ppt/presentation.xml')
    lst = first_desc(pres, 'sldIdLst')
    parts = []
    for s in (lst if lst is not None else []):
        rid = next((v for k, v in s.attrib.items() if local(k) == 'id' and k != 'id'), None)
        if rid in rels:
            parts.append(rels[rid][1])
    return parts


def base_name(i, names):
    for suffix in ('-shape', '-icon', '-text'):
        if i.endswith(suffix) and i[:-len(suffix)] in names:
            return i[:-len(suffix)], suffix
    if i in names:
        return i, ''
    m = re.match(r'^(.*)-\d+$', i)
    if m:
        return base_name(m.group(1), names)
    return None, ''


def main():
    deck, converted = sys.argv[1], sys.argv[2]
    zf = zipfile.ZipFile(deck)
    compared = mismatches = 0
    for page_no, part in enumerate(slide_parts(zf), 1):
        if part not in zf.namelist():
            continue
        expected = expected_for(zf, part)
        for rtype, target in rels_of(zf, part).values():
            if rtype.endswith('/slideLayout') and target in zf.namelist():
                expected += expected_for(zf, target)
                for t2, m in rels_of(zf, target).values():
                    if t2.endswith('/slideMaster') and m in zf.namelist():
                        expected += expected_for(zf, m)
        slide_root = ET.fromstring(zf.read(part))
        placeholders = {first_desc(sp, 'cNvPr').get('name') for sp in slide_root.iter()
                        if local(sp.tag) == 'sp' and first_desc(sp, 'ph') is not None
                        and first_desc(sp, 'cNvPr') is not None}
        by_name = {}
        for name, kind, node, box in expected:
            by_name.setdefault(name, []).append((kind, node, box))
        with open('%s/pages/page-%d.page' % (converted, page_no), encoding='utf-8') as f:
            page = yaml.safe_load(f) or {}
        for e in page.get('elements') or []:
            eid, etype = str(e.get('elementId')), e.get('elementType')
            if etype not in ('shape', 'image', 'icon', 'line', 'text') or 'points' in e:
                continue
            name, suffix = base_name(eid, by_name)
            if name is None or (etype == 'text' and name in placeholders):
                continue
            candidates = []
            for kind, node, box in by_name[name]:
                if etype == 'text' and suffix == '-text' and first_desc(node, 'ph') is None:
                    # A split shape's text spans the shape; a filled text box's keeps its insets.
                    candidates.append([round1(v) for v in text_box(node, box)])
                if etype == 'text' and suffix != '-text':
                    if first_desc(node, 'ph') is not None:
                        break
                    box = text_box(node, box)
                candidates.append([round1(v) for v in box])
            else:
                # A page element needs a positive extent: one saved as 0 is written as 0.1.
                candidates = [c[:2] + [v if v > 0 else 0.1 for v in c[2:]] for c in candidates]
                compared += 1
                got = [float(v) for v in e.get('bounds', [])]
                if not any(all(abs(a - b) < 1e-9 for a, b in zip(got, c)) for c in candidates):
                    mismatches += 1
                    print('page %d %s: %s not in %s' % (page_no, eid, got, candidates[:4]))
    print('%s: %d compared, %d mismatches' % (deck.rsplit('/', 1)[-1], compared, mismatches))
    return 1 if mismatches else 0


if __name__ == '__main__':
    sys.exit(main())
