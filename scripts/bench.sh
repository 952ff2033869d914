#!/usr/bin/env bash
# Runs every benchmark and checks its goal. With a build folder as argument the
# benchmarks already built there are run; without one, a Release build is
# configured and built in build-bench/ first. Each benchmark measures its
# baseline in the same run, so the goals are ratios that a busy machine moves
# much less than plain times. Prints one line per goal,
#   ratio NAME VALUE goal OP LIMIT [(NOTE)]
# (a goal whose benchmark is missing or failed shows VALUE "missing"; a note
# gives a figure worth seeing beside the goal's), then
# "N of M goals met". The full output of every benchmark goes to
# BUILD_DIR/bench-logs/. Exit status 0 when every goal is met, 1 otherwise.
set -uo pipefail
cd "$(dirname "$0")/.."

# Program, then the goals it prints, in the order they are reported.
benchmarks=(
    "bench/object/bench_object object_vs_assimp_cpu lwo3_vs_lwo2_read"
    "bench/data/bench_pak pak1_vs_inflate"
    "bench/scene/bench_scene_envelope envelope_vs_linear_search"
    "bench/scene/bench_scene_load scene_load_parallel_vs_serial"
    "bench/render/bench_render render_vs_bare_draw render_buffers_vs_bare_draw static_upload_bytes_per_frame_vs_vertex_bytes"
    "bench/player/bench_player overlay_frame_vs_clear"
    "bench/image/bench_image_decode targa_vs_stb jpeg_vs_libjpeg"
    "bench/tools/bench_export export_vs_assimp"
)

if [[ $# -ge 1 ]]; then
    dir=$1
else
    dir=build-bench
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZELVOR_BENCH=ON "${launcher[@]}" >/dev/null || exit 1
    targets=()
    for entry in "${benchmarks[@]}"; do
        program=${entry%% *}
        targets+=(--target "${program##*/}")
    done
    cmake --build "$dir" -j"$(nproc)" "${targets[@]}" >/dev/null || exit 1
fi

logs=$dir/bench-logs
mkdir -p "$logs"
met=0
total=0
for entry in "${benchmarks[@]}"; do
    read -r program goals <<<"$entry"
    name=${program##*/}
    log=$logs/$name.txt
    if [[ -x $dir/$program ]]; then
        "$dir/$program" --benchmark_color=false >"$log" 2>&1
    else
        echo "$dir/$program was not built" >"$log"
    fi
    for goal in $goals; do
        total=$((total + 1))
        # Other output (the player's log echo) may share the line.
        line=$(grep -o -m1 "ratio $goal .*" "$log")
        if [[ -z $line ]]; then
            echo "ratio $goal missing (see $log)"
            continue
        fi
        echo "$line"
        read -r _ _ value _ op limit _ <<<"$line"
        # "inf" (a ratio that could not be measured) never meets a goal.
        if [[ $value =~ ^[0-9]+(\.[0-9]+)?$ ]] && awk -v v="$value" -v o="$op" -v l="$limit" \
            'BEGIN { exit !((o == ">=" && v + 0 >= l + 0) || (o == "<=" && v + 0 <= l + 0)) }'; then
            met=$((met + 1))
        fi
    done
done
echo "$met of $total goals met"
[[ $met -eq $total ]]
