// Decks made at test time by an independent PPTX writer (pptxgenjs), converted
// by the built vexa-slides: backgrounds, notes, media, the title, and a package
// that PyYAML reads and the checker passes.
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
const work = fs.mkdtempSync(path.join(os.tmpdir(), "pptxgenjs-convert-"));
after(() => fs.rmSync(work, { recursive: true, force: true }));

const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

async function makeDeck(file) {
  const pptx = new PptxGenJS();
  pptx.layout = "LAYOUT_16x9";
  pptx.title = "Quarterly & Annual";
  pptx.defineSlideMaster({
    title: "BRANDED",
    background: { color: "F1F1F1" },
    objects: [{ rect: { x: 0, y: 5.3, w: "100%", h: 0.3, fill: { color: "003366" } } }],
  });
  const s1 = pptx.addSlide();
  s1.background = { color: "FF0000" };
  s1.addText("Hello", { x: 1, y: 1, w: 4, h: 1 });
  s1.addNotes("First line\nSecond line");
  const s2 = pptx.addSlide();
  s2.background = { data: `image/png;base64,${PNG}` };
  const s3 = pptx.addSlide({ masterName: "BRANDED" });
  s3.addImage({ data: `image/png;base64,${PNG}`, x: 1, y: 1, w: 1, h: 1 });
  await pptx.writeFile({ fileName: file });
}

const read = (p) => fs.readFileSync(p, "utf8");

test("a generated deck converts, reads back and checks clean", async () => {
  assert.ok(binary, "vexa-slides is built");
  const deck = path.join(work, "generated.pptx");
  await makeDeck(deck);
  const out = path.join(work, "generated");
  const run = spawnSync(binary, ["convert", deck], { encoding: "utf8" });
  assert.equal(run.stderr, "");
  assert.equal(run.status, 0);
  assert.equal(run.stdout, `Converted ${deck} to ${out}\n`);

  const manifest = read(path.join(out, "presentation.pptd"));
  assert.match(manifest, /^version: v2\ntitle: Quarterly & Annual\ntheme:\n  colors:\n    dk1: /);
  assert.match(manifest, /\nsize: \[720, 405\]\npages:\n  - pages\/page-1.page\n  - pages\/page-2.page\n  - pages\/page-3.page\n$/);
  assert.match(read(path.join(out, "pages/page-1.page")),
    // The writer keeps the CR of its line break in the text, so the notes are
    // quoted with escapes; the slide number field adds the last line.
    /^pageType: content\nbackground:\n  type: solid\n  color: "#FF0000"\nnotes: "First line\\r\\nSecond line\\n1"\n/);
  assert.match(read(path.join(out, "pages/page-2.page")),
    /^pageType: content\nbackground:\n  type: image\n  src: media\/image-1.png\n  fit:\n    mode: fill\n/);

  const verdict = execFileSync("python3", [path.join(here, "pptd_verify.py"), deck, out], { encoding: "utf8" });
  assert.equal(verdict, "ok\n");
  const check = spawnSync(binary, ["check", out], { encoding: "utf8" });
  assert.doesNotMatch(check.stdout, /\]\[Error:/);
  assert.equal(check.status, 0);
});
