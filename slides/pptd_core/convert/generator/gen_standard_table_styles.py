#!/usr/bin/env python3
"""Writes ../standard_table_styles.cpp: the standard table styles office suites
know by id, for tables that name one their deck does not define.

Usage: gen_standard_table_styles.py DECK.pptx...

Decks written by office suites carry, in ppt/tableStyles.xml, the full
definition of every standard style their tables use. This keeps, per standard
id, the definition of the first deck (in file name order) that holds one whose
colours fit the id (the names decks give vary with language and writer, so the
id's own name is used). A standard style no deck holds is made from a sibling of
its family: the accent variants of a family differ only in their accent, and a
family's plain variant uses tx1 (light styles) or dk1 (medium styles and Dark
Style 2) where its accent variants use the accents. A family no deck holds a member of may be
written out below. The script checks both rules on every pair of
siblings the decks hold, and fails if one does not hold. Run by hand over the
decks at hand; the output is committed. Reruns over the same decks give
identical files.
"""
import os
import re
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.join(HERE, '..', 'standard_table_styles.cpp')
A = 'http://schemas.openxmlformats.org/drawingml/2006/main'
STYLE = re.compile(r'<(\w+:)?tblStyle\b[^>]*>.*?</(\w+:)?tblStyle>', re.S)

