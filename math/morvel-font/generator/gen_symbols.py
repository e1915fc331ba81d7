#!/usr/bin/python3
"""Writes ../symbol_table_data.cpp, the symbol table in its fixed order.

Run by hand: /usr/bin/python3 gen_symbols.py
Needs texlive-latex-recommended (unicode-math-table.tex) and python3-fonttools.

Drawn code points come, in this order, from: the reviewed list below (the glyph the
KaTeX faces actually hold, where the Unicode-math table names another character or
no character), the unicode-math table (primary names, then the aliases in its
descriptions), Unicode character names (Greek letters), and the literal character of
a one-character name. Every code point is checked against the character maps of the
faces its family can select.
"""

import json
import os
import re
import subprocess
import sys
import unicodedata

from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
KATEX_DIR = '/usr/share/fonts/truetype/katex'
NONE = 0xFFFFFFFF

# Glyphs the faces hold that the unicode-math table names differently or not at all.
REVIEWED = {
    '\\perp': 0x22A5, '\\owns': 0x220B, '\\Join': 0x22C8, '\\models': 0x22A8,
    '\\gt': 0x3E, '\\lt': 0x3C, '\\@not': 0xE020, '\\ldotp': 0x2E, '\\cdotp': 0x22C5,
    '\\centerdot': 0x22C5, '\\S': 0xA7, '\\P': 0xB6, '\\dag': 0x2020,
    '\\textdagger': 0x2020, '\\ddag': 0x2021, '\\textdaggerdbl': 0x2021,
    '\\$': 0x24, '\\textdollar': 0x24, '\\%': 0x25, '\\_': 0x5F, '\\textunderscore': 0x5F,
    '\\{': 0x7B, '\\textbraceleft': 0x7B, '\\}': 0x7D, '\\textbraceright': 0x7D,
    '\\#': 0x23, '\\&': 0x26, '\\And': 0x26, '\\textless': 0x3C, '\\textgreater': 0x3E,
    '\\textbar': 0x7C, '\\textbardbl': 0x2225, '\\textasciitilde': 0x7E,
    '\\textbackslash': 0x5C, '\\textasciicircum': 0x5E, '\\varvdots': 0x22EE,
    '\\i': 0x131, '\\j': 0x237, '\\ss': 0xDF,
    # Math-mode dotless letters sit in private use so that font commands leave them alone.
    '\\@imath': 0xE131, '\\@jmath': 0xE237,
    '\\ae': 0xE6, '\\oe': 0x153, '\\o': 0xF8, '\\AE': 0xC6, '\\OE': 0x152, '\\O': 0xD8,
    '\\textendash': 0x2013, '\\textemdash': 0x2014, '\\textquoteleft': 0x2018,
    '\\textquoteright': 0x2019, '\\textquotedblleft': 0x201C, '\\textquotedblright': 0x201D,
    '\\degree': 0xB0, '\\textdegree': 0xB0, '\\pounds': 0xA3, '\\textsterling': 0xA3,
    '\\mathsterling': 0xA3, '\\hbar': 0x210F, '\\hslash': 0x210F, '\\triangle': 0x25B3,
    '\\emptyset': 0x2205,
    '\\vert': 0x2223, '\\lvert': 0x2223, '\\rvert': 0x2223, '\\shortmid': 0x2223,
    '\\|': 0x2225, '\\Vert': 0x2225, '\\lVert': 0x2225, '\\rVert': 0x2225,
    '\\shortparallel': 0x2225, '\\bigcirc': 0x25EF, '\\textcircled': 0x25EF,
    '\\bullet': 0x2219, '\\circ': 0x2218, '\\setminus': 0x2216, '\\diamond': 0x22C4,
    '\\triangleleft': 0x25C3, '\\triangleright': 0x25B9, '\\npreceq': 0x22E0,
    '\\nsucceq': 0x22E1, '\\ntriangleleft': 0x22EA, '\\ntriangleright': 0x22EB,
    '\\ncong': 0x2246, '\\vartriangle': 0x25B3, '\\smallsmile': 0x2323,
    '\\smallfrown': 0x2322, '\\thicksim': 0x223C, '\\thickapprox': 0x2248,
    '\\varpropto': 0x221D, '\\backepsilon': 0x220D, '\\dashrightarrow': 0x21E2,
    '\\dashleftarrow': 0x21E0, '\\circlearrowleft': 0x21BA, '\\circlearrowright': 0x21BB,
    '\\leadsto': 0x21DD, '\\unlhd': 0x22B4, '\\unrhd': 0x22B5, '\\lhd': 0x22B2,
    '\\rhd': 0x22B3, '\\triangledown': 0x25BD, '\\lozenge': 0x25CA, '\\Diamond': 0x25CA,
    '\\circledS': 0x24C8, '\\circledR': 0xAE, '\\blacktriangle': 0x25B2,
    '\\blacktriangledown': 0x25BC, '\\blacksquare': 0x25A0, '\\blacklozenge': 0x29EB,
    '\\eth': 0xF0, '\\diagup': 0x2571, '\\diagdown': 0x2572, '\\square': 0x25A1,
    '\\Box': 0x25A1, '\\yen': 0xA5, '\\digamma': 0x3DD, '\\varkappa': 0x3F0,
    '\\Lambda': 0x39B, '\\lambda': 0x3BB,  # Unicode spells it LAMDA
    '\\epsilon': 0x3F5, '\\varepsilon': 0x3B5, '\\phi': 0x3D5, '\\varphi': 0x3C6,
    '\\vartheta': 0x3D1, '\\varpi': 0x3D6, '\\varrho': 0x3F1, '\\varsigma': 0x3C2,
    '\\space': 0xA0, '\\nobreakspace': 0xA0, '\\ ': 0xA0, ' ': 0xA0,
    '\\nobreak': NONE, '\\allowbreak': NONE,
    '\\intop': 0x222B, '\\smallint': 0x222B, '\\textellipsis': 0x2026, '\\ldots': 0x2026,
    '\\mathellipsis': 0x2026, '\\@cdots': 0x22EF,
    # Accent commands draw the spacing accents of the text faces.
    '\\acute': 0x2CA, '\\grave': 0x2CB, '\\ddot': 0xA8, '\\tilde': 0x7E, '\\bar': 0x2C9,
    '\\breve': 0x2D8, '\\check': 0x2C7, '\\hat': 0x5E, '\\dot': 0x2D9, '\\mathring': 0x2DA,
    "\\'": 0x2CA, '\\`': 0x2CB, '\\^': 0x2C6, '\\~': 0x2DC, '\\=': 0x2C9, '\\u': 0x2D8,
    '\\.': 0x2D9, '\\c': 0xB8, '\\r': 0x2DA, '\\v': 0x2C7, '\\"': 0xA8, '\\H': 0x2DD,
    # Private-use glyphs of the AMS face (negated and variant relations).
    '\\@gvertneqq': 0xE00D, '\\@lvertneqq': 0xE00C, '\\@ngeqq': 0xE00E,
    '\\@ngeqslant': 0xE00F, '\\@nleqq': 0xE011, '\\@nleqslant': 0xE010,
    '\\@nshortmid': 0xE006, '\\@nshortparallel': 0xE007, '\\@nsubseteqq': 0xE016,
    '\\@nsupseteqq': 0xE018, '\\@varsubsetneq': 0xE01A, '\\@varsubsetneqq': 0xE017,
    '\\@varsupsetneq': 0xE01B, '\\@varsupsetneqq': 0xE019,
    '\\@ulcorner': 0x250C, '\\@llcorner': 0x2514, '\\@urcorner': 0x2510,
    '\\@lrcorner': 0x2518,
}

