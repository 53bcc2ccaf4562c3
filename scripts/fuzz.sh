#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, into ./build-fuzz) and runs each one for a bounded time.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target name ...]
#
# Without names every target runs, several at once. Seeds come from the files of the project's tests, from
# fuzz/seeds/ and, when present, from the recorded answers in ../shared/fixtures (or $VELMORA_SHARED_FIXTURES);
# they are copied into build-fuzz/seeds/ each run, the corpus a target grows stays in build-fuzz/corpus/.
# Any crash, leak, time-out or sanitizer report fails the run; the input that caused it is written to
# build-fuzz/artifacts/ and the end of the target's log is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
build=build-fuzz
fixtures="${VELMORA_SHARED_FIXTURES:-../shared/fixtures}"
jobs="${VELMORA_FUZZ_JOBS:-$(nproc)}"

# Debug, so that Qt's and the library's assertions hold too; -O1 keeps the runs fast.
mkdir -p "$build"
if ! { [ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" -DVELMORA_BUILD_FUZZERS=ON; } >"$build/setup.log" 2>&1 ||
    ! cmake --build "$build" -j"$(nproc)" >>"$build/setup.log" 2>&1; then
    tail -n 40 "$build/setup.log"
    echo "building the fuzz targets failed, log $build/setup.log" >&2
    exit 2
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$f" .cpp)")
    done
fi

# seed <target> <file>...: copies the files into the target's seed directory.
seed() {
    local dir="$build/seeds/$1"
    shift
    for f in "$@"; do
        [ -f "$f" ] && cp "$f" "$dir/$(basename "$(dirname "$f")")-$(basename "$f")"
    done
    return 0
}

# Recorded mgate answers are the "res" object of one service result: wrap them as a whole answer.
seed_mgate_fixtures() {
    local dir="$build/seeds/$1" f method
    for f in "$fixtures"/hafas-mgate/*.json; do
        [ -f "$f" ] || continue
        case "$(basename "$f")" in
            error-*) cp "$f" "$dir/"; continue ;;
            *journey*) method=TripSearch ;;
            *departures* | *arrivals*) method=StationBoard ;;
            *) method=LocGeoPos ;;
        esac
        { printf '{"svcResL":[{"meth":"%s","err":"OK","res":' "$method"; cat "$f"; printf '}]}'; } >"$dir/$(basename "$f")"
    done
}

prepare_seeds() {
    local t="$1" name="${1#fuzz_}"
    rm -rf "$build/seeds/$t"
    mkdir -p "$build/seeds/$t" "$build/corpus/$t" "$build/artifacts"
    shopt -s nullglob globstar
    seed "$t" fuzz/seeds/"$name"/*
    case "$name" in
        hafasmgateparser) seed "$t" tests/backends/hafas/data/fuzz/*; seed_mgate_fixtures "$t" ;;
        hafasqueryboard) seed "$t" tests/backends/hafas/data/fuzz/*.xml "$fixtures"/hafas-query/*.xml ;;
        hafasquerystopsearch) seed "$t" tests/backends/hafas/data/fuzz/*.js* ;;
        hafasqueryjourney) seed "$t" tests/backends/hafas/data/fuzz/*.bin ;;
        efa*) seed "$t" tests/backends/efa/data/fuzz/*; seed "$t" "$fixtures"/efa/*.xml ;;
        valuejson | responsecache) seed "$t" tests/model/data/*.json tests/engine/data/fuzz/* ;;
        geojson) seed "$t" tests/model/data/*.geojson tests/util/data/fuzz/geojson-* ;;
        jsonp) seed "$t" tests/model/data/*.json tests/util/data/fuzz/jsonp-* ;;
        polylinedecoder) seed "$t" tests/util/data/fuzz/polyline-* ;;
        scopedxmlstreamreader)
            seed "$t" fuzz/seeds/efa*/* tests/util/data/fuzz/xml-*
            seed "$t" "$fixtures"/efa/*.xml "$fixtures"/hafas-query/*.xml "$fixtures"/ojp/*.xml "$fixtures"/trias/*.xml
            ;;
        networkconfig) seed "$t" tests/**/data/**/*.json ;;
    esac
    shopt -u nullglob globstar
}

dictionary() {
    local name="${1#fuzz_}" dict=""
    case "$name" in
        hafasmgate*) dict=fuzz/dicts/hafasmgate.dict ;;
        hafasqueryboard) dict=fuzz/dicts/xml.dict ;;
        hafasquerystopsearch) dict=fuzz/dicts/json.dict ;;
        efa*) dict=fuzz/dicts/efa.dict ;;
        scopedxmlstreamreader) dict=fuzz/dicts/xml.dict ;;
        valuejson | responsecache | geojson | jsonp | networkconfig) dict=fuzz/dicts/json.dict ;;
    esac
    [ -f "$dict" ] && echo "-dict=$dict"
    return 0
}

run_target() {
    local t="$1" log="$build/logs/$1.log"
    mkdir -p "$build/logs"
    # -timeout: one input taking longer counts as a hang; -rss_limit_mb: memory blow-ups count too.
    # A target may write seeds of its own there (see fuzz_hafasqueryjourney.cpp).
    if VELMORA_FUZZ_SEED_DIR="$build/seeds/$t" "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=131072 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$t-" $(dictionary "$t") "$build/corpus/$t" "$build/seeds/$t" >"$log" 2>&1; then
        echo "$t: ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs)"
    else
        echo "$t: FAILED, log $log"
        tail -n 40 "$log"
        return 1
    fi
}

for t in "${targets[@]}"; do
    if [ ! -x "$build/fuzz/$t" ]; then
        echo "no fuzz target $t" >&2
        exit 2
    fi
    prepare_seeds "$t"
done

export -f run_target dictionary
export build seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$@"' _ {}
