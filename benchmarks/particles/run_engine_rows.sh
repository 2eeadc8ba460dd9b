#!/bin/sh
# Runs the particle engine's benchmark rows twice each (take the better of the two): the step of
# every emitter geometry and of the processor's chain, the tree and node-system frames against
# the bare quads, and the bytes of a live engine particle and of a control's path particle, each
# bytes row in a process of its own. Usage: run_engine_rows.sh [build dir, default build/rel].
set -e
b=${1:-build/rel}/benchmarks/particles
for run in 1 2; do
    echo "== run $run"
    "$b/engine/particles_engine_benchmarks" --benchmark_filter='BM_EmitterStep|BM_ProcessorStep'
    "$b/engine/tree_benchmarks" --benchmark_filter=TreeFrame
    "$b/engine/node_system_benchmarks" --benchmark_filter=NodeSystemFrame
    "$b/controls/particle_bytes_benchmarks" --benchmark_filter='^EngineParticleBytes'
    "$b/controls/particle_bytes_benchmarks" --benchmark_filter='^BM_PathParticleBytes/'
done
