#!/usr/bin/env python3
"""Independent check of converted chart frames: from the PPTX alone, every
slide graphic frame that points at a chart part holding a bar, line, area,
pie, doughnut, radar, scatter or bubble chart with at least one series must
appear on its page as a chart element, in document order, named after the
frame and with the frame's box mapped out of its groups (points, unrounded).

usage: chart_frames_oracle.py deck.pptx converted_dir   (exit 1 on a mismatch)"""
import os
import posixpath
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

import yaml

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests'))
from pptx_xml import child, first_desc, group_transform, local, out_of_groups, xfrm_box  # noqa: E402

TYPES = {'barChart', 'lineChart', 'areaChart', 'pieChart', 'doughnutChart', 'radarChart', 'scatterChart',
         'bubbleChart', 'bar3DChart', 'line3DChart', 'area3DChart', 'pie3DChart'}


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
            box = xfrm_box(frame)
            if not rels or rid not in rels or not converts(zf, rels[rid]) or nv is None or nv.get('name') is None \
                    or box is None:
                continue
            expected.append((nv.get('name'), out_of_groups(box, chain)))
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
