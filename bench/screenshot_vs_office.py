#!/usr/bin/env python3
"""End-to-end speed of `vexa-slides screenshot deck.pptx` against an office suite's
headless PDF export followed by `pdftoppm -png` of the same deck.

Both sides do the same work: every slide, hidden ones included (the office export is
asked for them), becomes one PNG of the same pixel width (ours at `--scale`, 1 by
default; pdftoppm scaled to the width of our first page), and both run pinned to the
same cores (`--cpus`, two by default) with taskset. Page counts of the two sides are
compared and shown; a deck whose counts differ is marked "!". Each deck is timed N
times per side, the sides interleaved so that a change in machine load hits both
alike, and the median wall times are compared. The office suite is launched once on a
throw-away deck before any timing (its first start builds a user profile and is
several times slower), and it runs with a profile folder of its own (`--profile`) so
that a second instance elsewhere on the machine neither blocks nor serves it.

Needs `soffice` (libreoffice-impress), `pdftoppm` (poppler-utils) and `taskset` on
PATH; this is run by hand, not by CI. Prints the machine load before and after.

    bench/screenshot_vs_office.py [-n 3] [--cpus 0,1] [--scale 1] [--profile DIR]
                                  [--slides [LABEL=]PATH ...] [deck.pptx ...]

--slides may be given more than once (say, a build before and after a change): every
build is then timed in the same interleaved loop, so all see the same machine load.

Without decks: every .pptx of ../shared/corpus/pptx (or $VEXA_CORPUS/pptx) and of
testdata/pptx.
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


def default_decks():
    if "VEXA_CORPUS" in os.environ:
        corpus = pathlib.Path(os.environ["VEXA_CORPUS"]) / "pptx"
    else:  # beside the checkout, or beside the folder holding a worktree
        corpus = next((p / "shared" / "corpus" / "pptx" for p in ROOT.parents
                       if (p / "shared" / "corpus" / "pptx").is_dir()), ROOT.parent / "shared" / "corpus" / "pptx")
    found = {}
    for folder in (corpus, ROOT / "testdata" / "pptx"):
        if folder.is_dir():
            for deck in sorted(folder.glob("*.pptx")):
                found.setdefault(deck.name, deck)  # the same file in both places is timed once
    return list(found.values())


def timed(cmd, **kw):
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)
    took = time.perf_counter() - start
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, cmd))} failed ({done.returncode}): {done.stderr.decode(errors='replace')[-400:]}")
    return took


# Hidden slides are exported too, as we draw every slide.
OFFICE_PDF = 'pdf:impress_pdf_Export:{"ExportHiddenSlides":{"type":"boolean","value":"true"}}'


def png_width(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return int.from_bytes(head[16:20], "big")


def office_run(deck, work, profile, pin, width):
    out = work / "office"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    start = time.perf_counter()
    timed(pin + ["soffice", f"-env:UserInstallation={profile.as_uri()}", "--headless", "--convert-to", OFFICE_PDF,
                 "--outdir", str(out), str(deck)])
    pdf = out / (deck.stem + ".pdf")
    if not pdf.exists():
        raise RuntimeError(f"office export of {deck.name} wrote no PDF")
    timed(pin + ["pdftoppm", "-scale-to-x", str(width), "-scale-to-y", "-1", "-png", str(pdf), str(out / "page")])
    took = time.perf_counter() - start
    pages = sorted(out.glob("page*.png"))
    return took, len(pages), png_width(pages[0]) if pages else 0


def ours_run(slides, deck, work, pin, scale):
    out = work / "ours"
    shutil.rmtree(out, ignore_errors=True)
    took = timed(pin + [str(slides), "screenshot", str(deck), "-o", str(out), "--scale", str(scale)])
    pages = sorted(out.glob("page-*.png"))
    return took, len(pages), png_width(pages[0]) if pages else 0


def load():
    return " ".join(f"{v:.2f}" for v in os.getloadavg())


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("-n", type=int, default=3, help="repetitions per deck and side (median taken)")
    ap.add_argument("--slides", action="append", help="[LABEL=]path of a vexa-slides build (repeatable)")
    ap.add_argument("--cpus", default="0,1", help="cores both sides are pinned to (taskset -c list)")
    ap.add_argument("--scale", default="1", help="our --scale; the office pages get the same width")
    ap.add_argument("--profile", type=pathlib.Path, help="office profile folder (default: a fresh one)")
    ap.add_argument("decks", nargs="*")
    args = ap.parse_args()
    for tool in ("soffice", "pdftoppm", "taskset"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not on PATH (install libreoffice-impress and poppler-utils)")
    builds = []
    for item in args.slides or [str(ROOT / "build/default/modules/slides_vexa-slides/vexa-slides")]:
        label, _, path = item.rpartition("=")
        path = pathlib.Path(path)
        if not path.exists():
            sys.exit(f"{path} not found; build the vexa-slides target first")
        builds.append((label or ("ours" if len(args.slides or []) < 2 else path.parent.name), path))
    decks = [pathlib.Path(d) for d in args.decks] or default_decks()
    if not decks:
        sys.exit("no decks")
    # Fonts the pages ask for are not fetched from the network while timing.
    os.environ.setdefault("PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9")

    pin = ["taskset", "-c", args.cpus]
    print(f"load before: {load()}  ({os.cpu_count()} cores, both sides on cores {args.cpus})")
    with tempfile.TemporaryDirectory(prefix="screenshot-vs-office-") as tmp:
        work = pathlib.Path(tmp)
        profile = (args.profile or work / "office-profile").resolve()
        office_run(decks[0], work, profile, pin, 960)  # warm-up: profile creation and first start, not timed
        rows = []
        for deck in decks:
            office = []
            ours = [[] for _ in builds]
            try:
                # Untimed: the width the office pages are scaled to.
                _, _, width = ours_run(builds[0][1], deck, work, pin, args.scale)
                if not width:
                    raise RuntimeError("we drew no page")
                pages, widths = {"office": set()}, {"office": set()}
                for _ in range(args.n):
                    t, po, wo = office_run(deck, work, profile, pin, width)
                    office.append(t)
                    pages["office"].add(po)
                    widths["office"].add(wo)
                    for k, (label, path) in enumerate(builds):
                        t, pv, wv = ours_run(path, deck, work, pin, args.scale)
                        ours[k].append(t)
                        pages.setdefault(label, set()).add(pv)
                        widths.setdefault(label, set()).add(wv)
            except RuntimeError as e:
                print(f"{deck.name}: {e}", file=sys.stderr)
                continue
            o = statistics.median(office)
            medians = [statistics.median(times) for times in ours]
            counts = sorted(set().union(*pages.values()))
            same = len(counts) == 1 and len(set().union(*widths.values())) == 1
            rows.append((deck.name, counts, width, same, o, medians))
            shown = ", ".join(f"{label} {v:.3f}s x{o / v:.1f}" for (label, _), v in zip(builds, medians))
            print(f"  {deck.name}: office {o:.3f}s, {shown}" + ("" if same else f" (pages {pages}, widths {widths})"),
                  file=sys.stderr, flush=True)

    width = max([len(r[0]) for r in rows] + [4])
    head = "".join(f"  {label + '_s':>10}  {'ratio':>6}" for label, _ in builds)
    print(f"{'deck':<{width}}  {'pages':>6}  {'px':>5}  {'office_s':>8}{head}")
    for name, counts, px, same, o, medians in rows:
        cells = "".join(f"  {v:10.3f}  {o / v:6.1f}" for v in medians)
        shown = "/".join(map(str, counts)) + ("" if same else "!")
        print(f"{name:<{width}}  {shown:>6}  {px:5d}  {o:8.3f}{cells}")
    for k, (label, _) in enumerate(builds):
        ratios = [o / m[k] for *_, o, m in rows]
        if ratios:
            low = min(ratios)
            print(f"{label}: median ratio {statistics.median(ratios):.1f}, lowest {low:.1f} "
                  f"({rows[ratios.index(low)][0]}), {sum(r >= 25 for r in ratios)}/{len(ratios)} decks at 25 or more")
    print(f"load after: {load()}")


if __name__ == "__main__":
    main()
