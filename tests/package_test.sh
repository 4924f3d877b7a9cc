#!/usr/bin/env bash
# The package users install from: scripts/package, run on this build tree, makes the archive named for
# the project version, holding the DLL, its console program and README.txt; the checksum file matches
# the archive; and the packaged DLL's version resource states that same version.
# Usage: tests/package_test.sh BUILD_DIR VERSION   (ctest runs it in the windows tree)
set -euo pipefail
build_dir=$1
version=$2
root=$(cd "$(dirname "$0")/.." && pwd)
dist=$(mktemp -d)
trap 'rm -rf "$dist"' EXIT

"$root/scripts/package" --no-build --build-dir "$build_dir" --dist-dir "$dist" >/dev/null
name=Make_Zivrel-$version-win32
[ -f "$dist/$name.zip" ] || { echo "FAIL: no $name.zip in $(ls "$dist")"; exit 1; }
(cd "$dist" && sha256sum --quiet -c "$name.zip.sha256") || { echo "FAIL: the checksum does not match"; exit 1; }

python3 - "$dist/$name.zip" "Make_Zivrel-$version" "$version" <<'PY'
import struct, sys, zipfile
archive, folder, version = sys.argv[1:]
bad = []
z = zipfile.ZipFile(archive)
names = sorted(z.namelist())
want = sorted(folder + "/" + n for n in ("Make_Zivrel.dll", "Make_Zivrel_console.exe", "README.txt"))
if names != want:
    bad.append("the archive holds %s, not %s" % (names, want))
readme = z.read(folder + "/README.txt").decode("utf-8") if folder + "/README.txt" in names else ""
if "Installing the add-in" not in readme or "Error lines" not in readme:
    bad.append("README.txt lacks the users' sections")
if "For developers" in readme or "scripts/test" in readme:
    bad.append("README.txt holds the developers' part")
dll = z.read(folder + "/Make_Zivrel.dll") if folder + "/Make_Zivrel.dll" in names else b""
# VS_FIXEDFILEINFO: its signature, then the structure version, then the file and product versions.
at = dll.find(struct.pack("<I", 0xFEEF04BD))
if at < 0:
    bad.append("the DLL has no version resource")
else:
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", dll, at + 8)
    numbers = [int(x) for x in version.split(".")] + [0]
    expected_ms = numbers[0] << 16 | numbers[1]
    expected_ls = numbers[2] << 16 | numbers[3]
    if (file_ms, file_ls) != (expected_ms, expected_ls) or (product_ms, product_ls) != (expected_ms, expected_ls):
        bad.append("the version resource states %d.%d.%d.%d, not %s"
                   % (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF, version))
    for key in ("FileVersion", "ProductVersion"):
        entry = (key + "\0").encode("utf-16-le")
        k = dll.find(entry, at)
        if k < 0:
            bad.append("no %s string" % key); continue
        k += len(entry)
        k += (4 - k % 4) % 4  # the value starts on a 32-bit boundary
        value = dll[k:dll.find(b"\0\0", k) + 1].decode("utf-16-le", "replace").rstrip("\0")
        if value != version:
            bad.append("%s is %r, not %r" % (key, value, version))
for x in bad:
    print("FAIL: " + x)
print("package: %s, %d files, DLL version %s" % (archive.rsplit("/", 1)[-1], len(names), "checked" if not bad else "wrong"))
sys.exit(1 if bad else 0)
PY
