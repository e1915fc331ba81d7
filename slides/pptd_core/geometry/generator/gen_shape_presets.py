#!/usr/bin/env python3
"""Writes ../shape_presets.json: the preset shape geometries as compact JSON text.
gen_shape_preset_table.py then turns it into compiled-in data; rerun that one after this.

Usage: gen_shape_presets.py <presetShapeDefinitions.xml>

The input is the ECMA-376 preset shape definitions data file. Per preset it keeps the
adjustment defaults and names, the guide list and the path list, in document order;
text rectangles, handles and connection sites are dropped. Run by hand; the output is
committed. Reruns give identical files.
"""
import json
import os
import sys
import xml.etree.ElementTree as ET

NS = '{http://schemas.openxmlformats.org/drawingml/2006/main}'


def coordinate(text):
    # Integers stay numbers; everything else is a guide operand.
    try:
        return int(text)
    except ValueError:
        return text


def point(el):
    return {'x': coordinate(el.get('x')), 'y': coordinate(el.get('y'))}


def segment(el):
    kind = el.tag[len(NS):]
    if kind in ('moveTo', 'lnTo'):
        return {'type': kind, **point(el.find(NS + 'pt'))}
    if kind in ('quadBezTo', 'cubicBezTo'):
        return {'type': kind, 'pts': [point(p) for p in el]}
    if kind == 'arcTo':
        return {'type': kind, **{k: coordinate(el.get(k)) for k in ('wR', 'hR', 'stAng', 'swAng')}}
    if kind == 'close':
        return {'type': kind}
    raise ValueError('unknown path command ' + kind)


def path(el):
    out = {}
    for k in ('w', 'h'):
        if el.get(k) is not None:
            out[k] = int(el.get(k))
    out['path'] = [segment(s) for s in el]
    out['stroke'] = el.get('stroke', 'true') != 'false'
    out['fill'] = el.get('fill', 'norm')
    return out


def preset(el):
    av = el.find(NS + 'avLst')
    adjustments = list(av) if av is not None else []
    for g in adjustments:
        op, value = g.get('fmla').split()
        if op != 'val':
            raise ValueError(el.tag + ': adjustment is not a value')
    gd = el.find(NS + 'gdLst')
    return {
        'defaultValue': [int(g.get('fmla').split()[1]) for g in adjustments],
        'adjustmentNames': [g.get('name') for g in adjustments],
        'params': [{'name': g.get('name'), 'fmla': g.get('fmla')} for g in (gd if gd is not None else [])],
        'paths': [path(p) for p in el.find(NS + 'pathLst')],
    }


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: gen_shape_presets.py <presetShapeDefinitions.xml>')
    root = ET.parse(sys.argv[1]).getroot()
    table = {el.tag: preset(el) for el in root}
    text = json.dumps(table, separators=(',', ':'), ensure_ascii=False)
    if not text.isascii():
        sys.exit('unexpected characters in the data')
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'shape_presets.json')
    with open(target, 'w', encoding='utf-8', newline='\n') as f:
        f.write(text)
    guides = sum(len(p['params']) for p in table.values())
    print(f'{len(table)} presets, {guides} guides, {len(text)} bytes')


if __name__ == '__main__':
    main()
