#!/usr/bin/env python3
"""Writes a PPTD package of photo pages for the screenshot memory benchmark: N pages
(48 by default), each covered by its own 3072 × 2373 JPEG, as a camera deck has.

    bench/make_photo_deck.py OUT_DIR [--pages 48] [--size 3072x2373]

One picture is made with ImageMagick's `convert` (plasma noise, so it compresses like
a photograph, about a megabyte) and copied under every page's own name: the renderer
knows pictures by their source, so each page still loads a picture of its own.
Nothing large is kept in the repository.
Then, for the peak memory:

    /usr/bin/time -v build/ci/modules/slides_vexa-slides/vexa-slides screenshot OUT_DIR --scale 2 -o /tmp/shots

48 pages at scale 2, 8 cores (shared, load about 20): peak 1.90 GB and 19.9 s when every
drawing thread decoded and kept pictures of its own; 202-205 MB and 5-7 s with the run's
shared, bounded images, two threads drawing pictures at once, and one heap. Later, with
the thread-caching allocator, pixmaps not zero-filled first and the faster page encoder
(8 cores, load about 1): 210-215 MB and 2.2-2.4 s. With the pages in flight held to a
budget by page size (15 cores, load about 8): scale 2, 216 MB and 2.8 s on 15 cores,
179 MB and 4.7 s on 2 (as before); scale 4, 290 MB on 15 cores as on 2, where 15 cores
took 420 MB before (and 16.9 s, against 9.3 s with eight pages in flight). --size
4032x3024 (phone photos), scale 2: 222 MB on 15 cores, 179 MB on 2.
"""
import argparse
import pathlib
import shutil
import subprocess

WIDTH, HEIGHT = 3072, 2373


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out", type=pathlib.Path)
    ap.add_argument("--pages", type=int, default=48)
    ap.add_argument("--size", default=f"{WIDTH}x{HEIGHT}", help="photo size in pixels, WxH")
    args = ap.parse_args()
    media = args.out / "media"
    pages = args.out / "pages"
    media.mkdir(parents=True, exist_ok=True)
    pages.mkdir(parents=True, exist_ok=True)
    first = media / "photo-1.jpg"
    if not first.exists():
        subprocess.run(["convert", "-size", args.size, "-seed", "1", "plasma:fractal",
                        "-quality", "85", str(first)], check=True)
    for n in range(1, args.pages + 1):
        photo = media / f"photo-{n}.jpg"
        if not photo.exists():
            shutil.copyfile(first, photo)
        (pages / f"page-{n}.page").write_text(
            f"pageId: p{n}\n"
            "pageType: content\n"
            "elements:\n"
            f"  - elementId: photo\n"
            "    elementType: image\n"
            "    bounds: [0, 0, 960, 540]\n"
            f"    src: media/photo-{n}.jpg\n"
            "    fit: cover\n"
            "  - elementId: caption\n"
            "    elementType: text\n"
            "    bounds: [40, 460, 880, 50]\n"
            "    content:\n"
            f"      text: Photo {n}\n"
            "      fontSize: 28\n"
            "      color: \"#FFFFFF\"\n")
    listed = "".join(f"  - pages/page-{n}.page\n" for n in range(1, args.pages + 1))
    (args.out / "deck.pptd").write_text(f"version: v2\ntitle: Photos\nsize: [960, 540]\npages:\n{listed}")


if __name__ == "__main__":
    main()
