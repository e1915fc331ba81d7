// Shapes, lines with arrows, custom geometry, groups of transparency made by an
// independent PPTX writer (pptxgenjs), converted by the built vexa-slides: the
// page is compared with its golden file, and every bound with the independent
// reading of bounds_oracle.py.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";
// Its CommonJS build: Node 18 would read the ES build, which its package does not mark as a module.
const PptxGenJS = createRequire(import.meta.url)("pptxgenjs");

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, "../../..");
const buildDir = process.env.VEXA_BINARY_DIR ?? path.join(repoRoot, "build/ci");
const binary = [path.join(buildDir, "bin", "vexa-slides"), path.join(buildDir, "modules/slides_vexa-slides/vexa-slides")]
  .find((p) => fs.existsSync(p));
const oracle = path.join(repoRoot, "slides/pptd_core/convert/tests/bounds_oracle.py");
const golden = path.join(here, "golden/pptxgenjs-shapes-page-1.page");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "pptxgenjs-shapes-"));
after(() => fs.rmSync(work, { recursive: true, force: true }));

async function makeDeck(file) {
  const pptx = new PptxGenJS();
  pptx.layout = "LAYOUT_16x9";
  const s = pptx.addSlide();
  s.addShape(pptx.ShapeType.rect, { x: 0.5, y: 0.5, w: 2, h: 1, fill: { color: "FF0000", transparency: 50 },
    line: { color: "0000FF", width: 2, transparency: 50 } });
  s.addShape(pptx.ShapeType.ellipse, { x: 3, y: 0.5, w: 2, h: 1, fill: { color: "00AA00" }, rotate: 30 });
  s.addShape(pptx.ShapeType.roundRect, { x: 5.5, y: 0.5, w: 2, h: 1, rectRadius: 0.3, fill: { color: "333333" } });
  s.addShape(pptx.ShapeType.line, { x: 0.5, y: 2, w: 3, h: 1, line: { color: "000000", width: 3,
    beginArrowType: "oval", endArrowType: "triangle" }, flipH: true });
  s.addShape(pptx.ShapeType.custGeom, { x: 4, y: 2, w: 2, h: 1.5, fill: { color: "FFCC00" },
    points: [{ x: 0, y: 0 }, { x: 2, y: 0 }, { x: 1, y: 1.5 }, { close: true }] });
  s.addShape(pptx.ShapeType.custGeom, { x: 6.5, y: 2, w: 2, h: 1, line: { color: "000000", width: 1 },
    points: [{ x: 0, y: 1 }, { x: 1, y: 0 }, { x: 2, y: 1 }] });
  s.addText("Label", { x: 0.5, y: 4, w: 3, h: 0.8, shape: pptx.ShapeType.ellipse, fill: { color: "DDDDFF" } });
  await pptx.writeFile({ fileName: file });
}

test("shapes, lines, custom geometry and transparency from a generated deck", async () => {
  assert.ok(binary, "vexa-slides is built");
  const deck = path.join(work, "shapes.pptx");
  await makeDeck(deck);
  const out = path.join(work, "shapes");
  const run = spawnSync(binary, ["convert", deck, "-o", out], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);

  const page = fs.readFileSync(path.join(out, "pages/page-1.page"), "utf8");
  if (process.env.VEXA_UPDATE_GOLDEN) fs.writeFileSync(golden, page);
  assert.equal(page, fs.readFileSync(golden, "utf8"));

  const verdict = execFileSync("python3", [oracle, deck, out], { encoding: "utf8" });
  assert.match(verdict, / 0 mismatches\n$/);
  const check = spawnSync(binary, ["check", out], { encoding: "utf8" });
  assert.doesNotMatch(check.stdout, /\]\[Error:/);
});
