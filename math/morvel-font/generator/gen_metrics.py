#!/usr/bin/python3
"""Writes ../font_metrics_data.cpp: character metrics of the 19 KaTeX faces.

Run by hand: /usr/bin/python3 gen_metrics.py
Needs texlive-base and texlive-fonts-recommended (TFM and Type 1 files of the
Computer Modern, AMS, Euler and RSFS fonts), fonts-katex and python3-fonttools.

Every character of a face's character map gets a record, except the Unicode
spaces U+2002..U+200A, which layout never measures, and the few characters in
LEFT_OUT and SLOT_NUMBERS below. A TeX character that the face's map lacks but
whose place the face's private-use scheme fixes (the Euler alternates, U+E300 +
position) gets a record too.

A character's values come from the TFM file of the TeX font its glyph was made
from. The glyph is found among the face's source fonts by advance width (exact
to 1/1000 em), bounding box and outline shape against the Type 1 outlines of
those fonts; a glyph name that names the character, or an ASCII character at its
own position, is preferred. Where the face moved the outline up or down (the
Size faces centre their delimiters on the math axis, the radical sign is
raised), the offset shifts height and depth. Skew is the kern against the font's
skew character. Glyphs no TeX font holds as one character (Main-Regular's long
arrows, dots and composed relations, the Size faces' combining accents and
multiple integrals) are measured from their outline: width the advance, height
and depth the ink above and below the baseline (negative when all of it lies on
one side), no italic correction and no skew.
"""

import logging
import os
import subprocess
import sys

from fontTools import agl
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.basePen import BasePen
from fontTools.t1Lib import T1Font
from fontTools.ttLib import TTFont

from tfm import Tfm, pfb_encoding

logging.disable(logging.WARNING)  # fontTools complains about old timestamps

HERE = os.path.dirname(os.path.abspath(__file__))
KATEX_DIR = '/usr/share/fonts/truetype/katex'

# FontId order; each face with the TeX fonts its glyphs come from, most likely first.
FACES = [
    ('AMS-Regular', ['msam10', 'msbm10']),
    ('Caligraphic-Regular', ['cmsy10']),
    ('Fraktur-Regular', ['eufm10']),
    ('Fraktur-Bold', ['eufb10']),
    ('Main-Bold', ['cmbx10', 'cmbsy10', 'cmmib10', 'cmex10', 'msam10', 'msbm10']),
    ('Main-BoldItalic', ['cmbxti10']),
    ('Main-Italic', ['cmti10']),
    ('Main-Regular', ['cmr10', 'cmsy10', 'cmmi10', 'cmex10', 'msam10', 'msbm10']),
    ('Math-BoldItalic', ['cmmib10']),
    ('Math-Italic', ['cmmi10']),
    ('SansSerif-Bold', ['cmssbx10']),
    ('SansSerif-Italic', ['cmssi10']),
    ('SansSerif-Regular', ['cmss10']),
    ('Script-Regular', ['rsfs10']),
    ('Size1-Regular', ['cmex10']),
    ('Size2-Regular', ['cmex10']),
    ('Size3-Regular', ['cmex10']),
    ('Size4-Regular', ['cmex10']),
    ('Typewriter-Regular', ['cmtt10']),
]
SKEW_CHAR = {'cmmi10': 0x7F, 'cmmib10': 0x7F, 'cmsy10': 0x30, 'cmbsy10': 0x30}
UNMEASURED = set(range(0x2002, 0x200B))

# Characters of a face's map that get no record. The composed glyphs (dots,
# hooked, long and harpoon arrows, relations built from two symbols) are measured
# in Main-Regular, which the symbol table draws them from; the bold copies have no
# TeX character behind them and are only reached through font commands, which
# fall back to the normal layout for a character the face lacks.
COMPOSED = {0x2026, 0x21A9, 0x21AA, 0x21CC, 0x2245, 0x2250, 0x22A8, 0x22C8, 0x22EE,
            0x22EF, 0x22F1, 0x27F5, 0x27F6, 0x27F7, 0x27F8, 0x27F9, 0x27FA, 0x27FC}
LEFT_OUT = {
    'Main-Bold': COMPOSED,
    'Main-Italic': {0x210F},  # h with a bar drawn over it; cmti10 has no such character
    # The horizontal brace's filler is a drawing piece, not a character of cmex10
    # (its end and middle pieces U+E150..U+E153 are).
    'Size4-Regular': {0xE154},
}
# Main-Italic (127) and Typewriter-Regular (126) still hold one record more than
# the published data; nothing in the fonts tells which character that data lacks,
# so none is guessed.
# The Typewriter map's U+007F is cmtt10's slot number of the dieresis (U+00A8),
# a control character, not something drawn.
SLOT_NUMBERS = {'Typewriter-Regular': {0x7F}}
# Euler fonts: position n < 10 is the private-use character U+E300 + n in both faces.
EULER_ALTERNATES = {'Fraktur-Regular': 'eufm10', 'Fraktur-Bold': 'eufb10'}
# Characters drawn from a TeX font the face does not otherwise use: the pound sign
# is the italic dollar.
BORROWED = {('Main-Regular', 0xA3): ('cmti10', 0x24), ('Main-Bold', 0xA3): ('cmbxti10', 0x24)}

