"""Checks a converted package against its PPTX with independent tools:
every YAML file reads with PyYAML, the manifest names the pages that exist,
every picture a page names exists, and every media file equals, byte for byte,
an image part of the PPTX. Prints "ok" or one line per problem."""
import hashlib
import os
import sys
import zipfile

import yaml

deck, out = sys.argv[1], sys.argv[2]
problems = []


def load(path):
    with open(path, 'rb') as f:
        return yaml.load(f.read().decode('utf-8'), Loader=yaml.SafeLoader)


def sources(v):
    if isinstance(v, dict):
        for k, x in v.items():
            if k == 'src' and isinstance(x, str):
                yield x
            yield from sources(x)
    elif isinstance(v, list):
        for x in v:
            yield from sources(x)


manifest = load(os.path.join(out, 'presentation.pptd'))
if manifest.get('version') != 'v2':
    problems.append('version %r' % manifest.get('version'))
named = set()
for page in manifest['pages']:
    doc = load(os.path.join(out, page))
    if doc.get('pageType') != 'content':
        problems.append('%s: pageType %r' % (page, doc.get('pageType')))
    for s in sources(doc):
        named.add(s)
        if not os.path.isfile(os.path.join(out, s)):
            problems.append('%s: missing %s' % (page, s))

with zipfile.ZipFile(deck) as z:
    parts = {hashlib.sha256(z.read(n)).hexdigest() for n in z.namelist() if not n.endswith('/')}
media_dir = os.path.join(out, 'media')
if os.path.isdir(media_dir):
    for name in sorted(os.listdir(media_dir)):
        with open(os.path.join(media_dir, name), 'rb') as f:
            if hashlib.sha256(f.read()).hexdigest() not in parts:
                problems.append('media/%s matches no part' % name)
        if 'media/' + name not in named:
            problems.append('media/%s is named by no page' % name)

print('\n'.join(problems) if problems else 'ok')