STANDARD = {
    '{2D5ABB26-0587-4C30-8999-92F81FD0307C}': 'No Style, No Grid',
    '{5940675A-B579-460E-94D1-54222C63F5DA}': 'No Style, Table Grid',
    '{3C2FFA5D-87B4-456A-9821-1D502468CF0F}': 'Themed Style 1 - Accent 1',
    '{284E427A-3D55-4303-BF80-6455036E1DE7}': 'Themed Style 1 - Accent 2',
    '{69C7853C-536D-4A76-A0AE-DD22124D55A5}': 'Themed Style 1 - Accent 3',
    '{775DCB02-9BB8-47FD-8907-85C794F793BA}': 'Themed Style 1 - Accent 4',
    '{35758FB7-9AC5-4552-8A53-C91805E547FA}': 'Themed Style 1 - Accent 5',
    '{08FB837D-C827-4EFA-A057-4D05807E0F7C}': 'Themed Style 1 - Accent 6',
    '{D113A9D2-9D6B-4929-AA2D-F23B5EE8CBE7}': 'Themed Style 2 - Accent 1',
    '{18603FDC-E32A-4AB5-989C-0864C3EAD2B8}': 'Themed Style 2 - Accent 2',
    '{306799F8-075E-4A3A-A7F6-7FBC6576F1A4}': 'Themed Style 2 - Accent 3',
    '{E269D01E-BC32-4049-B463-5C60D7B0CCD2}': 'Themed Style 2 - Accent 4',
    '{327F97BB-C833-4FB7-BDE5-3F7075034690}': 'Themed Style 2 - Accent 5',
    '{638B1855-1B75-4FBE-930C-398BA8C253C6}': 'Themed Style 2 - Accent 6',
    '{9D7B26C5-4107-4FEC-AEDC-1716B250A1EF}': 'Light Style 1',
    '{3B4B98B0-60AC-42C2-AFA5-B58CD77FA1E5}': 'Light Style 1 - Accent 1',
    '{0E3FDE45-AF77-4B5C-9715-49D594BDF05E}': 'Light Style 1 - Accent 2',
    '{C083E6E3-FA7D-4D7B-A595-EF9225AFEA82}': 'Light Style 1 - Accent 3',
    '{D27102A9-8310-4765-A935-A1911B00CA55}': 'Light Style 1 - Accent 4',
    '{5FD0F851-EC5A-4D38-B0AD-8093EC10F338}': 'Light Style 1 - Accent 5',
    '{68D230F3-CF80-4859-8CE7-A43EE81993B5}': 'Light Style 1 - Accent 6',
    '{7E9639D4-E3E2-4D34-9284-5A2195B3D0D7}': 'Light Style 2',
    '{69012ECD-51FC-41F1-AA8D-1B2483CD663E}': 'Light Style 2 - Accent 1',
    '{72833802-FEF1-4C79-8D5D-14CF1EAF98D9}': 'Light Style 2 - Accent 2',
    '{F2DE63D5-997A-4646-A377-4702673A728D}': 'Light Style 2 - Accent 3',
    '{17292A2E-F333-43FB-9621-5CBBE7FDCDCB}': 'Light Style 2 - Accent 4',
    '{5A111915-BE36-4E01-A7E5-04B1672EAD2D}': 'Light Style 2 - Accent 5',
    '{912C8C85-51F0-491E-9774-3900AFEF0FD7}': 'Light Style 2 - Accent 6',
    '{616DA210-FB5B-4158-B5E0-FEB733F419BA}': 'Light Style 3',
    '{BC89EF96-8CEA-46FF-86C4-4CE0E7609802}': 'Light Style 3 - Accent 1',
    '{5DA37D80-6434-44D0-A028-1B22A696006F}': 'Light Style 3 - Accent 2',
    '{8799B23B-EC83-4686-B30A-512413B5E67A}': 'Light Style 3 - Accent 3',
    '{ED083AE6-46FA-4A59-8FB0-9F97EB10719F}': 'Light Style 3 - Accent 4',
    '{BDBED569-4797-4DF1-A0F4-6AAB3CD982D8}': 'Light Style 3 - Accent 5',
    '{E8B1032C-EA38-4F05-BA0D-38AFFFC7BED3}': 'Light Style 3 - Accent 6',
    '{793D81CF-94F2-401A-BA57-92F5A7B2D0C5}': 'Medium Style 1',
    '{B301B821-A1FF-4177-AEE7-76D212191A09}': 'Medium Style 1 - Accent 1',
    '{9DCAF9ED-07DC-4A11-8D7F-57B35C25682E}': 'Medium Style 1 - Accent 2',
    '{1FECB4D8-DB02-4DC6-A0A2-4F2EBAE1DC90}': 'Medium Style 1 - Accent 3',
    '{1E171933-4619-4E11-9A3F-F7608DF75F80}': 'Medium Style 1 - Accent 4',
    '{FABFCF23-3B69-468F-B69F-88F6DE6A72F2}': 'Medium Style 1 - Accent 5',
    '{10A1B5D5-9B99-4C35-A422-299274C87663}': 'Medium Style 1 - Accent 6',
    '{073A0DAA-6AF3-43AB-8588-CEC1D06C72B9}': 'Medium Style 2',
    '{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}': 'Medium Style 2 - Accent 1',
    '{21E4AEA4-8DFA-4A89-87EB-49C32662AFE0}': 'Medium Style 2 - Accent 2',
    '{F5AB1C69-6EDB-4FF4-983F-18BD219EF322}': 'Medium Style 2 - Accent 3',
    '{00A15C55-8517-42AA-B614-E9B94910E393}': 'Medium Style 2 - Accent 4',
    '{7DF18680-E054-41AD-8BC1-D1AEF772440D}': 'Medium Style 2 - Accent 5',
    '{93296810-A885-4BE3-A3E7-6D5BEEA58F35}': 'Medium Style 2 - Accent 6',
    '{8EC20E35-A176-4012-BC5E-935CFFF8708E}': 'Medium Style 3',
    '{6E25E649-3F16-4E02-A733-19D2CDBF48F0}': 'Medium Style 3 - Accent 1',
    '{85BE263C-DBD7-4A20-BB59-AAB30ACAA65A}': 'Medium Style 3 - Accent 2',
    '{EB344D84-9AFB-497E-A393-DC336BA19D2E}': 'Medium Style 3 - Accent 3',
    '{EB9631B5-78F2-41C9-869B-9F39066F8104}': 'Medium Style 3 - Accent 4',
    '{74C1A8A3-306A-4EB7-A6B1-4F7E0EB9C5D6}': 'Medium Style 3 - Accent 5',
    '{2A488322-F2BA-4B5B-9748-0D474271808F}': 'Medium Style 3 - Accent 6',
    '{D7AC3CCA-C797-4891-BE02-D94E43425B78}': 'Medium Style 4',
    '{69CF1AB2-1976-4502-BF36-3FF5EA218861}': 'Medium Style 4 - Accent 1',
    '{8A107856-5554-42FB-B03E-39F5DBC370BA}': 'Medium Style 4 - Accent 2',
    '{0505E3EF-67EA-436B-97B2-0124C06EBD24}': 'Medium Style 4 - Accent 3',
    '{C4B1156A-380E-4F78-BDF5-A606A8083BF9}': 'Medium Style 4 - Accent 4',
    '{22838BEF-8BB2-4498-84A7-C5851F593DF1}': 'Medium Style 4 - Accent 5',
    '{16D9F66E-5EB9-4882-86FB-DCBF35E3C3E4}': 'Medium Style 4 - Accent 6',
    '{E8034E78-7F5D-4C2E-B375-FC64B27BC917}': 'Dark Style 1',
    '{125E5076-3810-47DD-B79F-674D7AD40C01}': 'Dark Style 1 - Accent 1',
    '{37CE84F3-28C3-443E-9E96-99CF82512B78}': 'Dark Style 1 - Accent 2',
    '{D03447BB-5D67-496B-8E87-E561075AD55C}': 'Dark Style 1 - Accent 3',
    '{E929F9F4-4A8F-4326-A1B4-22849713DDAB}': 'Dark Style 1 - Accent 4',
    '{8FD4443E-F989-4FC4-A0C8-D5A2AF1F390B}': 'Dark Style 1 - Accent 5',
    '{AF606853-7671-496A-8E4F-DF71F8EC918B}': 'Dark Style 1 - Accent 6',
    '{5202B0CA-FC54-4496-8BCA-5EF66A818D29}': 'Dark Style 2',
    '{0660B408-B3CF-4A94-85FC-2B1E0A45F4A2}': 'Dark Style 2 - Accent 1/Accent 2',
    '{91EBBBCC-DAD2-459C-BE2E-F6DE35CF9A28}': 'Dark Style 2 - Accent 3/Accent 4',
    '{46F890A9-2807-4EBB-B81D-B2AA78EC7F39}': 'Dark Style 2 - Accent 5/Accent 6',
}
# Families no deck at hand holds a member of, written out from their accent 1
# variant (the others are made from it as above).
SIDES = ('left', 'right', 'top', 'bottom', 'insideH', 'insideV')