# Sum of the four bounding-box differences (font units) a glyph may show against
# the Type 1 outline; a glyph whose Type 1 name also names its character may
# differ more (the quotes are moved sideways in the faces).
MAX_DISTANCE = 40
MAX_DISTANCE_NAMED = 80
# Mean distance (font units) between outline points of the same glyph in both forms.
MAX_POINT_DISTANCE = 45
RANK_PENALTY = 15  # prefer the face's main source font among near-equal outlines


class SamplePen(BasePen):
    """Points spread along an outline's curves and lines (the same shape gives the
    same points whether drawn with cubic or quadratic curves)."""

    STEPS = 6

    def __init__(self, glyph_set):
        super().__init__(glyph_set)
        self.points = []
        self._at = (0, 0)

    def _moveTo(self, p):
        self._at = p
        self.points.append(p)

    def _lineTo(self, p):
        (x0, y0), (x1, y1) = self._at, p
        for i in range(1, self.STEPS + 1):
            t = i / self.STEPS
            self.points.append((x0 + (x1 - x0) * t, y0 + (y1 - y0) * t))
        self._at = p

    def _curveToOne(self, p1, p2, p3):
        p0 = self._at
        for i in range(1, self.STEPS + 1):
            t = i / self.STEPS
            u = 1 - t
            self.points.append(tuple(u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d
                                     for a, b, c, d in zip(p0, p1, p2, p3)))
        self._at = p3

    def _qCurveToOne(self, p1, p2):
        p0 = self._at
        for i in range(1, self.STEPS + 1):
            t = i / self.STEPS
            u = 1 - t
            self.points.append(tuple(u * u * a + 2 * u * t * b + t * t * c for a, b, c in zip(p0, p1, p2)))
        self._at = p2


def kpsewhich(name):
    return subprocess.check_output(['kpsewhich', name]).decode().strip()


class TexFont:
    def __init__(self, name):
        self.name = name
        self.tfm = Tfm(kpsewhich(name + '.tfm'))
        enc = pfb_encoding(kpsewhich(name + '.pfb'))
        t1 = T1Font(kpsewhich(name + '.pfb'))
        t1.parse()
        glyphs = t1.getGlyphSet()
        self.chars = []  # (position, glyph name, bounds)
        self.points = {}  # position -> on-curve points of the outline
        for c in range(self.tfm.bc, self.tfm.ec + 1):
            name_ = enc.get(c)
            if not self.tfm.has(c) or name_ is None or name_ not in glyphs:
                continue
            pen = BoundsPen(glyphs)
            glyphs[name_].draw(pen)
            if pen.bounds is not None:
                self.chars.append((c, name_, pen.bounds))
                sampler = SamplePen(glyphs)
                glyphs[name_].draw(sampler)
                self.points[c] = sampler.points

    def record(self, c, shift):
        w, h, d, i = self.tfm.metrics(c)
        skew = self.tfm.kern(c, SKEW_CHAR[self.name]) if self.name in SKEW_CHAR else 0.0
        return (d - shift, h + shift, i, skew, w)


def names_char(glyph_name, ttf_glyph_name, cp):
    if glyph_name == ttf_glyph_name and not ttf_glyph_name.startswith('uni'):
        return True
    u = agl.toUnicode(glyph_name)
    return len(u) == 1 and ord(u) == cp


def outline_distance(t1_points, ttf_points, dy):
    """Mean distance between points along the Type 1 outline, moved by dy, and points
    along the TrueType outline, taken both ways (so a ring and a disc of one size
    differ)."""
    moved = [(x, y + dy) for x, y in t1_points]

    def one_way(a, b):
        return sum(min(abs(x - u) + abs(y - v) for u, v in b) for x, y in a) / max(len(a), 1)

    return (one_way(moved, ttf_points) + one_way(ttf_points, moved)) / 2


def best_source(sources, cp, glyph_name, adv, box, shifted, ttf_points, named_only=False):
    """(key, font, position, shift in font units) of the closest TeX glyph: among the
    glyphs of equal width whose box and outline are near, one whose name names the
    character, else one of the face's first source font, and there the one whose
    outline points lie nearest (this tells mirror images such as <= and >= apart,
    whose boxes are alike)."""
    best = None
    for rank, font in enumerate(sources):
        for c, name, tb in font.chars:
            if abs(font.tfm.metrics(c)[0] * 1000 - adv) > 1.5:
                continue
            if shifted:
                dy = (box[1] - tb[1] + box[3] - tb[3]) / 2.0
                dist = (abs(box[0] - tb[0]) + abs(box[2] - tb[2]) +
                        abs((box[3] - box[1]) - (tb[3] - tb[1])))
            else:
                dy = 0
                dist = sum(abs(a - b) for a, b in zip(box, tb))
            # ASCII characters sit at their own position in the text fonts (the
            # straight double quote is the right double quote there).
            named = names_char(name, glyph_name, cp) or (cp < 0x80 and rank == 0 and c == cp)
            if named_only and not named:
                continue
            limit = MAX_DISTANCE_NAMED if named else MAX_DISTANCE
            if dist > limit:
                continue
            score = outline_distance(font.points[c], ttf_points, dy)
            if score > MAX_POINT_DISTANCE and not named:
                continue
            key = (not named, score + RANK_PENALTY * rank, c)
            if best is None or key < best[0]:
                best = (key, font, c, dy)
    return best