# Typed characters that draw another character: Greek capitals that look like Latin
# letters, the math minus and asterisk, the divides bar, text ligature strings.
LITERAL = {
    ('math', 'Α'): 'A', ('math', 'Β'): 'B', ('math', 'Ε'): 'E', ('math', 'Ζ'): 'Z',
    ('math', 'Η'): 'H', ('math', 'Ι'): 'I', ('math', 'Κ'): 'K', ('math', 'Μ'): 'M',
    ('math', 'Ν'): 'N', ('math', 'Ο'): 'O', ('math', 'Ρ'): 'P', ('math', 'Τ'): 'T',
    ('math', 'Χ'): 'X', ('math', '-'): '\u2212', ('math', '*'): '\u2217',
    ('math', '|'): '\u2223', ('math', '`'): '\u2018', ('math', '·'): '\u22C5',
    ('text', '--'): '\u2013', ('text', '---'): '\u2014', ('text', '`'): '\u2018',
    ('text', "'"): '\u2019', ('text', '``'): '\u201C', ('text', "''"): '\u201D',
}

# Records that follow the listed commands, in their fixed place at the end.
TRAILING_RUNS = [
    ['Ð', 'Þ', 'þ'],
    ['\\@not', '\\@gvertneqq', '\\@lvertneqq', '\\@ngeqq', '\\@ngeqslant', '\\@nleqq',
     '\\@nleqslant', '\\@nshortmid', '\\@nshortparallel', '\\@nsubseteqq', '\\@nsupseteqq',
     '\\@varsubsetneq', '\\@varsubsetneqq', '\\@varsupsetneq', '\\@varsupsetneqq',
     '\\@imath', '\\@jmath', '\\@ulcorner', '\\@llcorner', '\\@urcorner', '\\@lrcorner'],
    ['○'],
]
# "○" draws the large circle.
LITERAL[('math', '○')] = '\u25EF'

