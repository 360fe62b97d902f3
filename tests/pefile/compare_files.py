#!/usr/bin/python3
"""qelvcheck files against a reader no one here wrote, Debian's python3-pefile.

Every PE file that Debian's Wine packages install is read by both, and every
field of `qelvcheck files --format json` is compared. A file whose version
resource comes in several languages is also copied once per language, with
the language entries of its resource directory swapped so that each one is
the language taken, which compares the texts of every language.

    compare_files.py QELVCHECK        exit 0: no difference; 77: skipped
    compare_files.py --list           the Wine files, one a line
    compare_files.py --pefile PATH... pefile's records as JSON (the benchmark's other side)
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
RT_VERSION = 16
WINE_PACKAGES = ("libwine", "wine", "wine32", "wine64")

TEXT_KEYS = [  # name, flag; FileDescription counts when found, the others when not empty
    ("Comments", 0x00200), ("CompanyName", 0x00400), ("FileDescription", 0x02000),
    ("InternalName", 0x04000), ("LegalCopyright", 0x01000), ("LegalTrademarks", 0x08000),
    ("ProductName", 0x00800), ("PrivateBuild", 0x10000), ("SpecialBuild", 0x20000),
    ("FileVersion", 0x00008), ("ProductVersion", 0x00010),
]


def wine_files():
    """The regular files of the installed Wine packages that begin with MZ."""
    try:
        listing = subprocess.run(["dpkg-query", "-W", "-f=${binary:Package} ${db:Status-Status}\n"],
                                 capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return []
    packages = [line.split()[0] for line in listing.splitlines()
                if line.endswith(" installed") and line.split(":")[0].split()[0] in WINE_PACKAGES]
    files = set()
    for package in packages:
        out = subprocess.run(["dpkg-query", "-L", package], capture_output=True, text=True).stdout
        for path in out.splitlines():
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    if f.read(2) == b"MZ":
                        files.add(path)
    return sorted(files)


def language_order(ids):
    """The language Windows' loader takes on a Japanese system."""
    for preferred in (0x0000, 0x0400, 0x0800, 0x0411, 0x0011, 0x0409):
        if preferred in ids:
            return preferred
    return min(ids)


def version_entries(pe, pefile):
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return []
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if t.id == RT_VERSION and hasattr(t, "directory") and t.directory.entries:
            name = t.directory.entries[0]
            if hasattr(name, "directory"):
                return [e for e in name.directory.entries if hasattr(e, "data")]
    return []


def as_cp932(text):
    """A text as the A interface gives it: in CP932, '?' for what it lacks."""
    return text.encode("cp932", errors="replace").decode("cp932")


def first_translation(pe, var):
    """The first language and code page pair of a Translation value."""
    value = pe.dword_align(var.get_file_offset() + var.sizeof() + 2 * (len("Translation") + 1), 0)
    data = pe.__data__[value:value + 4]
    return int.from_bytes(data[0:2], "little"), int.from_bytes(data[2:4], "little")


