#!/usr/bin/env python3
"""The built VexaWorkShare against the desktop's real URL dispatcher.

xdg-open finds a handler for x-scheme-handler/vexa-work registered in a test home
and starts a small fake host application, which records the link it got and the
manifest it read. Real PDF, PNG and folder inputs; the manifest is read with json.
"""
import filecmp
import json
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

BINARY = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
# The desktop entry built beside the program.
ENTRY = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""

# The application finds a share by the link's ID where the extension stages it:
# $XDG_RUNTIME_DIR/vexa-share/<ID>, else <ID> in one of the extension's own
# vexa-share-XXXXXX folders of the temporary folder (also where a runtime folder's
# "vexa-share" could not be used); only folders of this user count.
STAGED_FOLDER = r'''
import os, stat, tempfile
def staged_folder(request_id, env=os.environ):
    runtime = env.get("XDG_RUNTIME_DIR", "")
    roots = [os.path.join(runtime, "vexa-share")] if runtime.startswith("/") else []
    tmp = env.get("TMPDIR") or tempfile.gettempdir()
    roots += [os.path.join(tmp, n) for n in sorted(os.listdir(tmp)) if n.startswith("vexa-share-")]
    for root in roots:
        for path in (root, os.path.join(root, request_id)):
            try:
                st = os.lstat(path)
            except OSError:
                break
            if not stat.S_ISDIR(st.st_mode) or st.st_uid != os.geteuid():
                break
        else:
            return path
    return None
'''
exec(STAGED_FOLDER)

FAKE_HOST = r'''#!/usr/bin/env python3
import json, os, sys
''' + STAGED_FOLDER + r'''
link = sys.argv[1]
request_id = link.rsplit("/", 1)[-1]
folder = staged_folder(request_id)
with open(os.path.join(folder, "manifest.json"), encoding="utf-8") as f:
    manifest = json.load(f)
out = os.path.join(os.environ["FAKE_HOST_RECORDS"], request_id + ".json")
with open(out + ".part", "w", encoding="utf-8") as f:
    json.dump({"argv": sys.argv[1:], "manifest": manifest, "via": os.path.basename(sys.argv[0]),
               "pid": os.getpid(), "folder": folder}, f)
os.rename(out + ".part", out)
if os.environ.get("FAKE_HOST_STAYS"):
    import time
    time.sleep(60)  # an application that stays open
'''


