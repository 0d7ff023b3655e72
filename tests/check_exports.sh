#!/usr/bin/env bash
# Fails unless the module's dynamic symbol table defines exactly the five exports.
set -euo pipefail
expected="GetDesc GetModuleKey GetName LoadModuleData UnLoadModuleData"
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "defined dynamic symbols: $actual" >&2
  echo "expected exactly:        $expected" >&2
  exit 1
fi
