#!/usr/bin/python3
"""Version resources read by Windows and by us.

Windows' GetFileVersionInfoA/VerQueryValueA under Wine (version_info.exe)
must read QELVCPU.DLL's version resource as the module's resources describe
it, and read every version resource of Wine's own 32-bit PE files as our
Linux reader (qelvcheck files) does.

    compare_versions.py WIN32_BUILD QELVCHECK
"""

import json
import os
import subprocess
import sys

WINE_DLLS = "/usr/lib/i386-linux-gnu/wine/i386-windows"

EXPECTED = """fixed 3.0.0.53 3.0.0.53
flags 3f 0 os 4 type 2
translation 0411 04b0
text Comments=
text CompanyName=Halden Software
text FileDescription=QELVCPU DLL
text FileVersion=3, 0, 0, 53
text InternalName=QELVCPU
text LegalCopyright=Copyright (C) Halden Software
text LegalTrademarks=
text OriginalFilename=QELVCPU.DLL
text PrivateBuild=53
text ProductName=Qelvane
text ProductVersion=3, 0, 0, 53
text SpecialBuild=
"""


def windows_read(build, paths):
    """version_info.exe's records, by path: None when the file has none."""
    env = dict(os.environ, WINEPREFIX=os.path.join(build, "wineprefix"), WINEDEBUG="-all", DISPLAY="",
               LC_ALL="ja_JP.UTF-8")
    exe = os.path.join(build, "tests", "win32", "version_info.exe")
    records, current = {}, None
    for start in range(0, len(paths), 150):  # within Windows' command-line length
        chunk = paths[start:start + 150]
        out = subprocess.run(["wine", exe] + ["Z:" + p.replace("/", "\\") for p in chunk], env=env,
                             capture_output=True, check=True).stdout.decode("cp932", errors="replace")
        for line in out.splitlines():
            if line.startswith("file "):
                current = line[5:][2:].replace("\\", "/")
                records[current] = []
            elif line == "none":
                records[current] = None
            else:
                records[current].append(line)
    return records


def ours(qelvcheck, paths):
    out = subprocess.run([qelvcheck, "files", "--format", "json"] + paths, capture_output=True, check=False).stdout
    return {r["path"]: r for r in json.loads(out)}


def main():
    build, qelvcheck = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if not os.path.isdir(WINE_DLLS):
        print("compare_versions: no Wine DLLs in " + WINE_DLLS)
        return 1
    module = os.path.join(build, "QELVCPU.DLL")
    wine_files = sorted(os.path.join(WINE_DLLS, f) for f in os.listdir(WINE_DLLS)
                        if os.path.isfile(os.path.join(WINE_DLLS, f)))
    windows = windows_read(build, [module] + wine_files)
    faults = []
    got = "\n".join(windows.get(module) or []) + "\n"
    if got != EXPECTED:
        faults.append("QELVCPU.DLL as Windows reads it:\n" + got)
    linux = ours(qelvcheck, [module] + wine_files)
    with_version = 0
    for path in [module] + wine_files:
        w, ours_record = windows.get(path), linux.get(path, {})
        has_ours = "file_version" in ours_record
        if w is None:
            if has_ours:
                faults.append(path + ": we read a version resource, Windows none")
            continue
        with_version += 1
        fields = dict(line.split(" ", 1) for line in w if not line.startswith("text "))
        texts = dict(line[5:].split("=", 1) for line in w if line.startswith("text "))
        if not has_ours:
            faults.append(path + ": Windows reads a version resource, we none")
            continue
        fixed = "%s %s" % (".".join(map(str, ours_record["file_version"])),
                           ".".join(map(str, ours_record["product_version"])))
        if fields.get("fixed") != fixed:
            faults.append("%s: fixed versions %s (Windows) and %s (ours)" % (path, fields.get("fixed"), fixed))
        translation = "%04x %04x" % (ours_record.get("language", 0), ours_record.get("code_page", 0))
        if "translation" in fields and fields["translation"] != translation:
            faults.append("%s: translation %s (Windows) and %s (ours)" % (path, fields["translation"], translation))
            continue
        for key, value in ours_record.get("texts", {}).items():
            if texts.get(key) != value:
                faults.append("%s: %s is %r (Windows) and %r (ours)" % (path, key, texts.get(key), value))
    for f in faults[:20]:
        print("compare_versions: " + f)
    if faults:
        print("compare_versions: %d differences" % len(faults))
        return 1
    print("compare_versions: QELVCPU.DLL as described; %d files, %d with version resources, the same for Windows and us"
          % (len(wine_files) + 1, with_version))
    return 0


if __name__ == "__main__":
    sys.exit(main())
