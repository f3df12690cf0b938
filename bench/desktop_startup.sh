#!/usr/bin/env bash
# Start-up time and memory of the real desktop app under Xvfb.
#   exec → loop              the GTK host is set up and enters its main loop ("started")
#   exec → main page loaded   the main view's load reached FINISHED ("page loaded" window=main)
#   exec → first call         the first page call answered (React mounted, data layer running)
#   CPU                       processor time (user + system) that the app and its processes had
#                             used by the first answered call: on a busy machine the wall times
#                             grow with the load, this does not
#   PSS                       proportional set size of the app and every process below it (web,
#                             network, sandbox) with both pages loaded, from smaps_rollup
#   reference                 PSS of the same WebKitGTK set up like the app (bench/reference_page.c:
#                             same settings, one shared web process, two windows of the app's
#                             sizes) showing a trivial page in each: the floor the app is judged
#                             against, started alternately with the app in the same run
# Each run is a normal start on an existing data folder; a first, unmeasured start creates it.
# Usage: bench/desktop_startup.sh [build folder] [runs]     (defaults: build/dev, 5)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/dev}" && pwd)"
runs="${2:-5}"
app="$build/hourbeacon"
reference="$build/bench_reference_page"

if [ -z "${HOURBEACON_BENCH_DISPLAY:-}" ]; then
  [ -x "$app" ] || { echo "no $app: build first" >&2; exit 1; }
  if [ ! -x "$reference" ] || [ "$root/bench/reference_page.c" -nt "$reference" ]; then
    # shellcheck disable=SC2046  # pkg-config prints several words on purpose
    cc -O2 -o "$reference" "$root/bench/reference_page.c" $(pkg-config --cflags --libs webkit2gtk-4.1)
  fi
  exec env HOURBEACON_BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    dbus-run-session -- "$0" "$build" "$runs"
fi

work="$(mktemp -d /tmp/hourbeacon-bench.XXXXXX)"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
log="$XDG_CONFIG_HOME/Hourbeacon/hourbeacon.log"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

descendants() {
  local p
  for p in $(pgrep -P "$1"); do
    echo "$p"
    descendants "$p"
  done
}

# Seconds since the epoch of the first GTK host line after line $1 that matches $2; empty if none.
stamp_after() {
  local line
  line="$(tail -n +"$(($1 + 1))" "$log" 2>/dev/null | grep -m1 -E "$2" || true)"
  [ -n "$line" ] || return 1
  line="${line#time=}"
  date -u -d "${line%% *}" +%s.%3N
}

wait_stamp() {  # wait_stamp <from line> <pattern>: prints the stamp, waits up to 60 s
  local i
  for i in $(seq 600); do
    stamp_after "$1" "$2" && return 0
    sleep 0.1
  done
  echo "timed out waiting for $2" >&2
  return 1
}

pss_kib() {
  local p total=0 kib
  for p in "$1" $(descendants "$1"); do
    kib="$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || true)"
    total=$((total + ${kib:-0}))
  done
  echo "$total"
}

cpu_ms() {
  local p ticks=0 t hz
  hz="$(getconf CLK_TCK)"
  for p in "$1" $(descendants "$1"); do
    t="$(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || true)"
    ticks=$((ticks + ${t:-0}))
  done
  echo $((ticks * 1000 / hz))
}

web_processes() {
  local p n=0
  for p in $(descendants "$1"); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = WebKitWebProces ] && n=$((n + 1))
  done
  echo "$n"
}

ms() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%d", (a - b) * 1000}'; }

one_start() {  # prints "<ms to loop> <ms to page> <ms to call> <cpu ms> <pss KiB> <web processes>"
  local from t0 loop page call cpu pss procs
  from="$( (wc -l <"$log") 2>/dev/null || echo 0)"
  t0="$EPOCHREALTIME"
  "$app" >/dev/null 2>&1 &
  pid=$!
  loop="$(wait_stamp "$from" 'msg=started')"
  page="$(wait_stamp "$from" 'msg="page loaded" window=main')"
  call="$(wait_stamp "$from" 'msg="bridge call"')"
  cpu="$(cpu_ms "$pid")"
  wait_stamp "$from" 'msg="page loaded" window=timer' >/dev/null
  sleep 2  # let both pages settle before measuring memory
  pss="$(pss_kib "$pid")"
  procs="$(web_processes "$pid")"
  kill -TERM "$pid"
  wait "$pid" || true
  pid=""
  echo "$(ms "$loop" "$t0") $(ms "$page" "$t0") $(ms "$call" "$t0") $cpu $pss $procs"
}

one_reference() {  # prints "<pss KiB> <web processes>" of the trivial two-window page
  local out i
  out="$work/reference.out"
  : >"$out"
  "$reference" >"$out" 2>/dev/null &
  pid=$!
  for i in $(seq 600); do
    [ "$(grep -c '^page loaded' "$out")" -ge 2 ] && break
    sleep 0.1
  done
  [ "$(grep -c '^page loaded' "$out")" -ge 2 ] || { echo "reference page did not load" >&2; return 1; }
  sleep 2  # the same settling time as the app's
  echo "$(pss_kib "$pid") $(web_processes "$pid")"
  kill -TERM "$pid"
  wait "$pid" || true
  pid=""
}

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

one_start >/dev/null  # creates the data folder and the database
one_reference >/dev/null  # the same first start for the reference's shared libraries
results=()
references=()
printf '%-4s %10s %10s %10s %10s %10s %14s %16s\n' run "loop (ms)" "page (ms)" "call (ms)" "CPU (ms)" \
  "PSS (MiB)" "web processes" "reference (MiB)"
for i in $(seq "$runs"); do
  r="$(one_start)"
  results+=("$r")
  ref="$(one_reference)"
  references+=("${ref%% *}")
  read -r loop page call cpu pss procs <<<"$r"
  printf '%-4s %10s %10s %10s %10s %10s %14s %16s\n' "$i" "$loop" "$page" "$call" "$cpu" \
    "$((pss / 1024))" "$procs" "$((${ref%% *} / 1024))"
done
column() { printf '%s\n' "${results[@]}" | awk -v c="$1" '{print $c}' | median; }
printf 'median: exec → loop %d ms, → main page loaded %d ms, → first call answered %d ms;' \
  "$(column 1)" "$(column 2)" "$(column 3)"
printf ' CPU %d ms; PSS %d MiB\n' "$(column 4)" "$(($(column 5) / 1024))"
ref_kib="$(printf '%s\n' "${references[@]}" | median)"
printf 'reference (trivial two-window page, same engine and settings): median PSS %d MiB;' \
  "$((ref_kib / 1024))"
printf ' the app above it: %+d MiB\n' "$((($(column 5) - ref_kib) / 1024))"
echo "load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
