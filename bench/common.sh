# What scripts/bench-native and scripts/bench-startup share: the build, the
# loopback-only namespace, a private desktop session bus with a keyring, and
# the arithmetic of the figures. Sourced with the repository as the current
# folder.

BENCH_BUILD=${BENCH_BUILD:-build-bench}
JOBS=${JOBS:-4}
RUNS=${RUNS:-7}
HELPERS=$BENCH_BUILD/bench-helpers

# The app and the runner as a Release-like build, and the helpers of bench/.
# A new folder gets RelWithDebInfo without the tests; an existing one (say
# the normal build/) keeps its own settings. BENCH_NO_DEPS=1 skips `make deps`
# (where the dependencies are known to be in place).
bench_build() {
  [ -n "${BENCH_NO_DEPS:-}" ] || make deps
  mkdir -p "$BENCH_BUILD"
  local log=$BENCH_BUILD/bench-build.log
  echo "bench: building $BENCH_BUILD (log in $log)"
  if ! bench_build_steps >"$log" 2>&1; then
    tail -30 "$log" >&2
    echo "bench: the build failed" >&2
    exit 1
  fi
  local type dev
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BENCH_BUILD/CMakeCache.txt")
  dev=$(sed -n 's/^TESSARY_DEV_SERVER:[A-Z]*=//p' "$BENCH_BUILD/CMakeCache.txt")
  case "$type" in
    Release | RelWithDebInfo) ;;
    *) echo "bench: $BENCH_BUILD is a '$type' build; the figures are meant for Release or RelWithDebInfo" >&2 ;;
  esac
  if [ "$dev" = ON ]; then
    echo "bench: $BENCH_BUILD loads the page from the development server; use a build of its own" >&2
    exit 1
  fi
}
# Chained with && since a function called as a condition ignores set -e.
bench_build_steps() {
  if [ -f "$BENCH_BUILD/CMakeCache.txt" ]; then
    cmake -S . -B "$BENCH_BUILD"
  else
    cmake -S . -B "$BENCH_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
  fi &&
    cmake --build "$BENCH_BUILD" -j "$JOBS" --target tessary-invoke tessary-tool &&
    cmake -S bench -B "$HELPERS" -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$HELPERS" -j "$JOBS"
}

# Runs the calling script again inside a network namespace with only
# loopback up: the real tools it starts can reach nothing but this machine.
bench_enter_loopback_namespace() {
  if [ -n "${TESSARY_BENCH_LOOPBACK:-}" ]; then
    ip link set lo up
    return
  fi
  export TESSARY_BENCH_LOOPBACK=1
  if unshare -n true 2>/dev/null; then exec unshare -n -- "$@"; fi
  if unshare -rn true 2>/dev/null; then exec unshare -rn -- "$@"; fi
  echo "bench: cannot make a network namespace (needs root or user namespaces)" >&2
  exit 1
}

# The folder for this run's temporary files, removed at the end with every
# process started through bench_spawn.
bench_pids=()
bench_temp() {
  mkdir -p "$BENCH_BUILD"
  BENCH_TMP=$(mktemp -d "$(cd "$BENCH_BUILD" && pwd)/bench-run.XXXXXX")
  trap bench_cleanup EXIT
}
bench_cleanup() {
  local pid
  for pid in "${bench_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${bench_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$BENCH_TMP"
}

# A desktop's session bus with an unlocked keyring (the saved key lives
# there), both private to this run: sets DBUS_SESSION_BUS_ADDRESS.
bench_session_bus() {
  local dir=$BENCH_TMP/session
  mkdir -p "$dir/run" "$dir/data"
  chmod 700 "$dir/run"
  mkfifo "$dir/address"
  dbus-daemon --session --nofork --print-address=1 >"$dir/address" 2>/dev/null &
  bench_pids+=($!)
  read -r DBUS_SESSION_BUS_ADDRESS <"$dir/address"
  export DBUS_SESSION_BUS_ADDRESS
  printf 'bench-keyring' | XDG_DATA_HOME=$dir/data XDG_RUNTIME_DIR=$dir/run \
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  bench_pids+=($!)
  local i
  for i in $(seq 200); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
      return
    fi
    sleep 0.025
  done
  echo "bench: the keyring did not start" >&2
  exit 1
}