def face_records(face, sources, stats, load):
    tt = TTFont(os.path.join(KATEX_DIR, 'KaTeX_%s.ttf' % face))
    cmap = tt.getBestCmap()
    hmtx = tt['hmtx']
    glyf = tt['glyf']
    glyph_set = tt.getGlyphSet()
    size_face = face.startswith('Size')
    left_out = LEFT_OUT.get(face, set())
    slot_numbers = SLOT_NUMBERS.get(face, set())
    records = []
    for cp in sorted(cmap):
        if cp in UNMEASURED:
            continue
        if cp in slot_numbers:
            stats['left_out'].append('%s U+%04X' % (face, cp))
            continue
        g = cmap[cp]
        adv = hmtx[g][0]
        gl = glyf[g]
        box = (gl.xMin, gl.yMin, gl.xMax, gl.yMax) if gl.numberOfContours else None
        found = None
        if (face, cp) in BORROWED:
            name, c = BORROWED[(face, cp)]
            found = (None, load(name), c, 0)
        elif box is not None:
            sampler = SamplePen(glyph_set)
            glyph_set[g].draw(sampler)
            points = sampler.points
            found = None if size_face else best_source(sources, cp, g, adv, box, False, points)
            if found is None:
                found = best_source(sources, cp, g, adv, box, True, points,
                                    named_only=not size_face)
        if cp in left_out:
            if found is not None:
                raise SystemExit('%s U+%04X is left out but matches a TeX character' % (face, cp))
            stats['left_out'].append('%s U+%04X' % (face, cp))
            continue
        if found is not None:
            _, font, c, dy = found
            rec = font.record(c, round(dy) / 1000.0)
            stats['tfm'] += 1
        else:
            # A mark drawn wholly above the baseline has a negative depth, as in TFM files.
            top = box[3] if box else 0
            bottom = -box[1] if box else 0
            rec = (bottom / 1000.0, top / 1000.0, 0.0, 0.0, adv / 1000.0)
            stats['outline'] += 1
            stats['outline_cps'].append('%s U+%04X' % (face, cp))
        records.append((cp, rec))
    if face in EULER_ALTERNATES:
        font = load(EULER_ALTERNATES[face])
        for c in range(10):
            if font.tfm.has(c) and 0xE300 + c not in cmap:
                records.append((0xE300 + c, font.record(c, 0.0)))
                stats['tfm'] += 1
                stats['added'].append('%s U+%04X' % (face, 0xE300 + c))
        records.sort()
    return records


def fmt(v):
    v = round(v, 5)
    if v == 0:
        return '0'
    s = ('%.5f' % v).rstrip('0').rstrip('.')
    return s


def write(all_records, path):
    lines = [
        '// Generated by generator/gen_metrics.py; do not edit.',
        '#include "morvel-font/font_metrics_data.hpp"',
        '',
        'namespace morvel {',
        '',
        '// depth, height, italic, skew, code point, width',
    ]
    for face, records in all_records:
        ident = 'k' + face.replace('-', '')
        lines.append('constexpr MetricRecord %s[] = {' % ident)
        for cp, (d, h, i, s, w) in records:
            lines.append('    {%s, %s, %s, %s, 0x%X, %s},' % (fmt(d), fmt(h), fmt(i), fmt(s), cp, fmt(w)))
        lines.append('};')
        lines.append('')
    lines.append('const std::span<const MetricRecord> kFaceMetrics[19] = {')
    for face, _ in all_records:
        lines.append('    k%s,' % face.replace('-', ''))
    lines += ['};', '', '}  // namespace morvel', '']
    with open(path, 'w') as f:
        f.write('\n'.join(lines))


def main():
    fonts = {}

    def load(name):
        if name not in fonts:
            fonts[name] = TexFont(name)
        return fonts[name]

    stats = {'tfm': 0, 'outline': 0, 'outline_cps': [], 'left_out': [], 'added': []}
    all_records = []
    for face, names in FACES:
        records = face_records(face, [load(n) for n in names], stats, load)
        print('%-20s %d records' % (face, len(records)))
        all_records.append((face, records))
    print('in all: %d' % sum(len(r) for _, r in all_records))
    print('from TFM: %d, measured from outlines: %d' % (stats['tfm'], stats['outline']))
    print('  ' + ', '.join(stats['outline_cps']))
    print('left out: ' + ', '.join(stats['left_out']))
    print('added from TFM, not in the map: ' + ', '.join(stats['added']))
    write(all_records, os.path.join(HERE, '..', 'font_metrics_data.cpp'))


if __name__ == '__main__':
    sys.exit(main())
