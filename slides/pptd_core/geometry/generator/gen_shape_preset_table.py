#!/usr/bin/env python3
"""Writes the compiled-in preset table (see ../shape_preset_table.hpp) from shape_presets.json.

Usage: gen_shape_preset_table.py [--check]

Writes ../shape_preset_table.cpp, which is committed; with --check (a test) it only
says whether that file is what this script writes. It reads the document by the rules
of parse_shape_presets and stops on anything that reader would refuse, so a defective
table never reaches the build. Reruns give identical files.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, '..', 'shape_presets.json')
OUTPUT = os.path.join(HERE, '..', 'shape_preset_table.cpp')

SEGS = ['moveTo', 'lnTo', 'quadBezTo', 'cubicBezTo', 'arcTo', 'close']


class Refused(Exception):
    pass


class Pairs(list):
    """An object's members as read, in order."""


def refuse_constant(name):
    raise Refused(f'parse error: {name} is not JSON')


def objects(v):
    # Objects back from their member lists; a field given twice is refused.
    if isinstance(v, Pairs):
        return no_duplicates([(k, objects(x)) for k, x in v])
    if isinstance(v, list):
        return [objects(x) for x in v]
    return v


def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    for k in keys:
        if keys.count(k) > 1:
            raise Refused(f'duplicate field `{k}`')
    return dict(pairs)


def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


class Table:
    def __init__(self):
        self.strings, self.string_index = [], {}
        self.numbers, self.number_index = [], {}
        self.string_refs, self.values, self.segs, self.paths, self.presets = [], [], [], [], []

    def string(self, s):
        if s not in self.string_index:
            self.string_index[s] = len(self.strings)
            self.strings.append(s)
        return self.string_index[s]

    def number(self, v):
        key = repr(float(v))
        if key not in self.number_index:
            self.number_index[key] = len(self.numbers)
            self.numbers.append(key)
        return self.number_index[key]

    def value(self, v):
        if is_number(v):
            return self.number(v) * 4 + 1
        if isinstance(v, str):
            return self.string(v) * 4 + 2
        return 0  # any other JSON value draws as 0

    def member(self, obj, key):
        if key not in obj:
            raise Refused(f'missing field `{key}`')
        return obj[key]

    def array(self, v, key):
        if not isinstance(v, list):
            raise Refused(f'field `{key}`: expected an array')
        return v

    def text(self, v, key):
        if not isinstance(v, str):
            raise Refused(f'field `{key}`: expected a string')
        return v

    def obj(self, v, what):
        if not isinstance(v, dict):
            raise Refused(f'{what}: expected an object')
        return v

    def seg(self, v):
        self.obj(v, 'path command')
        kind = self.text(self.member(v, 'type'), 'type')
        if kind not in SEGS:
            raise Refused(f'unknown variant `{kind}`')
        if kind in ('moveTo', 'lnTo'):
            values = [self.member(v, 'x'), self.member(v, 'y')]
        elif kind in ('quadBezTo', 'cubicBezTo'):
            values = []
            for p in self.array(self.member(v, 'pts'), 'pts'):
                self.obj(p, 'point')
                values += [self.member(p, 'x'), self.member(p, 'y')]
        elif kind == 'arcTo':
            values = [self.member(v, k) for k in ('wR', 'hR', 'stAng', 'swAng')]
        else:
            values = []
        first = len(self.values)
        self.values += [self.value(x) for x in values]
        self.segs.append((SEGS.index(kind), first, len(values)))

    def path(self, v):
        self.obj(v, 'path')
        size = []
        for k in ('w', 'h'):
            if k in v and not is_number(v[k]):
                raise Refused(f'field `{k}`: expected a number')
            size.append(self.number(v[k]) * 4 + 1 if k in v else 0)
        first = len(self.segs)
        segs = self.array(self.member(v, 'path'), 'path')
        for s in segs:
            self.seg(s)
        stroke = v.get('stroke', True)
        if not isinstance(stroke, bool):
            raise Refused('field `stroke`: expected a boolean')
        fill = self.text(v['fill'], 'fill') if 'fill' in v else 'norm'
        return (size[0], size[1], stroke, self.string(fill), first, len(segs))

    def preset(self, name, v):
        self.obj(v, 'preset')
        defaults = []
        for d in self.array(v.get('defaultValue', []), 'defaultValue'):
            if not is_number(d):
                raise Refused('field `defaultValue`: expected a number')
            defaults.append(self.number(d))
        # Defaults are kept in a run of their own so a preset's slice is contiguous.
        first_default = len(self.numbers)
        self.numbers += [self.numbers[i] for i in defaults]
        first_adjustment = len(self.string_refs)
        names = [self.text(n, 'adjustmentNames') for n in self.array(v.get('adjustmentNames', []), 'adjustmentNames')]
        self.string_refs += [self.string(n) for n in names]
        first_param = len(self.string_refs)
        params = self.array(v.get('params', []), 'params')
        for g in params:
            self.obj(g, 'guide')
            pair = (self.text(self.member(g, 'name'), 'name'), self.text(self.member(g, 'fmla'), 'fmla'))
            self.string_refs += [self.string(pair[0]), self.string(pair[1])]
        paths = [self.path(p) for p in self.array(v.get('paths', []), 'paths')]
        first_path = len(self.paths)
        self.paths += paths
        self.presets.append((self.string(name), first_default, len(defaults), first_adjustment, len(names),
                             first_param, len(params), first_path, len(paths)))


