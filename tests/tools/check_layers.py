#!/usr/bin/env python3
"""Checks that the core folders include only the folders below them (see each folder's README.md)."""
import pathlib
import re
import sys

ALLOWED = {
    "files": set(),
    "records": set(),
    "analysis": set(),
    "settings": {"analysis", "files", "orbane"},
    "link": {"records", "analysis", "settings"},
    "config": {"link", "records", "settings", "analysis", "files"},
    "acquisition": {"link", "records", "analysis", "settings", "files"},
    "verify": {"session", "acquisition", "config", "link", "records", "analysis", "settings", "files"},
    "calibration": {"session", "acquisition", "config", "link", "records", "analysis", "settings", "files"},
    "stage": {"link", "records", "analysis", "settings", "files", "acquisition", "session"},
    "session": {"acquisition", "config", "link", "records", "analysis", "settings", "files"},
}

core = pathlib.Path(sys.argv[1])
include = re.compile(r'#include "([a-z]+)/')
faults = []
for folder, allowed in ALLOWED.items():
    for f in sorted((core / folder).glob("*.[hc]*")):
        for n, line in enumerate(f.read_text(encoding="utf-8").splitlines(), 1):
            m = include.match(line)
            if m and m.group(1) != folder and m.group(1) not in allowed:
                faults.append(f"{f.relative_to(core)}:{n}: {folder}/ must not include {m.group(1)}/")
unknown = sorted(p.name for p in core.iterdir() if p.is_dir() and p.name not in ALLOWED)
faults += [f"{name}/: a core folder without a layering rule" for name in unknown]
print("\n".join(faults) if faults else f"layers ok: {len(ALLOWED)} folders")
sys.exit(1 if faults else 0)
