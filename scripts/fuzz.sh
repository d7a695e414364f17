#!/usr/bin/env bash
# Runs the fuzz targets (fuzz/) with clang's libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer, each for a bounded time on top of its
# committed corpus, and prints what each tried: inputs, inputs per second,
# coverage, new inputs found.
#
#   scripts/fuzz.sh                    every target for 30 s (what CI runs)
#   scripts/fuzz.sh --time 600         every target for 10 minutes
#   scripts/fuzz.sh kit_source ...     only these targets
#   scripts/fuzz.sh --parallel 2       two targets at a time
#   scripts/fuzz.sh --merge            then add to the committed corpus the inputs
#                                      that reach code it does not reach yet
#
# Builds into build-fuzz/ (the preset `fuzz`: clang, packages clang and
# libclang-rt-dev, which scripts/install-deps.sh --test installs). Where
# clang with libFuzzer is missing it says so and exits 0: CTest still replays
# the committed corpus (fuzz_replay_*) with the plain driver.
#
# New inputs collect in build-fuzz/corpus/NAME and are kept between runs. A
# crash or a broken invariant fails the run and leaves its input in
# build-fuzz/crashes/NAME/; once the fault is fixed, copy the input into
# fuzz/corpus/NAME/, so that every build replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
parallel=1
merge=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds="$2"; shift 2 ;;
    --parallel) parallel="$2"; shift 2 ;;
    --merge) merge=1; shift ;;
    -h|--help) awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
all=(kestrix_json kestrix_literal value_model level_set_text level_set_model kit_source registry_paths program_file)
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

# The longest input each target takes.
declare -A max_len=([kestrix_json]=16384 [kestrix_literal]=4096 [value_model]=1024
                    [level_set_text]=4096 [level_set_model]=8192 [kit_source]=4096
                    [registry_paths]=4096 [program_file]=8192)
# The registry's SQLite connections allocate and free across inputs, so every
# input would look as if it leaked and be followed by a leak scan, which then
# takes 9 tenths of the time: leaks are looked for once, at the end.
declare -A extra=([registry_paths]=-detect_leaks=0)
for t in "${targets[@]}"; do
  if [ -z "${max_len[$t]:-}" ]; then echo "fuzz.sh: no target $t (${all[*]})" >&2; exit 2; fi
done

bash scripts/install-deps.sh --test
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include <cstdint>\n#include <cstddef>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' > "$probe/p.cpp"
if ! command -v clang++ >/dev/null || ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  echo "fuzz.sh: no clang++ with libFuzzer here (Debian packages clang and libclang-rt-dev); the fuzz targets" \
       "were not run. CTest replays their committed corpus (fuzz_replay_*)."
  exit 0
fi

build=build-fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null

# Sanitizers stop at the first report; leaks count as faults.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  local t="$1"
  local log="$build/logs/$t.log"
  mkdir -p "$build/corpus/$t" "$build/crashes/$t" "$build/logs"
  local flags=()
  [ -f "fuzz/dict/$t.dict" ] && flags=(-dict="fuzz/dict/$t.dict")
  [ -n "${extra[$t]:-}" ] && flags+=("${extra[$t]}")
  local status=0
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len="${max_len[$t]}" \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$t/" "${flags[@]}" \
    "$build/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$t.status"
}

failed=()
running=0
for t in "${targets[@]}"; do
  echo "fuzzing $t for $seconds s..."
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then wait -n || true; running=$((running - 1)); fi
done
wait

stat() { sed -n "s/^stat::$1: *//p" "$2" | tail -1; }
printf '\n%-16s %10s %8s %6s %6s %9s %6s  %s\n' target inputs exec/s cov ft corpus new result
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  status=$(cat "$build/logs/$t.status")
  line=$(grep -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
  corpus=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$line")
  result=ok
  if [ "$status" != 0 ]; then result="FAILED (status $status)"; failed+=("$t"); fi
  printf '%-16s %10s %8s %6s %6s %9s %6s  %s\n' "$t" "$(stat number_of_executed_units "$log")" \
    "$(stat average_exec_per_sec "$log")" "${cov:-?}" "${ft:-?}" "${corpus:-?}" "$(stat new_units_added "$log")" "$result"
done

if [ ${#failed[@]} -gt 0 ]; then
  for t in "${failed[@]}"; do
    echo
    echo "==== $t: the end of $build/logs/$t.log"
    grep -v -E '^#[0-9]+ ' "$build/logs/$t.log" | tail -60
    echo "The input is in $build/crashes/$t/; replay it with $build/fuzz/fuzz_$t FILE."
  done
  exit 1
fi

if [ "$merge" = 1 ]; then
  for t in "${targets[@]}"; do
    before=$(ls "fuzz/corpus/$t" | wc -l)
    # Only inputs that reach code the corpus does not reach yet (edges, not
    # how often they run), so the committed corpus stays small.
    "$build/fuzz/fuzz_$t" -merge=1 -use_counters=0 -max_len="${max_len[$t]}" "fuzz/corpus/$t" "$build/corpus/$t" \
      >"$build/logs/$t.merge.log" 2>&1
    echo "$t: $(( $(ls "fuzz/corpus/$t" | wc -l) - before )) inputs added to fuzz/corpus/$t"
  done
fi
