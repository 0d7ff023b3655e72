# Sourced by scripts/bench for `scripts/bench win32`; defines
#
#   bench_win32  the Windows build's figures, into <build>/results-win32
#
# The caller has configured the Linux benchmark build in $build, and defines
# say, watched (a benchmark process under a watchdog), $quick (an array, empty
# or --quick), $allocator and $revision.
#
# Two figures. The XML job: bench_xml_job, the same self-timing harness built
# for Linux (in $build) and for Windows (i686, in build/bench-win32, or
# QUARVELIN_BENCH_WIN32_BUILD), run on the same documents in rounds that
# alternate which build goes first. The message path: bench_message.exe under
# Wine, deployed as a log server is (<root>/bin/x/ with every DLL it needs,
# <root>/Config/sqlconn.ini) against a throwaway MariaDB server on 127.0.0.1,
# the module through the host's objects against the prepared-once Connector/C
# loop, in cycles that alternate which form goes first. Run it under taskset
# to pin it: the server and Wine's own server inherit the CPUs.

bench_win32() {
  local rounds=21 batches=11 message_args=(--rows-1 2000 --rows-8 12000 --cycles 24)
  if [ ${#quick[@]} -gt 0 ]; then
    rounds=2
    batches=3
    message_args=(--rows-1 300 --rows-8 1200 --cycles 1)
  fi
  local documents=(tiny typical large/1MiB)
  local win_build=${QUARVELIN_BENCH_WIN32_BUILD:-build/bench-win32}
  local results="$build/results-win32"

  scripts/bootstrap win32
  cmake --build "$build" --target bench_xml_job
  cmake -S . -B "$win_build" -G Ninja --toolchain cmake/win32/i686-w64-mingw32.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVELIN_BUILD_TESTS=OFF -DQUARVELIN_BUILD_BENCH=ON \
    -DQUARVELIN_WIN32_PLATFORM=ON >/dev/null
  cmake --build "$win_build" --target bench_xml_job bench_message Quarvelin

  rm -rf "$results"
  local root="$PWD/$results/root"
  mkdir -p "$root/bin/x" "$root/Config"
  cp "$win_build"/bin/*.exe "$win_build"/bin/*.dll "$root/bin/x/"
  local prefix
  prefix="$(realpath -m "$win_build")/wineprefix"
  local wine=(env -u GLIBC_TUNABLES WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine)
  windows_path() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }

  {
    echo "revision $revision"
    "${wine[@]}" --version
    i686-w64-mingw32-g++-posix --version | head -n 1
    g++ --version | head -n 1
    echo "cpus $(taskset -pc $$ | sed 's/.*: //')"
  } >"$results/machine.txt"

  # Both builds on the same one CPU, the first the script may use: the CPUs of
  # a shared machine differ in speed from one another and from minute to
  # minute, and a pair of runs on one CPU in quick succession sees the same.
  local cpu
  cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
  say "XML job, Linux and Windows builds, $rounds rounds on CPU $cpu"
  local timing=(--batches "$batches" --batch-ms 30 "${documents[@]}")
  local linux=(watched 600 taskset -c "$cpu" env GLIBC_TUNABLES="$allocator" "$build/bench/xml/bench_xml_job" "${timing[@]}")
  local windows=(watched 600 taskset -c "$cpu" "${wine[@]}" "$root/bin/x/bench_xml_job.exe" "${timing[@]}")
  # Wine's own server outlives a program by a few seconds and keeps the CPUs
  # of the program that started it: the XML runs start one on their CPU, the
  # message path one on all.
  WINEPREFIX="$prefix" wineserver -w
  local round
  for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
      "${linux[@]}" >"$results/xml-linux-$round.txt"
      "${windows[@]}" >"$results/xml-windows-$round.txt"
    else
      "${windows[@]}" >"$results/xml-windows-$round.txt"
      "${linux[@]}" >"$results/xml-linux-$round.txt"
    fi
  done

  WINEPREFIX="$prefix" wineserver -w

  say "message path under Wine, module against the Connector/C loop"
  # Not local: the trap runs after the function has returned.
  win32_dbdir="$PWD/$build/benchdb-win32"
  local dbdir=$win32_dbdir
  env -u GLIBC_TUNABLES scripts/db start --fresh "$dbdir" 0
  trap 'scripts/db stop "$win32_dbdir"' EXIT
  printf '[sqlconn]\r\naddr=%s\r\nport=%s\r\n' "$(sed -n 's/^host=//p' "$dbdir/connection")" \
    "$(sed -n 's/^port=//p' "$dbdir/connection")" >"$root/Config/sqlconn.ini"
  watched 1800 "${wine[@]}" "$root/bin/x/bench_message.exe" --connection "$(windows_path "$dbdir/connection")" \
    --forms prepare_once,module "${message_args[@]}" --out "$(windows_path "$results/message-windows.json")"
  WINEPREFIX="$prefix" wineserver -w

  python3 bench/win32_figures.py --results "$results"
  say "wrote $results/summary.md"
}