def c_string(s):
    out = '"'
    for ch in s:
        if ch in '"\\':
            out += '\\' + ch
        elif 32 <= ord(ch) < 127:
            out += ch
        else:
            raise Refused('unexpected characters in the data')
    return out + '"'


def rows(items, per_line):
    lines = []
    for i in range(0, len(items), per_line):
        lines.append('    ' + ', '.join(items[i:i + per_line]) + ',')
    return '\n'.join(lines) if lines else '    0,'


def main():
    check = sys.argv[1:] == ['--check']
    if sys.argv[1:] and not check:
        sys.exit('usage: gen_shape_preset_table.py [--check]')
    with open(SOURCE, encoding='utf-8') as f:
        text = f.read()
    try:
        doc = json.loads(text, object_pairs_hook=Pairs, parse_constant=refuse_constant)
        if not isinstance(doc, Pairs):
            raise Refused('expected an object of presets')
        presets = dict(doc)  # a later preset of the same name wins, as in the JSON reader
        table = Table()
        for name in sorted(presets, key=lambda n: n.encode('utf-8')):
            try:
                table.preset(name, objects(presets[name]))
            except Refused as e:
                raise Refused(f'preset `{name}`: {e}')
    except (Refused, ValueError) as e:
        sys.exit(f'shape_presets.json: {e}')
    t = table
    out = ['// Generated by generator/gen_shape_preset_table.py from shape_presets.json. Do not edit.',
           '',
           '#include "pptd_core/geometry/shape_preset_table.hpp"',
           '',
           'namespace pptd::preset_table {',
           '',
           'const char* const kStrings[] = {',
           rows([c_string(s) for s in t.strings], 8),
           '};',
           'const double kNumbers[] = {',
           rows(t.numbers, 12),
           '};',
           'const std::uint32_t kStringRefs[] = {',
           rows([str(i) for i in t.string_refs], 20),
           '};',
           'const ValueCode kValues[] = {',
           rows([str(i) for i in t.values], 20),
           '};',
           'const SegRecord kSegs[] = {',
           rows([f'{{SegKind({k}), {a}, {n}}}' for k, a, n in t.segs], 8),
           '};',
           'const PathRecord kPaths[] = {',
           rows([f'{{{w}, {h}, {"true" if s else "false"}, {fl}, {a}, {n}}}' for w, h, s, fl, a, n in t.paths], 4),
           '};',
           'const PresetRecord kPresets[] = {',
           rows(['{' + ', '.join(str(x) for x in p) + '}' for p in t.presets], 2),
           '};',
           f'const std::uint32_t kPresetCount = {len(t.presets)};',
           '',
           '}  // namespace pptd::preset_table',
           '']
    text = '\n'.join(out)
    if check:
        with open(OUTPUT, encoding='utf-8', newline='\n') as f:
            if f.read() != text:
                sys.exit('shape_preset_table.cpp is out of date: rerun generator/gen_shape_preset_table.py')
        return
    with open(OUTPUT, 'w', encoding='utf-8', newline='\n') as f:
        f.write(text)


if __name__ == '__main__':
    main()
