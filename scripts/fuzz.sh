#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, into ./build-fuzz) and runs each one for a bounded time.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target name ...]
#
# Without names every target runs, several at once: VELMORA_FUZZ_JOBS (default: the number of processors)
# bounds the targets running at once and the jobs of the build. Seeds come from the files of the project's tests, from
# fuzz/seeds/ and, when present, from the recorded answers in ../shared/fixtures (or $VELMORA_SHARED_FIXTURES);
# they are copied into build-fuzz/seeds/ each run, the corpus a target grows stays in build-fuzz/corpus/.
# Any crash, leak, time-out or sanitizer report fails the run; the input that caused it is written to
# build-fuzz/artifacts/ and the end of the target's log is printed. Targets reading several answers (the
# operator backends, GBFS, the location history) take them from one input, separated by NUL bytes.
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
    ! cmake --build "$build" -j"$jobs" >>"$build/setup.log" 2>&1; then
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

# join_seed <target> <seed name> <file>...: one seed of the files' contents in order, separated by NUL bytes,
# for targets reading the answers to several requests; a name that is no file gives an empty part.
join_seed() {
    local out="$build/seeds/$1/$2" f first=1
    shift 2
    : >"$out"
    for f in "$@"; do
        [ $first = 1 ] || printf '\0' >>"$out"
        first=0
        [ -f "$f" ] && cat "$f" >>"$out"
    done
    return 0
}

# gbfs_feeds <prefix>: the feed files <prefix><feed>.json (or the first <prefix><feed>-<n>.json) of one GBFS
# system in the order of GBFS::FileType; "-" where the system has none. 3.0 calls free_bike_status
# vehicle_status.
gbfs_feeds() {
    local feed name f
    for feed in gbfs system_information station_information station_status free_bike_status gbfs_versions \
        vehicle_types geofencing_zones; do
        f=-
        for name in "$feed" "${feed/free_bike_status/vehicle_status}"; do
            for f in "$1$name".json "$1$name"-*.json -; do
                [ -f "$f" ] && break
            done
            [ "$f" != - ] && break
        done
        echo "$f"
    done
}

# The GBFS systems to seed from: the project's own and the recorded ones.
gbfs_systems() {
    echo fuzz/seeds/gbfs-system/
    local f
    for f in "$fixtures"/gbfs/*-gbfs.json; do
        [ -f "$f" ] && echo "${f%gbfs.json}"
    done
    return 0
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
        navitiaparser) seed "$t" "$fixtures"/navitia/*.json ;;
        opentripplannerparser | opentripplannerbackends)
            seed "$t" fuzz/seeds/opentripplannerparser/* "$fixtures"/otp-graphql/*.json "$fixtures"/otp-rest/*.json
            ;;
        openjourneyplannerparser) seed "$t" "$fixtures"/ojp/*.xml "$fixtures"/trias/*.xml ;;
        ivvassparser) seed "$t" tests/backends/misc/data/ivvass-*.json ;;
        srbijavoz) join_seed "$t" tests tests/backends/operators/data/srbijavoz/{stations,trains}.json ;;
        zpcg) join_seed "$t" tests tests/backends/operators/data/zpcg/{stations,search,timetable-101,timetable-102}.json ;;
        ltglink) join_seed "$t" tests tests/backends/operators/data/ltglink/{stops,search,route-J1}.json ;;
        gbfsjob | gbfsfeedfiles)
            local system i=0
            for system in $(gbfs_systems); do
                join_seed "$t" "system-$i" $(gbfs_feeds "$system")
                i=$((i + 1))
            done
            ;;
        onboardscripts) seed "$t" "$fixtures"/onboard/*.json ;;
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
        openjourneyplannerparser) dict=fuzz/dicts/xml.dict ;;
        valuejson | responsecache | geojson | jsonp | networkconfig | navitiaparser | opentripplanner* | \
            motisparser | ivvassparser | srbijavoz | zpcg | ltglink | deutschebahnlayout | oebblayout | \
            accessibilitycloud | locationhistory | gbfs* | onboardscripts) dict=fuzz/dicts/json.dict ;;
    esac
    [ -f "$dict" ] && echo "-dict=$dict"
    return 0
}

# The libFuzzer options that differ between targets.
target_options() {
    case "${1#fuzz_}" in
        # The script engine keeps its objects in a heap of its own, which LeakSanitizer does not scan: while the
        # engines live, what only they point to looks lost. Portal answers are small.
        onboardscripts) echo "-detect_leaks=0 -max_len=32768" ;;
        *) echo "-max_len=131072" ;;
    esac
}

run_target() {
    local t="$1" log="$build/logs/$1.log"
    mkdir -p "$build/logs"
    # -timeout: one input taking longer counts as a hang; -rss_limit_mb: memory blow-ups count too.
    # A target may write seeds of its own there (see fuzz_hafasqueryjourney.cpp).
    if VELMORA_FUZZ_SEED_DIR="$build/seeds/$t" "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$t-" $(dictionary "$t") $(target_options "$t") "$build/corpus/$t" "$build/seeds/$t" >"$log" 2>&1; then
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

export -f run_target dictionary target_options
export build seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$@"' _ {}