ALNUM_RANGES = [  # (first, last, digits?)
    (0x1D400, 0x1D433, False), (0x1D434, 0x1D467, False), (0x1D468, 0x1D49B, False),
    (0x1D49C, 0x1D4B5, False), (0x1D504, 0x1D537, False), (0x1D538, 0x1D551, False),
    (0x1D55C, 0x1D55C, False), (0x1D56C, 0x1D59F, False), (0x1D5A0, 0x1D5D3, False),
    (0x1D5D4, 0x1D607, False), (0x1D608, 0x1D63B, False), (0x1D670, 0x1D6A3, False),
    (0x1D7CE, 0x1D7D7, True), (0x1D7E2, 0x1D7EB, True), (0x1D7EC, 0x1D7F5, True),
    (0x1D7F6, 0x1D7FF, True),
]


def unicode_math_table():
    path = subprocess.check_output(['kpsewhich', 'unicode-math-table.tex']).decode().strip()
    primary, alias = {}, {}
    pat = r'\\UnicodeMathSymbol\{"([0-9A-F]+)\}\{(\\\S+)\s*\}\{(\\\w+)\s*\}\{([^}]*)\}'
    for m in re.finditer(pat, open(path, encoding='utf-8').read()):
        cp = int(m.group(1), 16)
        primary.setdefault(m.group(2), cp)
        for a in re.findall(r'(?<![\w])/(\w+)', m.group(4)):
            alias.setdefault('\\' + a, cp)
    return primary, alias


def greek(name):
    if not name.startswith('\\') or not name[1:].isalpha():
        return None
    word = name[1:]
    case = 'CAPITAL' if word[0].isupper() else 'SMALL'
    try:
        return ord(unicodedata.lookup('GREEK %s LETTER %s' % (case, word.upper())))
    except KeyError:
        return None


def code_point(mode, name, primary, alias):
    if (mode, name) in LITERAL:
        return ord(LITERAL[(mode, name)])
    if name in REVIEWED:
        return REVIEWED[name]
    if name in primary:
        return primary[name]
    if name in alias:
        return alias[name]
    g = greek(name)
    if g is not None:
        return g
    if len(name) == 1:
        return ord(name)
    raise SystemExit('no code point for %r (%s)' % (name, mode))