# Starts the benchmark gateway (its arguments: a number of synthetic models,
# or --litellm LISTING DEPLOYMENTS); sets GW_PORT and GW_BYTES (the two
# bodies together). It ends when the script closes its input.
start_gateway() {
  coproc GW { exec "$HELPERS/gateway" "$@"; }
  local models info
  read -r GW_PORT models info <&"${GW[0]}"
  GW_BYTES=$((models + info))
  bench_pids+=("$GW_PID")
}
stop_gateway() {
  local pid=$GW_PID
  exec {GW[1]}>&-
  wait "$pid" || true
}

# A long-time user's config.toml of about $1 bytes: a few settings and tables,
# then project after project trusted over the years, with a comment now and
# then.
make_codex_config() {
  awk -v size="$1" 'function out(line) { print line; bytes += length(line) + 1 }
  BEGIN {
    out("# Codex settings"); out("model = \"gpt-5-codex\""); out("model_reasoning_effort = \"high\"")
    out("approval_policy = \"on-request\""); out("sandbox_mode = \"workspace-write\""); out("")
    out("[tui]"); out("notifications = true"); out("")
    out("[shell_environment_policy]"); out("inherit = \"core\""); out("")
    out("[mcp_servers.docs]"); out("command = \"npx\""); out("args = [\"-y\", \"docs-mcp-server\"]"); out("")
    out("[mcp_servers.docs.env]"); out("DOCS_ROOT = \"/home/user/docs\""); out("")
    split("platform web mobile data infra tools clients sandbox", areas, " ")
    split("service api worker frontend pipeline cli sdk agent", kinds, " ")
    for (n = 0; bytes < size; n++) {
      if (n % 40 == 0) out("# trusted when first opened, batch " int(n / 40))
      out(sprintf("[projects.\"/home/user/src/%s/%s-%s-%d/worktrees/feature-%d\"]",
                  areas[n % 8 + 1], areas[int(n / 8) % 8 + 1], kinds[n % 8 + 1], n, n * 7 % 1000))
      out("trust_level = \"trusted\""); out("")
    }
  }'
}

# The machine's load, printed with the figures: on a busy machine the fixed
# costs (process starts) grow and the ratios shrink.
bench_load() { echo "  load average ($1): $(cut -d' ' -f1-3 /proc/loadavg)"; }

# The median of the numbers given; anything else ("-" for a run without a
# figure) is left out.
median() {
  printf '%s\n' "$@" | grep -E '^[0-9]+([.][0-9]*)?$' | sort -n | awk '{ v[NR] = $1 }
    END { if (NR == 0) print "n/a"; else if (NR % 2) printf "%.1f\n", v[(NR + 1) / 2];
          else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A / B with one decimal.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.1f\n", a / b; else print "n/a" }'; }

# "label: v1 v2 ... (median M)" for a list of figures.
show() {
  local label=$1
  shift
  printf '  %-34s %s  (median %s)\n' "$label" "$*" "$(median "$@")"
}

# "min M, median M, max M" of the ratios a_i / b_i of two lists of figures
# taken pair by pair ("-" or a run without a figure leaves its pair out), each
# list one word: pair_ratios "${as[*]}" "${bs[*]}".
pair_ratios() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    na = split(a, x, " "); split(b, y, " ")
    for (i = 1; i <= na; i++)
      if (x[i] ~ /^[0-9.]+$/ && y[i] ~ /^[0-9.]+$/ && y[i] + 0 > 0) r[++n] = x[i] / y[i]
    if (n == 0) { print "n/a"; exit }
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
    m = n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
    printf "min %.2fx, median %.2fx, max %.2fx (%d pairs)\n", r[1], m, r[n], n
  }'
}
