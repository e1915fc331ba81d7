// Writes a deck with bullets, links, scripts, spacing, highlight and a table
// with spans and alternating fills: node make_deck.js <out.pptx>
const path = require('path');
const PptxGenJS = require(path.join(process.argv[3] || process.cwd(), 'node_modules', 'pptxgenjs'));

const pptx = new PptxGenJS();
const slide = pptx.addSlide();
slide.addText(
  [
    { text: 'Dash item', options: { bullet: { code: '2013' } } },
    { text: 'Nested numbered', options: { bullet: { type: 'number' }, indentLevel: 1 } },
    { text: 'Plain link', options: { hyperlink: { url: 'https://example.com/?a=1&b=2' }, breakLine: true } },
    { text: 'E=mc', options: {} },
    { text: '2', options: { superscript: true, breakLine: true } },
    { text: 'Spaced', options: { charSpacing: 4, highlight: 'FFFF00', breakLine: true } },
  ],
  { x: 0.5, y: 0.5, w: 6, h: 3, fontSize: 18 },
);
const fill = (i) => ({ fill: { color: i % 2 ? 'EEEEEE' : 'DDDDDD' } });
const rows = [[{ text: 'Head', options: { colspan: 2, bold: true, fill: { color: '1F4E79' }, color: 'FFFFFF' } }, { text: 'H3', options: { fill: { color: '1F4E79' } } }]];
for (let i = 1; i <= 4; i++) rows.push([{ text: `r${i}a`, options: fill(i) }, { text: `r${i}b`, options: fill(i) }, { text: `r${i}c`, options: fill(i) }]);
rows[1][0].options.rowspan = 2;
rows[2].shift();
const slide2 = pptx.addSlide();
slide2.addTable(rows, { x: 0.5, y: 0.5, w: 6, fontSize: 12, border: { type: 'solid', pt: 1, color: '999999' } });
pptx.writeFile({ fileName: process.argv[2] }).then(() => process.exit(0), (e) => { console.error(e); process.exit(1); });