def _colour(val, mod=''):
    return '<a:schemeClr val="%s"%s>' % (val, '>%s</a:schemeClr' % mod if mod else '/')


def _line(side, colour='accent1', w='12700'):
    return ('<a:%s><a:ln w="%s" cmpd="sng"><a:solidFill>%s</a:solidFill></a:ln></a:%s>'
            % (side, w, _colour(colour), side))


def _no_line(side):
    return '<a:%s><a:ln><a:noFill/></a:ln></a:%s>' % (side, side)


def _ref_line(side, idx, colour, mod=''):
    return '<a:%s><a:lnRef idx="%s">%s</a:lnRef></a:%s>' % (side, idx, _colour(colour, mod), side)


def _fill(colour, mod=''):
    return '<a:fill><a:solidFill>%s</a:solidFill></a:fill>' % _colour(colour, mod)


def _cell(part, borders='', fill='', text='<a:tcTxStyle b="on"/>'):
    return '<a:%s>%s<a:tcStyle><a:tcBdr>%s</a:tcBdr>%s</a:tcStyle></a:%s>' % (part, text, borders, fill, part)


def _style(body):
    return '<a:tblStyle xmlns:a="%s" styleId="" styleName="">%s</a:tblStyle>' % (A, body)


def _whole(text, borders, fill):
    return ('<a:wholeTbl><a:tcTxStyle><a:fontRef idx="minor"><a:prstClr val="black"/></a:fontRef>%s'
            '</a:tcTxStyle><a:tcStyle><a:tcBdr>%s</a:tcBdr>%s</a:tcStyle></a:wholeTbl>' % (_colour(text), borders, fill))