def build():
    primary, alias = unicode_math_table()
    lists = json.load(open(os.path.join(HERE, 'symbol_lists.json'), encoding='utf-8'))
    trailing = {n for run in TRAILING_RUNS for n in run}
    where = {}
    records = []

    def add(mode, group, fam, name, cp=None):
        if cp is None:
            cp = code_point(mode, name, primary, alias)
        records.append((name, group, mode, fam == 'AMS', cp))

    # Run 1: the listed commands, in the order printed, without the trailing runs.
    for block in lists:
        for name in block['names']:
            where[(block['mode'], name)] = (block['group'], block['family'])
            if name not in trailing:
                add(block['mode'], block['group'], block['family'], name)
    for ch, plain in zip('ℂℍℕℙℚℝℤ', 'CHNPQRZ'):
        for mode in ('math', 'text'):
            add(mode, 'textord', 'AMS', ch, ord(plain))
    for mode in ('math', 'text'):
        add(mode, 'mathord', 'main', 'ℎ', ord('h'))
    # Run 2: digits, punctuation and letters that draw themselves.
    for ch in '0123456789/@."':
        add('math', 'textord', 'main', ch, ord(ch))
    for ch in '0123456789!@*()-=+";:?/.,':
        add('text', 'textord', 'main', ch, ord(ch))
    for ch in 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz':
        add('math', 'mathord', 'main', ch, ord(ch))
        add('text', 'textord', 'main', ch, ord(ch))
    # Run 3: Mathematical Alphanumeric Symbols draw their plain letter or digit.
    for first, last, digits in ALNUM_RANGES:
        for cp in range(first, last + 1):
            off = cp - first
            if cp == 0x1D55C:
                plain = 'k'
            elif digits:
                plain = chr(ord('0') + off)
            else:
                plain = chr(ord('A') + off) if off < 26 else chr(ord('a') + off - 26)
            add('math', 'mathord', 'main', chr(cp), ord(plain))
            add('text', 'textord', 'main', chr(cp), ord(plain))
    # Runs 4 to 6.
    for name in TRAILING_RUNS[0]:
        add('math', 'mathord', 'main', name)
        add('text', 'textord', 'main', name)
    for run in TRAILING_RUNS[1:]:
        for name in run:
            group, fam = where[('math', name)]
            add('math', group, fam, name)
    return records


def check_faces(records):
    cmaps = {}
    for face in ('Main-Regular', 'Math-Italic', 'AMS-Regular', 'Size1-Regular'):
        cmaps[face] = set(TTFont(os.path.join(KATEX_DIR, 'KaTeX_%s.ttf' % face)).getBestCmap())
    missing = []
    for name, group, mode, ams, cp in records:
        if cp == NONE:
            continue
        faces = ['AMS-Regular'] if ams else ['Main-Regular', 'Math-Italic', 'Size1-Regular']
        if not any(cp in cmaps[f] for f in faces):
            missing.append((name, mode, hex(cp)))
    return missing


def c_string(s):
    # Source files are UTF-8; only the backslash and the quote need escaping.
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def write(records, path):
    lines = [
        '// Generated by generator/gen_symbols.py; do not edit.',
        '#include "morvel-font/symbol_table_data.hpp"',
        '',
        'namespace morvel {',
        '',
        'namespace {',
        'constexpr Mode M = Mode::math;',
        'constexpr Mode T = Mode::text;',
        '}  // namespace',
        '',
        'constinit const SymbolRecord kSymbolTable[] = {',
    ]
    for name, group, mode, ams, cp in records:
        lines.append('    {%s, "%s", %s, %s, 0x%X},' % (
            c_string(name), group, 'M' if mode == 'math' else 'T',
            'true' if ams else 'false', cp))
    lines += [
        '};',
        'const std::size_t kSymbolTableSize = sizeof(kSymbolTable) / sizeof(kSymbolTable[0]);',
        '',
        '}  // namespace morvel',
        '',
    ]
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))


def main():
    records = build()
    seen = set()
    for name, _, mode, _, _ in records:
        if (mode, name) in seen:
            raise SystemExit('duplicate %r %s' % (name, mode))
        seen.add((mode, name))
    keys = {}
    for _, _, mode, _, cp in records:
        keys[(mode, cp)] = keys.get((mode, cp), 0) + 1
    # Drawing nothing counts as a shared pair (\nobreak, \allowbreak) but is no index key.
    shared = sum(1 for v in keys.values() if v > 1)
    indexed = sum(1 for (_, cp) in keys if cp != NONE)
    print('records %d, character keys %d, pairs drawn by several records %d' % (
        len(records), indexed, shared))
    for m in check_faces(records):
        print('not in any face of its family:', *m)
    write(records, os.path.join(HERE, '..', 'symbol_table_data.cpp'))


if __name__ == '__main__':
    sys.exit(main())