def png_bytes():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * 4 for _ in range(4))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def pdf_bytes(text):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
    ]
    stream = ("BT /F1 12 Tf 10 50 Td (%s) Tj ET" % text).encode()
    objects.append(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
    out = b"%PDF-1.4\n"
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def write_executable(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class XdgShare(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vexa-share-e2e-")
        home = os.path.join(self.root, "home")
        self.tmp = os.path.join(self.root, "tmp")
        self.records = os.path.join(self.root, "records")
        for d in (home, self.tmp, self.records):
            os.makedirs(d)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "TMPDIR": self.tmp,
            "DISPLAY": ":99",  # the dispatcher asks for a display before using scheme handlers
            "BROWSER": "/nonexistent-browser",
            "FAKE_HOST_RECORDS": self.records,
            "LANG": "C.UTF-8",
        }
        self.host = os.path.join(home, "fake-host")
        write_executable(self.host, FAKE_HOST)

    def tearDown(self):
        # Hosts that stay open were started by this test: end them by their pid.
        for name in os.listdir(self.records):
            try:
                with open(os.path.join(self.records, name), encoding="utf-8") as f:
                    os.kill(json.load(f)["pid"], 15)
            except (OSError, ValueError, KeyError):
                pass
        shutil.rmtree(self.root, ignore_errors=True)

    def register_handler(self):
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps)
        with open(os.path.join(apps, "vexa-fake-host.desktop"), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Vexa Fake Host\n"
                    "Exec=%s %%u\nMimeType=x-scheme-handler/vexa-work;\nNoDisplay=true\n" % self.host)
        subprocess.run(["xdg-mime", "default", "vexa-fake-host.desktop", "x-scheme-handler/vexa-work"],
                       env=self.env, check=True)
        got = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/vexa-work"], env=self.env,
                             check=True, capture_output=True, text=True).stdout.strip()
        self.assertEqual(got, "vexa-fake-host.desktop")

    def run_share(self, args, binary=None):
        r = subprocess.run([binary or BINARY] + args, env=self.env, capture_output=True, text=True, timeout=60)
        lines = [l for l in r.stderr.split("\n") if l]
        return r, lines

    def request_id(self, lines):
        first = lines[0]
        self.assertTrue(first.startswith("VexaWorkShare: id="), first)
        return first[len("VexaWorkShare: id="):].split(" ")[0]

    def staged(self, request_id):
        return staged_folder(request_id, self.env)

    def read_manifest(self, request_id):
        path = os.path.join(self.staged(request_id), "manifest.json")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        pairs = json.loads(text, object_pairs_hook=lambda p: p)
        self.assertEqual([k for k, _ in pairs], ["id", "items", "version"])
        for item in dict(pairs)["items"]:
            keys = [k for k, _ in item]
            self.assertEqual(keys, sorted(keys))
        return json.loads(text)

    def test_real_files_folder_text_url_and_data_through_xdg_open(self):
        self.register_handler()
        inputs = os.path.join(self.root, "inputs")
        other = os.path.join(inputs, "other")
        folder = os.path.join(inputs, "Project Notes")
        os.makedirs(other)
        os.makedirs(os.path.join(folder, "sub"))
        with open(os.path.join(inputs, "a.pdf"), "wb") as f:
            f.write(pdf_bytes("first"))
        with open(os.path.join(other, "a.pdf"), "wb") as f:
            f.write(pdf_bytes("second"))
        with open(os.path.join(inputs, "photo.png"), "wb") as f:
            f.write(png_bytes())
        with open(os.path.join(folder, "sub", "todo.txt"), "w", encoding="utf-8") as f:
            f.write("ship it\n")
        r, lines = self.run_share([
            "--file", os.path.join(inputs, "a.pdf"),
            "--file", os.path.join(inputs, "photo.png"),
            "--item",
            "--file", folder,
            "--file", os.path.join(other, "a.pdf"),
            "--text", "",
            "--url", "https://example.com/a?b=1#c",
            "--data", "image/png", os.path.join(inputs, "photo.png"),
        ])
        self.assertEqual(r.returncode, 0, r.stderr)
        rid = self.request_id(lines)
        link = "vexa-work://share/" + rid
        self.assertEqual(lines, [
            "VexaWorkShare: id=%s attachments=7" % rid,
            "VexaWorkShare: id=%s items=7 open %s -> fallback(no host app) opened=true" % (rid, link),
        ])
        manifest = self.read_manifest(rid)
        files = os.path.join(self.staged(rid), "files")
        self.assertEqual(manifest["version"], 1)
        self.assertEqual(manifest["id"], rid)
        # Attachments load side by side: of the two files named "a.pdf", the one staged
        # first keeps the name; each item still carries its own file.
        names = [(i["kind"], i.get("name", i.get("text", i.get("url")))) for i in manifest["items"]]
        pdfs = sorted([names[0][1], names[3][1]])
        self.assertEqual(pdfs, ["a 2.pdf", "a.pdf"])
        self.assertEqual(names[:1] + names[1:3] + names[4:], [
            ("file", names[0][1]), ("file", "photo.png"), ("file", "Project Notes"),
            ("text", ""), ("url", "https://example.com/a?b=1#c"), ("file", "attachment-7.png"),
        ])
        self.assertEqual(names[3][0], "file")
        for item in manifest["items"]:
            if item["kind"] == "file":
                self.assertEqual(item["path"], os.path.join(files, item["name"]))
        self.assertTrue(filecmp.cmp(os.path.join(files, names[0][1]), os.path.join(inputs, "a.pdf"), shallow=False))
        self.assertTrue(filecmp.cmp(os.path.join(files, names[3][1]), os.path.join(other, "a.pdf"), shallow=False))
        self.assertTrue(filecmp.cmp(os.path.join(files, "attachment-7.png"), os.path.join(inputs, "photo.png"),
                                    shallow=False))
        with open(os.path.join(files, "Project Notes", "sub", "todo.txt"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "ship it\n")
        # The dispatcher started the registered host, which got the link and read the manifest.
        with open(os.path.join(self.records, rid + ".json"), encoding="utf-8") as f:
            record = json.load(f)
        self.assertEqual(record["argv"], [link])
        self.assertEqual(record["manifest"], manifest)

    def test_the_enclosing_application_is_opened_directly(self):
        app = os.path.join(self.root, "apps", "Fake.app")
        macos = os.path.join(app, "Contents", "PlugIns", "VexaWorkShare.appex", "Contents", "MacOS")
        os.makedirs(macos)
        os.makedirs(os.path.join(app, "Contents", "MacOS"))
        write_executable(os.path.join(app, "Contents", "MacOS", "Fake"), FAKE_HOST)
        inner = os.path.join(macos, "VexaWorkShare")
        shutil.copy2(BINARY, inner)
        r, lines = self.run_share(["--text", "hi"], binary=inner)
        self.assertEqual(r.returncode, 0, r.stderr)
        rid = self.request_id(lines)
        self.assertEqual(lines[-1], "VexaWorkShare: id=%s items=1 open vexa-work://share/%s -> targeted Fake.app"
                         % (rid, rid))
        with open(os.path.join(self.records, rid + ".json"), encoding="utf-8") as f:
            record = json.load(f)
        self.assertEqual(record["via"], "Fake")
        self.assertEqual(record["manifest"]["items"], [{"kind": "text", "text": "hi"}])

    def test_a_host_that_stays_open_does_not_hold_the_share(self):
        self.register_handler()
        self.env["FAKE_HOST_STAYS"] = "1"
        r, lines = self.run_share(["--text", "still here"])
        self.assertEqual(r.returncode, 0, r.stderr)
        rid = self.request_id(lines)
        self.assertTrue(lines[-1].endswith(" -> fallback(no host app) opened=true"), lines)
        with open(os.path.join(self.records, rid + ".json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["manifest"]["items"], [{"kind": "text", "text": "still here"}])

    def test_no_handler_reports_the_failed_open(self):
        r, lines = self.run_share(["--url", "https://example.com"])
        self.assertEqual(r.returncode, 4, r.stderr)
        rid = self.request_id(lines)
        self.assertTrue(lines[-2].endswith(" -> fallback(no host app) opened=false"), lines)
        self.assertEqual(lines[-1], "VexaWorkShare: nothing was shared: the application could not be opened")
        self.assertEqual(self.read_manifest(rid)["items"], [{"kind": "url", "url": "https://example.com"}])
        self.assertEqual(os.listdir(self.records), [])

    def test_an_unusable_runtime_staging_folder_falls_back_to_a_private_one(self):
        # A file or a link planted as "vexa-share", or a runtime folder that is /tmp-like
        # (shared, sticky, not this user's) holding an attacker's "vexa-share".
        self.register_handler()
        runtime = os.path.join(self.root, "run")
        elsewhere = os.path.join(self.root, "elsewhere")
        os.makedirs(elsewhere)
        self.env["XDG_RUNTIME_DIR"] = runtime

        def shared_tmp(p):
            os.makedirs(p, mode=0o755)
            os.chown(p, 65534, 65534)
            os.chmod(os.path.dirname(p), 0o1777)
            os.chown(os.path.dirname(p), 65534, 65534)

        cases = [("a file", lambda p: open(p, "w").close()), ("a link", lambda p: os.symlink(elsewhere, p))]
        if os.geteuid() == 0:
            cases.append(("an attacker's folder in a shared runtime folder", shared_tmp))
        for name, plant in cases:
            with self.subTest(name):
                shutil.rmtree(runtime, ignore_errors=True)
                os.makedirs(runtime)
                plant(os.path.join(runtime, "vexa-share"))
                r, lines = self.run_share(["--text", "x"])
                self.assertEqual(r.returncode, 0, r.stderr)
                rid = self.request_id(lines)
                self.assertIn(" 暂存目录不可用（%s：" % os.path.join(runtime, "vexa-share"), lines[0])
                with open(os.path.join(self.records, rid + ".json"), encoding="utf-8") as f:
                    record = json.load(f)
                self.assertEqual(record["manifest"]["items"], [{"kind": "text", "text": "x"}])
                self.assertEqual(os.path.dirname(os.path.dirname(record["folder"])), self.tmp)
                self.assertIn("），改用 " + os.path.dirname(record["folder"]), lines[0])
                self.assertEqual(stat.S_IMODE(os.lstat(os.path.dirname(record["folder"])).st_mode), 0o700)
                self.assertEqual(os.listdir(elsewhere), [])
                if os.path.isdir(os.path.join(runtime, "vexa-share")) and not os.path.islink(
                        os.path.join(runtime, "vexa-share")):
                    self.assertEqual(os.listdir(os.path.join(runtime, "vexa-share")), [])

    def test_staging_folder_not_created(self):
        # No usable folder anywhere: the share is not staged, the application is not
        # opened, and the program says so and fails.
        self.register_handler()
        runtime = os.path.join(self.root, "run")
        os.makedirs(runtime)
        open(os.path.join(runtime, "vexa-share"), "w").close()
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.env["TMPDIR"] = "/proc"  # no folder can be made there, also by root
        r, lines = self.run_share(["--text", "x"])
        self.assertEqual(r.returncode, 4, r.stderr)
        self.assertEqual(len(lines), 2, lines)
        self.assertIn(" 无法创建暂存目录：", lines[0])
        self.assertTrue(lines[-1].startswith("VexaWorkShare: nothing was shared: no staging folder could be made ("),
                        lines)
        self.assertEqual(os.listdir(self.records), [])

    def test_what_is_left_out_is_told_with_its_own_status(self):
        # A folder holding a FIFO keeps its regular files; refused URLs are named; a
        # 5,000-character name is shortened; the manifest stays version 1.
        self.register_handler()
        folder = os.path.join(self.root, "Project")
        os.makedirs(os.path.join(folder, "sub"))
        with open(os.path.join(folder, "a.txt"), "w") as f:
            f.write("a")
        with open(os.path.join(folder, "sub", "b.txt"), "w") as f:
            f.write("b")
        os.mkfifo(os.path.join(folder, "pipe"))
        data = os.path.join(self.root, "data.bin")
        with open(data, "wb") as f:
            f.write(b"%PDF-1.4\n")
        long_name = "r" * 4996 + ".pdf"
        r, lines = self.run_share(["--file", folder, "--url", "vbscript:MsgBox(1)", "--url", "http://",
                                   "--data", "com.adobe.pdf", data, "--name", long_name, "--url", "https://a.example/"])
        self.assertEqual(r.returncode, 3, r.stderr)
        rid = self.request_id(lines)
        self.assertIn("VexaWorkShare: attachment 0：跳过 Project/pipe（不是普通文件）", lines)
        self.assertIn("VexaWorkShare: attachment 1：url 读取失败（vbscript URLs are not shared），跳过", lines)
        self.assertIn("VexaWorkShare: attachment 2：url 读取失败（URL without a host），跳过", lines)
        self.assertEqual(lines[-4:], ["VexaWorkShare: not shared: attachment 1",
                                      "VexaWorkShare: not shared: attachment 2",
                                      "VexaWorkShare: left out of the share: Project/pipe (not a regular file)",
                                      "VexaWorkShare: 3 of 5 attachments shared"])
        with open(os.path.join(self.records, rid + ".json"), encoding="utf-8") as f:
            record = json.load(f)
        manifest = record["manifest"]
        self.assertEqual(manifest["version"], 1)
        self.assertEqual(sorted(manifest), ["id", "items", "version"])
        items = manifest["items"]
        self.assertEqual([i["kind"] for i in items], ["file", "file", "url"])
        self.assertEqual(items[0]["name"], "Project")
        self.assertEqual(sorted(os.listdir(items[0]["path"])), ["a.txt", "sub"])
        with open(os.path.join(items[0]["path"], "sub", "b.txt")) as f:
            self.assertEqual(f.read(), "b")
        self.assertEqual(items[1]["name"], "r" * 251 + ".pdf")
        with open(items[1]["path"], "rb") as f:
            self.assertEqual(f.read(), b"%PDF-1.4\n")
        self.assertEqual(items[2], {"kind": "url", "url": "https://a.example/"})

    def test_shares_are_staged_where_only_this_user_can_look(self):
        # As under `gio launch`: a shared temporary folder where anyone may plant a
        # "vexa-share" link beforehand, also the system's when TMPDIR is unset; and a
        # session with a runtime folder.
        self.register_handler()
        trap = os.path.join(self.root, "trap")
        os.makedirs(trap)
        os.symlink(trap, os.path.join(self.tmp, "vexa-share"))
        shared = os.path.join(self.root, "tool.sh")
        write_executable(shared, "#!/bin/sh\n")
        os.chmod(shared, 0o755)
        runtime = os.path.join(self.root, "run")
        os.makedirs(runtime, mode=0o700)
        for where in ("temporary folder", "no TMPDIR", "runtime folder"):
            with self.subTest(where):
                if where == "no TMPDIR":
                    del self.env["TMPDIR"]
                if where == "runtime folder":
                    self.env["XDG_RUNTIME_DIR"] = runtime
                r, lines = self.run_share(["--file", shared, "--text", "t"])
                self.assertEqual(r.returncode, 0, r.stderr)
                rid = self.request_id(lines)
                self.assertTrue(lines[-1].endswith(" -> fallback(no host app) opened=true"), lines)
                with open(os.path.join(self.records, rid + ".json"), encoding="utf-8") as f:
                    record = json.load(f)
                folder = record["folder"]
                if where == "runtime folder":
                    self.assertEqual(folder, os.path.join(runtime, "vexa-share", rid))
                else:
                    if where == "no TMPDIR":
                        self.addCleanup(shutil.rmtree, os.path.dirname(folder), True)
                    self.assertEqual(os.path.dirname(os.path.dirname(folder)),
                                     self.tmp if where == "temporary folder" else "/tmp")
                    self.assertRegex(os.path.basename(os.path.dirname(folder)), r"^vexa-share-\w{6}$")
                staged = os.path.join(folder, "files", "tool.sh")
                self.assertEqual(record["manifest"]["items"], [{"kind": "file", "name": "tool.sh", "path": staged},
                                                              {"kind": "text", "text": "t"}])
                mode = lambda p: stat.S_IMODE(os.lstat(p).st_mode)
                self.assertEqual([mode(os.path.dirname(folder)), mode(folder), mode(os.path.dirname(staged)),
                                  mode(staged), mode(os.path.join(folder, "manifest.json"))],
                                 [0o700, 0o700, 0o700, 0o600, 0o600])
                self.assertEqual(os.listdir(trap), [])

    def test_bad_command_line(self):
        r, _ = self.run_share(["--data", "image/png"])
        self.assertEqual(r.returncode, 2)
        self.assertIn("missing value for --data", r.stderr)
        fifo = os.path.join(self.root, "pipe")
        os.mkfifo(fifo)
        for path in (fifo, "/dev/zero", self.root):
            with self.subTest(path):
                r, _ = self.run_share(["--data", "public.data", path])
                self.assertEqual(r.returncode, 2)
                self.assertIn("is not a regular file", r.stderr)
        self.assertEqual(os.listdir(self.records), [])

    def staged_names(self, runtime, rid):
        files = os.path.join(runtime, "vexa-share", rid, "files")
        if not os.path.isdir(files):
            return {}
        return {name: stat.S_IMODE(os.lstat(os.path.join(files, name)).st_mode) for name in os.listdir(files)}

    def test_a_full_runtime_folder_says_no_space(self):
        # A real small tmpfs as the runtime folder, in a mount namespace of its own.
        self.register_handler()
        runtime = os.path.join(self.root, "run")
        os.makedirs(runtime, mode=0o700)
        probe = subprocess.run(["unshare", "-m", "mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", runtime],
                               capture_output=True)
        if probe.returncode != 0:
            self.skipTest("no tmpfs can be mounted here: " + probe.stderr.decode(errors="replace").strip())
        small = os.path.join(self.root, "small.txt")
        big = os.path.join(self.root, "big.bin")
        with open(small, "w") as f:
            f.write("small")
        with open(big, "wb") as f:
            f.write(os.urandom(3 << 20))
        self.env["XDG_RUNTIME_DIR"] = runtime
        r = subprocess.run(["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o size=1m tmpfs "$0" && '
                            'exec "$@"', runtime,
                            BINARY, small, big, "--data", "public.data", big],
                           env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 3, r.stderr)
        lines = [l for l in r.stderr.split("\n") if l]
        rid = self.request_id(lines)
        self.assertIn("VexaWorkShare: attachment 1：复制 big.bin 失败：No space left on device", lines)
        self.assertIn("VexaWorkShare: attachment 2：复制 attachment-3 失败：No space left on device", lines)
        self.assertIn("VexaWorkShare: id=%s attachment 暂存不全，按已完成 1/3 条打开" % rid, lines)
        self.assertEqual(lines[-3:], ["VexaWorkShare: not shared: attachment 1 \u201cbig.bin\u201d",
                                      "VexaWorkShare: not shared: attachment 2",
                                      "VexaWorkShare: 1 of 3 attachments shared"])
        with open(os.path.join(self.records, rid + ".json"), encoding="utf-8") as f:
            items = json.load(f)["manifest"]["items"]
        self.assertEqual([i["name"] for i in items], ["small.txt"])

    def test_a_watchdog_finish_leaves_no_part_of_a_copy(self):
        self.register_handler()
        runtime = os.path.join(self.root, "run")
        os.makedirs(runtime, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        big = os.path.join(self.root, "big.bin")
        with open(big, "wb") as f:
            f.truncate(16 << 30)  # sparse: its copy outlasts the watchdog
        r, lines = self.run_share(["--watchdog", "0.3", "--data", "public.data", big, "--text", "t"])
        self.assertEqual(r.returncode, 3, r.stderr)
        rid = self.request_id(lines)
        self.assertIn(" 看门狗按已完成 1/2 条收尾", "\n".join(lines))
        self.assertEqual(self.staged_names(runtime, rid), {})
        self.assertIn("VexaWorkShare: attachment 0：复制 attachment-1 失败：Operation canceled", lines)


    def read_entry(self):
        import configparser
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(ENTRY, encoding="utf-8")
        return entry["Desktop Entry"]

    @unittest.skipUnless(ENTRY, "no desktop entry given")
    def test_desktop_entry_offers_the_program_for_files_and_folders(self):
        self.assertEqual(os.path.basename(ENTRY), "com.tarnwell.vexachat.share.desktop")
        entry = self.read_entry()
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Exec"], '"%s" %%F' % BINARY)
        self.assertEqual(entry["NoDisplay"], "true")
        self.assertEqual(entry["MimeType"].split(";"), ["application/octet-stream", "text/plain", "inode/directory", ""])
        if shutil.which("desktop-file-validate"):
            v = subprocess.run(["desktop-file-validate", ENTRY], capture_output=True, text=True)
            self.assertEqual(v.returncode, 0, v.stdout + v.stderr)
        if not shutil.which("gio") or not shutil.which("update-desktop-database"):
            self.skipTest("gio or update-desktop-database is not installed")
        # Installed for the user, the desktop offers it for folders and texts...
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        self.register_handler()
        shutil.copy(ENTRY, apps)
        subprocess.run(["update-desktop-database", apps], env=self.env, check=True)
        for mime in ("inode/directory", "text/plain", "text/x-python"):
            listed = subprocess.run(["gio", "mime", mime], env=self.env, capture_output=True, text=True).stdout
            self.assertIn("com.tarnwell.vexachat.share.desktop", listed, mime)
        # ...and starts it with the chosen files and folders as one share.
        inputs = os.path.join(self.root, "chosen")
        os.makedirs(os.path.join(inputs, "a folder"))
        with open(os.path.join(inputs, "notes 1.txt"), "w", encoding="utf-8") as f:
            f.write("notes")
        chosen = [os.path.join(inputs, "notes 1.txt"), os.path.join(inputs, "a folder")]
        subprocess.run(["gio", "launch", os.path.join(apps, os.path.basename(ENTRY))] + chosen, env=self.env,
                       check=True, timeout=30)
        import time
        deadline = time.monotonic() + 30
        records = []
        while not records and time.monotonic() < deadline:
            time.sleep(0.05)
            records = [n for n in os.listdir(self.records) if n.endswith(".json")]
        self.assertEqual(len(records), 1, "the share did not reach the host")
        with open(os.path.join(self.records, records[0]), encoding="utf-8") as f:
            items = json.load(f)["manifest"]["items"]
        self.assertEqual([(i["kind"], i["name"]) for i in items], [("file", "notes 1.txt"), ("file", "a folder")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