_TINT = '<a:tint val="%s"/>'
_SHADE = '<a:shade val="%s"/>'
WRITTEN = {
    # Medium Style 4: light cells in the accent's tint, banded darker, thin accent
    # lines all round, a bold header.
    '{69CF1AB2-1976-4502-BF36-3FF5EA218861}': _style(
        _whole('dk1', ''.join(_line(s) for s in SIDES), _fill('accent1', _TINT % 20000)) +
        _cell('band1H', fill=_fill('accent1', _TINT % 40000), text='') +
        _cell('band1V', fill=_fill('accent1', _TINT % 40000), text='') +
        _cell('lastCol') + _cell('firstCol') +
        _cell('lastRow', _line('top', 'accent1', '25400'), _fill('accent1', _TINT % 20000)) +
        _cell('firstRow', fill=_fill('accent1', _TINT % 20000))),
    # Dark Style 1: dark accent cells with light text, no lines, a black header set
    # off by a light line.
    '{125E5076-3810-47DD-B79F-674D7AD40C01}': _style(
        _whole('lt1', ''.join(_no_line(s) for s in SIDES), _fill('accent1', _SHADE % 20000)) +
        _cell('band1H', fill=_fill('accent1', _SHADE % 40000), text='') +
        _cell('band1V', fill=_fill('accent1', _SHADE % 40000), text='') +
        _cell('lastCol', _line('left', 'lt1', '25400'), _fill('accent1', _SHADE % 60000)) +
        _cell('firstCol', _line('right', 'lt1', '25400'), _fill('accent1', _SHADE % 60000)) +
        _cell('lastRow', _line('top', 'lt1', '25400'), _fill('accent1', _SHADE % 40000)) +
        _cell('firstRow', _line('bottom', 'lt1', '25400'), _fill('dk1'))),
    # Themed Style 2: the table on the theme's third fill in the accent, light text
    # and light bands, lines from the theme.
    '{D113A9D2-9D6B-4929-AA2D-F23B5EE8CBE7}': _style(
        '<a:tblBg><a:fillRef idx="3">%s</a:fillRef><a:effectRef idx="3">%s</a:effectRef></a:tblBg>'
        % (_colour('accent1'), _colour('accent1')) +
        _whole('lt1', ''.join(_ref_line(s, 1, 'accent1', _TINT % 50000) for s in SIDES[:4]) +
               _no_line('insideH') + _no_line('insideV'), '<a:fill><a:noFill/></a:fill>') +
        _cell('band1H', fill=_fill('lt1', '<a:alpha val="20000"/>'), text='') +
        _cell('band1V', fill=_fill('lt1', '<a:alpha val="20000"/>'), text='') +
        _cell('lastCol', _ref_line('left', 2, 'lt1')) + _cell('firstCol', _ref_line('right', 2, 'lt1')) +
        _cell('lastRow', _ref_line('top', 2, 'lt1'), '<a:fill><a:noFill/></a:fill>') +
        _cell('firstRow', _ref_line('bottom', 3, 'lt1'), '<a:fill><a:noFill/></a:fill>')),
}
# What a family's plain variant uses where its accent variants use the accent.
# Dark Style 2 sets its body and its header in the two accents, and its plain
# variant both in dk1; Dark Style 1 shades its accent, which dk1 cannot show.
PLAIN = {'Light': 'tx1', 'Medium': 'dk1', 'Dark Style 2': 'dk1'}


def family_of(name):
    """(family, accents): ('Medium Style 2', ('1',)); None for the two without colours."""
    m = re.match(r'^((\w+) Style \d)(?: - (Accent \d(?:/Accent \d)?))?$', name)
    if not m:
        return None
    return m.group(1), tuple(re.findall(r'\d', m.group(3) or ''))


def accents_in(xml):
    return tuple(sorted(set(re.findall(r'val="accent(\d)"', xml))))


def fits(name, xml):
    fam = family_of(name)
    return accents_in(xml) == (tuple(sorted(fam[1])) if fam else ())


def recolour(xml, mapping):
    return re.sub(r'val="accent(\d)"', lambda m: 'val="%s"' % mapping.get(m.group(1), 'accent' + m.group(1)), xml)


def renamed(xml, sid, name):
    xml = re.sub(r'styleId="[^"]*"', 'styleId="%s"' % sid, xml, count=1)
    return re.sub(r'styleName="[^"]*"', 'styleName="%s"' % name, xml, count=1)


def comparable(xml):
    """The definition without its names, prefixes, spaces and empty corner cells."""
    x = re.sub(r'\s(styleId|styleName|xmlns(:\w+)?)="[^"]*"', '', xml)
    x = re.sub(r'<(/?)\w+:', r'<\1', x)
    x = re.sub(r'>\s+<', '><', x)
    return re.sub(r'<(\w+Cell)><tcStyle><tcBdr/></tcStyle></\1>', '', x)


