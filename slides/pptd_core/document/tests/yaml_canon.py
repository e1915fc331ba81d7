"""Prints a YAML file's value tree in the canonical form the reader tests compare.

Plain scalars are resolved by the YAML 1.2 core schema (PyYAML's own resolver
follows 1.1, so it is replaced), tags are kept, duplicate keys and multiple
documents are errors. Output: one line per file, the canonical text or a line starting ERROR.
"""
import re
import sys

import yaml

CORE_STR = 'tag:yaml.org,2002:str'
INT_DEC = re.compile(r'[-+]?[0-9]+\Z')
INT_OCT = re.compile(r'0o[0-7]+\Z')
INT_HEX = re.compile(r'0x[0-9a-fA-F]+\Z')
FLOAT = re.compile(r'[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?\Z')
INF = re.compile(r'[-+]?(\.inf|\.Inf|\.INF)\Z')
NAN = re.compile(r'(\.nan|\.NaN|\.NAN)\Z')


class Loader(yaml.SafeLoader):
    def resolve(self, kind, value, implicit):
        return '?'


def num_int(n):
    if 0 <= n < 2 ** 64:
        return 'u:%d' % n
    if -2 ** 63 <= n < 0:
        return 'i:%d' % n
    return 'f:' + num_float(float(n))


def num_float(x):
    return '%.17g' % x


def plain(s):
    if s in ('', '~', 'null', 'Null', 'NULL'):
        return '~'
    if s in ('true', 'True', 'TRUE'):
        return 'b:true'
    if s in ('false', 'False', 'FALSE'):
        return 'b:false'
    if INT_DEC.match(s):
        return num_int(int(s, 10))
    if INT_OCT.match(s):
        return num_int(int(s[2:], 8))
    if INT_HEX.match(s):
        return num_int(int(s[2:], 16))
    if FLOAT.match(s):
        return 'f:' + num_float(float(s))
    if INF.match(s):
        return 'f:' + num_float(float('-inf') if s.startswith('-') else float('inf'))
    if NAN.match(s):
        return 'f:nan'
    return string(s)


def string(s):
    return 's:' + s.encode('utf-8').hex()


def canon(node):
    tag = node.tag
    explicit = tag != '?' and tag != '!'
    if isinstance(node, yaml.ScalarNode):
        if node.style is None and tag != CORE_STR:
            out = plain(node.value)
        else:
            out = string(node.value)
    elif isinstance(node, yaml.SequenceNode):
        out = '[' + ','.join(canon(n) for n in node.value) + ']'
    else:
        seen = set()
        parts = []
        for k, v in node.value:
            ck = canon(k)
            if ck in seen:
                raise ValueError('duplicate key')
            seen.add(ck)
            parts.append(ck + ':' + canon(v))
        out = '{' + ','.join(parts) + '}'
    if explicit:
        out = '!<' + tag + '>(' + out + ')'
    return out


def canon_file(path):
    with open(path, 'rb') as f:
        data = f.read()
    try:
        node = yaml.compose(data.decode('utf-8'), Loader=Loader)
    except Exception as e:  # any reading failure
        return 'ERROR ' + type(e).__name__
    if node is None:
        return '~'
    try:
        return canon(node)
    except ValueError as e:
        return 'ERROR ' + str(e)


# One line per file named on the command line.
for path in sys.argv[1:]:
    print(canon_file(path))
