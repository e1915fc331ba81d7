"""A small reader of TeX font metric (TFM) files."""

import struct


def _fix(word):
    return struct.unpack('>i', word)[0] / float(1 << 20)


class Tfm:
    def __init__(self, path):
        data = open(path, 'rb').read()
        (lf, lh, bc, ec, nw, nh, nd, ni, nl, nk, ne, np_) = struct.unpack('>12H', data[:24])
        words = [data[i:i + 4] for i in range(0, 4 * lf, 4)]
        pos = 6
        self.header = words[pos:pos + lh]
        pos += lh
        self.bc, self.ec = bc, ec
        self.char_info = words[pos:pos + ec - bc + 1]
        pos += ec - bc + 1
        self.widths = [_fix(w) for w in words[pos:pos + nw]]
        pos += nw
        self.heights = [_fix(w) for w in words[pos:pos + nh]]
        pos += nh
        self.depths = [_fix(w) for w in words[pos:pos + nd]]
        pos += nd
        self.italics = [_fix(w) for w in words[pos:pos + ni]]
        pos += ni
        self.lig_kern = [tuple(w) for w in words[pos:pos + nl]]
        pos += nl
        self.kerns = [_fix(w) for w in words[pos:pos + nk]]
        pos += nk + ne
        self.params = [_fix(w) for w in words[pos:pos + np_]]
        self.design_size = _fix(self.header[1])

    def has(self, c):
        if c < self.bc or c > self.ec:
            return False
        return self.char_info[c - self.bc][0] != 0

    def metrics(self, c):
        """(width, height, depth, italic) in units of the design size."""
        ci = self.char_info[c - self.bc]
        w, hd, it = ci[0], ci[1], ci[2]
        return (self.widths[w], self.heights[hd >> 4], self.depths[hd & 15],
                self.italics[it >> 2])

    def kern(self, c, next_char):
        """The kern between c and next_char from c's lig/kern program, or 0."""
        ci = self.char_info[c - self.bc]
        if ci[2] & 3 != 1:
            return 0.0
        i = ci[3]
        skip, _, op, rem = self.lig_kern[i]
        if skip > 128:
            i = 256 * op + rem
        while True:
            skip, nxt, op, rem = self.lig_kern[i]
            if nxt == next_char and skip <= 128:
                return self.kerns[256 * (op - 128) + rem] if op >= 128 else 0.0
            if skip >= 128:
                return 0.0
            i += skip + 1


def pfb_encoding(path):
    """Position -> glyph name from a Type 1 font's built-in encoding."""
    data = open(path, 'rb').read()
    text = data.decode('latin-1')
    enc = {}
    start = text.find('/Encoding')
    end = text.find('readonly def', start)
    for part in text[start:end].split('dup ')[1:]:
        bits = part.split()
        if len(bits) >= 2 and bits[0].isdigit() and bits[1].startswith('/'):
            enc[int(bits[0])] = bits[1][1:]
    return enc
