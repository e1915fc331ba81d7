// The built vexa-slides compares a page with a reference, and an independent
// comparer (pixelmatch over pngjs) counts the same differing pixels.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";
import pixelmatch from "pixelmatch";
import { PNG } from "pngjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const buildDir = process.env.VEXA_BINARY_DIR ?? path.join(root, "build/default");
const slides = path.join(buildDir, "modules/slides_vexa-slides/vexa-slides");
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "slides-compare-"));
after(() => fs.rmSync(dir, { recursive: true, force: true }));

test("compare ratio and diff image agree with pixelmatch", () => {
  const pkg = path.join(dir, "pkg");
  fs.mkdirSync(pkg);
  fs.writeFileSync(path.join(pkg, "deck.pptd"), "size: [40, 30]\npages: [a.page]\n");
  fs.writeFileSync(path.join(pkg, "a.page"),
    "background: {type: gradient, angle: 30, stops: [{color: '#203040'}, {color: '#E0C0A0', position: 1}]}\n");
  const env = { ...process.env, PPTD_PRESET_FONT_CDN_BASE_URL: "http://127.0.0.1:9" };
  execFileSync(slides, ["screenshot", pkg, "-o", path.join(dir, "out"), "--scale", "1"], { env });

  const page = PNG.sync.read(fs.readFileSync(path.join(dir, "out/page-1.png")));
  assert.equal(page.width, 40);
  const ref = new PNG({ width: page.width, height: page.height });
  page.data.copy(ref.data);
  // A 7 × 5 block of stark changes, and faint changes (5 levels) that neither counts.
  for (let y = 10; y < 15; y++) for (let x = 3; x < 10; x++) {
    const i = (y * page.width + x) * 4;
    ref.data[i] = 255 - ref.data[i]; ref.data[i + 1] = 255 - ref.data[i + 1]; ref.data[i + 2] = 0;
  }
  for (let x = 20; x < 40; x++) { const i = (25 * page.width + x) * 4; ref.data[i] = Math.min(255, ref.data[i] + 5); }
  fs.mkdirSync(path.join(dir, "ref"));
  fs.writeFileSync(path.join(dir, "ref/001.png"), PNG.sync.write(ref));

  const run = spawnSync(slides, ["screenshot", pkg, "-o", path.join(dir, "out"), "--scale", "1",
    "--compare", path.join(dir, "ref"), "--diffOut", path.join(dir, "diff"), "--threshold", "0.01"], { env, encoding: "utf8" });
  const expected = pixelmatch(page.data, ref.data, null, page.width, page.height, { threshold: 0.1 });
  assert.equal(expected, 35);
  const pct = ((expected / (page.width * page.height)) * 100).toFixed(2);
  assert.equal(run.stdout, `rendered 1 page(s) -> ${path.join(dir, "out")}\n  page 001.png: diff ${pct}% (threshold 1.00%) FAIL\n`);
  assert.equal(run.status, 1);

  const diff = PNG.sync.read(fs.readFileSync(path.join(dir, "diff/001.png")));
  let red = 0;
  for (let i = 0; i < diff.data.length; i += 4) {
    if (diff.data[i] === 255 && diff.data[i + 1] === 0 && diff.data[i + 2] === 0) red++;
  }
  assert.equal(red, expected);
});
