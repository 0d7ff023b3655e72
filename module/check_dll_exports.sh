#!/usr/bin/env bash
# Fails unless the DLL's export table holds exactly the five exports, at
# ordinals 1 to 5 in name order, and no export without a name.
# Usage: check_dll_exports.sh OBJDUMP DLL
set -euo pipefail
expected="1 GetDesc;2 GetModuleKey;3 GetName;4 LoadModuleData;5 UnLoadModuleData;addresses 5;"
# objdump lists the named exports as "[n] Name", n being the ordinal less the
# table's ordinal base, and every exported address as "[n] +base[ordinal]".
actual=$("$1" -p "$2" | awk '
  /^Ordinal Base/ { base = $3 }
  /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
  names && /^$/ { names = 0 }
  names && match($0, /\[ *[0-9]+\] /) {
    index_text = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", index_text)
    printf "%d %s;", index_text + base, substr($0, RSTART + RLENGTH)
  }
  /\+base\[/ { addresses++ }
  END { printf "addresses %d;", addresses }')
if [ "$actual" != "$expected" ]; then
  echo "exports (ordinal name): $actual" >&2
  echo "expected exactly:       $expected" >&2
  exit 1
fi