def derive(src_name, src_xml, name):
    """The definition of standard style `name` made from its sibling, or None."""
    src, dst = family_of(src_name), family_of(name)
    if not src or not dst:
        return None
    (fam, have), (fam2, want) = src, dst
    if fam != fam2 or not have:
        return None
    if want:
        if len(want) != len(have):
            return None
        return recolour(src_xml, {a: 'accent' + b for a, b in zip(have, want)})
    plain = PLAIN.get(fam, PLAIN.get(fam.split()[0]))
    return recolour(src_xml, {a: plain for a in have}) if plain else None


def styles_of(deck):
    with zipfile.ZipFile(deck) as z:
        if 'ppt/tableStyles.xml' not in z.namelist():
            return []
        text = z.read('ppt/tableStyles.xml').decode('utf-8')
    out = []
    for m in STYLE.finditer(text):
        xml = m.group(0)
        sid = re.search(r'styleId="([^"]+)"', xml)
        if not sid or sid.group(1).upper() not in STANDARD:
            continue
        p = (m.group(1) or '')[:-1]
        decl = 'xmlns%s="%s"' % (':' + p if p else '', A)
        if decl not in xml.split('>', 1)[0]:
            xml = xml.replace('tblStyle ', 'tblStyle %s ' % decl, 1)
        out.append((sid.group(1).upper(), xml))
    return out


def cpp_string(text):
    # Raw strings split well below the compilers' literal limits.
    pieces = [text[i:i + 2000] for i in range(0, len(text), 2000)]
    return '\n'.join('R"xml(%s)xml"' % p for p in pieces)


def main(decks):
    held = {}
    for deck in sorted(decks, key=os.path.basename):
        for sid, xml in styles_of(deck):
            name = STANDARD[sid]
            if sid in held:
                continue
            if not fits(name, xml):
                print('%s: %s does not use the colours of %s; skipped' % (os.path.basename(deck), sid, name),
                      file=sys.stderr)
                continue
            held[sid] = renamed(xml, sid, name)
    from_decks = len(held)
    for sid, xml in WRITTEN.items():
        family = family_of(STANDARD[sid])[0]
        if not any(family_of(STANDARD[h]) and family_of(STANDARD[h])[0] == family for h in held):
            held[sid] = renamed(xml, sid, STANDARD[sid])
    failed = False
    for a in sorted(held):
        for b in sorted(held):
            made = derive(STANDARD[a], held[a], STANDARD[b]) if a != b else None
            if made is not None and comparable(made) != comparable(held[b]):
                print('%s made from %s differs from the one held' % (STANDARD[b], STANDARD[a]), file=sys.stderr)
                failed = True
    if failed:
        sys.exit(1)
    chosen = {sid: (STANDARD[sid], xml, None) for sid, xml in held.items()}
    for sid, name in STANDARD.items():
        if sid in chosen:
            continue
        for src in sorted(held, key=lambda s: STANDARD[s]):
            made = derive(STANDARD[src], held[src], name)
            if made is not None:
                chosen[sid] = (name, renamed(made, sid, name), STANDARD[src])
                break
    lines = ['// Generated by generator/gen_standard_table_styles.py from the tableStyles parts of',
             '// office decks. Do not edit.', '',
             '#include "pptd_core/convert/standard_table_styles.hpp"', '',
             'namespace pptd::convert {', '',
             'const std::span<const StandardTableStyle> standard_table_styles() {',
             '  static const StandardTableStyle kStyles[] = {']
    for sid in sorted(STANDARD):
        if sid not in chosen:
            lines.append('      {"%s", "%s", {}},  // no definition at hand' % (sid, STANDARD[sid]))
            continue
        name, xml, source = chosen[sid]
        if source:
            lines.append('      // made from %s' % source)
        lines.append('      {"%s", "%s",' % (sid, name))
        lines.append('       ' + cpp_string(xml).replace('\n', '\n       ') + '},')
    lines += ['  };', '  return kStyles;', '}', '', '}  // namespace pptd::convert', '']
    with open(OUTPUT, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))
    missing = sorted(n for s, n in STANDARD.items() if s not in chosen)
    print('%d standard styles: %d held by the decks, %d written out, %d made from siblings; none for: %s'
          % (len(chosen), from_decks, len(held) - from_decks, len(chosen) - len(held), ', '.join(missing)),
          file=sys.stderr)


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
