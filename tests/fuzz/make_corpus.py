#!/usr/bin/env python3
"""Seed corpus of the fuzz targets from the simulator's real output and the test fixtures.

    tests/fuzz/make_corpus.py BUILD_DIR

Writes tests/fuzz/corpus/<target>/seed-*: the instrument's replies to the commands the program sends
(identification, spectra of every mode, CVI curves, the memory dump, the screen), single memory
record lines, the stage's replies, and the repository's curve, reference, target, language and INI
files. Run again after the protocol changes; libFuzzer adds what it finds beside these.
"""
import os
import pathlib
import select
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
CORPUS = ROOT / "tests" / "fuzz" / "corpus"


def put(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / ("seed-" + name)).write_bytes(data)


def read_for(fd, seconds, until=None):
    out = b""
    end = time.time() + seconds
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            out += chunk
            if until and until in out:
                end = min(end, time.time() + 0.2)
    return out


def instrument_replies(sim_exe):
    replies = {}
    with tempfile.TemporaryDirectory() as tmp:
        link = os.path.join(tmp, "orbane")
        stage = os.path.join(tmp, "stage")
        sim = subprocess.Popen([sim_exe, "--speed", "0", "--link", link, "--stage-link", stage],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            for _ in range(100):
                if os.path.exists(link) and os.path.exists(stage):
                    break
                time.sleep(0.05)
            fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
            sim.stdin.write(b"memory fill 6\n")
            sim.stdin.flush()
            sim.stdout.readline()
            commands = [("identify", b"I", None), ("info", b"i", None), ("battery", b"B", None),
                        ("f256", b"FS00000", b"FSFINISH"), ("f365", b"FS10000", b"FSFINISH"),
                        ("vis", b"FS20000", b"FSFINISH"), ("phosphor", b"FP1050A0", None),
                        ("cvi", b"FI40100190", b"ENDCVI"), ("record", b"KR 100", None),
                        ("count", b"MC", None), ("memory", b"MR", b"ENDMBUFFER"), ("screen", b"S", b"ENDSCREEN"),
                        ("userconfig", b"KA", None), ("functions", b"KF", None)]
            for name, command, until in commands:
                os.write(fd, b"\x1b" + command + b"\r\n")
                replies[name] = read_for(fd, 3.0 if until else 0.6, until)
            os.close(fd)
            sfd = os.open(stage, os.O_RDWR | os.O_NOCTTY)
            stage_out = b""
            for command in (b"GV", b"mP", b"eFR", b"mH", b"STOP"):
                os.write(sfd, b"\x1b" + command + b"\r\n")
                stage_out += read_for(sfd, 0.6)
            replies["stage"] = stage_out
            os.close(sfd)
        finally:
            sim.stdin.write(b"quit\n")
            sim.stdin.flush()
            sim.wait(5)
    return replies


def files_from_cli(build):
    """A curve file and a verification target file, as the program writes them."""
    cli = str(build / "bin" / "orbane-cli")
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, ORBANE_TIME_SCALE="0.01", QT_QPA_PLATFORM="offscreen")
        curve = os.path.join(home, "curve.xml")
        subprocess.run([cli, "--home", home, "--port", "demo", "measure", "F365", "--out", curve],
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        if os.path.exists(curve):
            put("fuzz_curvexml", "f365.xml", pathlib.Path(curve).read_bytes())
        subprocess.run([cli, "--home", home, "--port", "demo", "verify", "--target", "12345", "--create"],
                       env=dict(env, ORBANE_TIME_SCALE="0.2"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        for target in pathlib.Path(home).glob("ORBANETARGET_*.xml"):
            put("fuzz_target", target.name, target.read_bytes())


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build")
    replies = instrument_replies(str(build / "bin" / "orbane-sim"))
    for name, data in replies.items():
        if name == "stage":
            put("fuzz_stage", "replies", data)
            continue
        if data:
            put("fuzz_link", name, data)
    # Every spectrum and memory reply in one stream, as a session receives them one after another.
    put("fuzz_link", "session", b"".join(v for k, v in replies.items() if k != "stage"))
    for i, line in enumerate(l for l in replies.get("memory", b"").split(b"\r\n") if l.startswith(b"MD")):
        if i < 6:
            put("fuzz_memory", "record%d" % i, line)
    fixtures = ROOT / "tests" / "unit" / "fixtures"
    data = ROOT / "data"
    for path in list(fixtures.rglob("*")) + list(data.rglob("*")):
        if not path.is_file() or path.stat().st_size > 256 * 1024:
            continue
        suffix = path.suffix.lower()
        name = path.name.replace(" ", "_")
        if suffix == ".xml" and path.name.upper().startswith("ORBANETARGET"):
            put("fuzz_target", name, path.read_bytes())
        elif suffix == ".xml":
            put("fuzz_curvexml", name, path.read_bytes())
        elif suffix == ".spk":
            put("fuzz_spk", name, path.read_bytes())
        elif suffix == ".ini":
            put("fuzz_ini", name, path.read_bytes())
    files_from_cli(build)
    put("fuzz_spk", "reference.spk", b"reference\r\nnm\r\n" +
        b"".join(b"%d\t%d\r\n" % (nm, 400 + (nm % 97) * 13) for nm in range(380, 781, 2)) + b"_end of data_\r\n")
    put("fuzz_ini", "ORBANEConnect.INI", b"[ORBANE]\r\nCOM=2\r\nSPRACHE=Deutsch\r\nFULLFUNC=6629\r\n"
        b"TRANSIT=7\r\nCSPACE=2\r\nLASTORBANE=12345\r\n[VERIFY]\r\nDEST=VERIFY\r\n")
    for path in sorted((data / "Language").glob("*")) + sorted((data / "Sprachen").glob("*"))[:2]:
        if path.is_file():
            put("fuzz_language", path.name.replace(" ", "_"), path.read_bytes())
    for target in ("fuzz_link", "fuzz_memory", "fuzz_stage", "fuzz_curvexml", "fuzz_spk", "fuzz_target",
                   "fuzz_language", "fuzz_ini"):
        folder = CORPUS / target
        folder.mkdir(parents=True, exist_ok=True)
        print(target, len(list(folder.iterdir())))


if __name__ == "__main__":
    main()
