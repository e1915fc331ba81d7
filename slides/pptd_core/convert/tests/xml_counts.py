"""Counts the elements of every XML part of PPTX files with xml.etree, one
line per part: "<deck path>\t<part name>\t<count>", or ERROR in place of the
count when the part does not parse."""
import sys
import xml.etree.ElementTree as ET
import zipfile

for deck in sys.argv[1:]:
    with zipfile.ZipFile(deck) as z:
        for name in z.namelist():
            if not (name.endswith('.xml') or name.endswith('.rels')):
                continue
            try:
                count = sum(1 for _ in ET.fromstring(z.read(name)).iter())
            except ET.ParseError:
                count = 'ERROR'
            print('%s\t%s\t%s' % (deck, name, count))