def expected(path, pefile):
    """The record qelvcheck should print for path, read by pefile."""
    st = os.stat(path)
    e = {"path": path, "flags": 0, "kind": -1}
    flags = 0
    if st.st_size < 1 << 32:
        e["size"] = st.st_size
        flags |= 0x40
    t = time.localtime(int(st.st_mtime))
    if 1980 <= t.tm_year <= 2107:
        e["date"] = "%04d-%02d-%02d %02d:%02d:%02d" % (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min,
                                                      t.tm_sec // 2 * 2)
        flags |= 0x01
    pe = pefile.PE(path, fast_load=True)
    e["kind"] = 3
    e["checksum"] = pe.OPTIONAL_HEADER.CheckSum
    e["link_time"] = pe.FILE_HEADER.TimeDateStamp
    flags |= 0x80 | 0x100
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    entries = version_entries(pe, pefile)
    language = None
    if entries:
        taken = language_order([x.id for x in entries])
        entry = next(x for x in entries if x.id == taken)
        for attr in ("VS_VERSIONINFO", "VS_FIXEDFILEINFO", "FileInfo"):
            if hasattr(pe, attr):
                delattr(pe, attr)
        pe.parse_version_information(entry.data.struct)
        if hasattr(pe, "VS_FIXEDFILEINFO") and pe.VS_FIXEDFILEINFO:
            f = pe.VS_FIXEDFILEINFO[0]
            e["file_version"] = [f.FileVersionMS >> 16, f.FileVersionMS & 0xFFFF,
                                 f.FileVersionLS >> 16, f.FileVersionLS & 0xFFFF]
            e["product_version"] = [f.ProductVersionMS >> 16, f.ProductVersionMS & 0xFFFF,
                                    f.ProductVersionLS >> 16, f.ProductVersionLS & 0xFFFF]
            flags |= 0x02 | 0x04
        tables, translation = {}, None
        for info in getattr(pe, "FileInfo", [[]])[0]:
            for st_ in getattr(info, "StringTable", []):
                key = st_.LangID.decode("ascii", "replace").lower()
                tables.setdefault(key, {k.decode("utf-8").lower(): v.decode("utf-8", "replace")
                                        for k, v in reversed(list(st_.entries.items()))})
            for var in getattr(info, "Var", []):
                if translation is None and b"Translation" in getattr(var, "entry", {}) and var.ValueLength >= 4:
                    translation = first_translation(pe, var)
        if translation is None:
            for cp in (0x04E4, 0x04B0, 0x0000):
                if "fileversion" in tables.get("0409%04x" % cp, {}):
                    translation = (0x0409, cp)
                    break
        if translation is not None:
            language, code_page = translation
            e["language"], e["code_page"] = language, code_page
            flags |= 0x20
            table = tables.get("%04x%04x" % translation, {})
            texts = {}
            for name, flag in TEXT_KEYS:
                if name.lower() in table:
                    text = as_cp932(table[name.lower()])
                    if text or name == "FileDescription":
                        texts[name] = text
                        flags |= flag
            e["texts"] = texts
    e["flags"] = flags
    return e, language


def qelvcheck_files(qelvcheck, paths):
    records = []
    for i in range(0, len(paths), 400):
        out = subprocess.run([qelvcheck, "files", "--format", "json"] + paths[i:i + 400],
                             capture_output=True, check=False)
        if out.returncode != 0:
            sys.exit("qelvcheck files failed (%d): %s" % (out.returncode, out.stderr.decode(errors="replace")))
        records += json.loads(out.stdout)
    return records


def language_copies(paths, pefile, folder):
    """Copies of the files with several version languages, one per language,
    each with that language's entry swapped to the place of the one taken."""
    copies = []
    for path in paths:
        pe = pefile.PE(path, fast_load=True)
        pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        entries = version_entries(pe, pefile)
        if len(entries) < 2:
            continue
        taken = language_order([x.id for x in entries])
        first = next(x for x in entries if x.id == taken)
        data = bytearray(open(path, "rb").read())
        for other in entries:
            if other is first:
                continue
            copy = bytearray(data)
            a, b = first.struct.get_file_offset(), other.struct.get_file_offset()
            copy[a:a + 4], copy[b:b + 4] = data[b:b + 4], data[a:a + 4]
            name = "%s.%s.%04x%s" % (os.path.basename(os.path.dirname(path)), os.path.basename(path), other.id,
                                    os.path.splitext(path)[1])
            target = os.path.join(folder, name)
            with open(target, "wb") as f:
                f.write(copy)
            copies.append(target)
    return copies


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--list":
        print("\n".join(wine_files()))
        return 0
    if len(sys.argv) >= 2 and sys.argv[1] == "--pefile":
        import pefile
        print(json.dumps([expected(p, pefile)[0] for p in sys.argv[2:]], indent=2, ensure_ascii=False))
        return 0
    if len(sys.argv) != 2:
        sys.exit("usage: compare_files.py QELVCHECK | --list | --pefile PATH...")
    qelvcheck = sys.argv[1]
    try:
        import pefile
    except ImportError:
        print("skipped: python3-pefile is not installed (apt-get install python3-pefile)")
        return SKIP
    paths = wine_files()
    if not paths:
        print("skipped: no Wine package is installed (apt-get install libwine libwine:i386)")
        return SKIP
    folder = tempfile.mkdtemp(prefix="qelv_pefile_")
    try:
        paths += language_copies(paths, pefile, folder)
        ours = qelvcheck_files(qelvcheck, paths)
        differences, languages, unread, with_version = [], set(), [], 0
        for path, got in zip(paths, ours):
            try:
                want, language = expected(path, pefile)
            except pefile.PEFormatError as error:
                unread.append("%s: %s" % (path, error))
                continue
            if language is not None:
                languages.add(language)
            if "file_version" in want or "language" in want:
                with_version += 1
            for key in sorted(set(want) | set(got)):
                if want.get(key) != got.get(key):
                    differences.append("%s: %s: qelvcheck %r, pefile %r" % (path, key, got.get(key), want.get(key)))
        for line in (unread + differences)[:40]:
            print(line)
        print("compared %d files (%d with version resources) in %d languages: %d differences, %d unread by pefile"
              % (len(paths) - len(unread), with_version, len(languages), len(differences), len(unread)))
        print("languages: " + " ".join("%04x" % x for x in sorted(languages)))
        return 1 if differences or unread else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
