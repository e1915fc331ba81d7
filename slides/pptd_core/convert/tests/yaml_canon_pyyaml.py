"""Reads YAML files with PyYAML's own safe loader (YAML 1.1 resolution) and
prints one canonical line per file, in the form the converter tests compare:
~ null, b:1/b:0, n:<%.17g>, s:<utf-8 hex>, [..] lists, {..} mappings with
keys sorted. Any reading failure prints a line starting ERROR."""
import math
import sys

import yaml


def num(x):
    x = float(x)
    if math.isnan(x):
        return 'n:nan'
    if x == 0:
        x = 0.0
    return 'n:%.17g' % x


def canon(v):
    if v is None:
        return '~'
    if isinstance(v, bool):
        return 'b:1' if v else 'b:0'
    if isinstance(v, (int, float)):
        return num(v)
    if isinstance(v, str):
        return 's:' + v.encode('utf-8').hex()
    if isinstance(v, list):
        return '[' + ','.join(canon(i) for i in v) + ']'
    if isinstance(v, dict):
        return '{' + ','.join(sorted(canon(k) + ':' + canon(x) for k, x in v.items())) + '}'
    raise ValueError('unexpected %s' % type(v).__name__)


for path in sys.argv[1:]:
    try:
        with open(path, 'rb') as f:
            print(canon(yaml.load(f.read().decode('utf-8'), Loader=yaml.SafeLoader)))
    except Exception as e:  # any reading failure
        print('ERROR %s %s' % (type(e).__name__, str(e).replace('\n', ' ')))
