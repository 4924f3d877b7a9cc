#!/usr/bin/env bash
# Checks the add-in DLL's tables: exactly the two exports, undecorated; imports from Windows' own DLLs
# only; ASLR and DEP on; a version resource.
set -euo pipefail
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")
fail=0

exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s+\[' | sed 's/^.*\] //' | sort | tr '\n' ' ')
if [ "$exports" != "AddinProc InstallAddin " ]; then
    echo "exports are '$exports', want 'AddinProc InstallAddin '"; fail=1
fi

system_dlls='^(KERNEL32|USER32|msvcrt|ADVAPI32|GDI32|COMCTL32|ntdll)\.dll$'
while read -r name; do
    if ! printf '%s\n' "$name" | grep -qiE "$system_dlls"; then echo "imports from $name"; fail=1; fi
done < <(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p')

characteristics=$(printf '%s\n' "$dump" | sed -n 's/^DllCharacteristics\s*//p')
value=$((16#${characteristics:-0}))
(( value & 0x40 )) || { echo "no ASLR (DYNAMIC_BASE) in DllCharacteristics $characteristics"; fail=1; }
(( value & 0x100 )) || { echo "no DEP (NX_COMPAT) in DllCharacteristics $characteristics"; fail=1; }

if ! i686-w64-mingw32-objdump -h "$dll" | grep -q '\.rsrc'; then echo "no resource section"; fail=1; fi
if ! strings -el "$dll" | grep -qx 'Make_Zivrel'; then echo "no version resource naming Make_Zivrel"; fail=1; fi

if [ "$fail" = 0 ]; then echo "DLL tables as expected: $exports"; fi
exit $fail
