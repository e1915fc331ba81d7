// Charts made by an independent PPTX writer (pptxgenjs: every chart type and a
// bar + line combination on two value axes), through the built vexa-slides:
// convert, check and screenshot. The chart elements themselves are compared
// with golden texts by the converter's chart tests.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, "../../..");
const buildDir = process.env.VEXA_BINARY_DIR ?? path.join(repoRoot, "build/ci");
const binary = [path.join(buildDir, "bin", "vexa-slides"), path.join(buildDir, "modules/slides_vexa-slides/vexa-slides")]
  .find((p) => fs.existsSync(p));
const makeDeck = path.join(repoRoot, "slides/pptd_core/convert/charts/tests/make_chart_deck.js");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "pptxgenjs-charts-"));
after(() => fs.rmSync(work, { recursive: true, force: true }));

test("a deck of charts converts, checks clean and renders", () => {
  assert.ok(binary, "vexa-slides is built");
  const deck = path.join(work, "charts.pptx");
  execFileSync("node", [makeDeck, deck, repoRoot]);
  const out = path.join(work, "charts");
  const run = spawnSync(binary, ["convert", deck, "-o", out], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);

  const types = [];
  for (let page = 1; page <= 10; page++) {
    const text = fs.readFileSync(path.join(out, `pages/page-${page}.page`), "utf8");
    assert.match(text, /\n  - elementType: chart\n/, `page ${page}`);
    types.push([...text.matchAll(/\n      - type: (\w+)\n/g)].map((m) => m[1]).join("+"));
  }
  assert.deepEqual(types, ["bar+bar", "bar+bar", "line+line", "area+area", "pie", "pie", "radar+radar",
    "scatter+scatter", "bubble", "bar+line"]);
  assert.match(fs.readFileSync(path.join(out, "pages/page-10.page"), "utf8"), /\n        yAxisIndex: 1\n/);

  const check = spawnSync(binary, ["check", out], { encoding: "utf8" });
  assert.equal(check.status, 0, check.stdout + check.stderr);
  assert.doesNotMatch(check.stdout, /Error/);

  const shots = path.join(work, "shots");
  const shot = spawnSync(binary, ["screenshot", out, "-o", shots, "-p", "5,6", "--scale", "1"], { encoding: "utf8" });
  assert.equal(shot.status, 0, shot.stderr);
  for (const page of [5, 6]) assert.ok(fs.statSync(path.join(shots, `page-${page}.png`)).size > 1000);
});
