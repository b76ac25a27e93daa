#!/usr/bin/env bash
# Times the program's merge (merge_bench) side by side with peer tools on the
# same folders, alternating between them, and prints one table of medians.
#
#   bench/compare.sh [WORKLOAD...]     workloads: text scans (default: both)
#
# Environment: RUNS (default 5), CORPUS (default bench/corpus), BUILD (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
corpus=${CORPUS:-bench/corpus}
build=${BUILD:-build/release}
workloads=("$@")
((${#workloads[@]})) || workloads=(text scans)

tools/install_missing.sh qpdf mupdf-tools poppler-utils time
cmake --build --preset release --target merge_bench make_corpus >/dev/null

# name kind count
declare -A kind=([text]=text [scans]=scans)
declare -A count=([text]=2000 [scans]=30)

out=$(mktemp -d "${corpus%/}.out.XXXXXX")
trap 'rm -rf "$out"' EXIT

# Runs one command, appends "seconds peak_kB" to a file of samples.
measure() {
  local samples=$1
  shift
  rm -f "$out/merged.pdf"
  /usr/bin/time -f "%e %M" -o "$out/time" "$@" >/dev/null 2>"$out/stderr" ||
    { echo "failed: $*" >&2; cat "$out/stderr" >&2; return 1; }
  cat "$out/time" >>"$samples"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-8s %-10s %9s %8s %9s %9s %8s %7s %7s\n' workload tool median_s ratio/qp ratio/best ratio/cat peak_MB out_MB pages
for workload in "${workloads[@]}"; do
  folder=$corpus/$workload-${count[$workload]}
  if [ ! -f "$folder/.complete" ]; then
    rm -rf "$folder"
    "$build/bench/make_corpus" "${kind[$workload]}" "$folder" "${count[$workload]}"
    touch "$folder/.complete"
  fi
  inputs=()
  while IFS= read -r -d '' file; do inputs+=("$file"); done < <(find "$folder" -maxdepth 1 -name '*.pdf' -print0 | LC_ALL=C sort -z)
  tools=(ours qpdf mutool pdfunite cat)
  rm -f "$out"/*.samples
  declare -A size pages
  for ((run = 1; run <= runs; run++)); do
    for tool in "${tools[@]}"; do
      case $tool in
        ours) measure "$out/$tool.samples" "$build/bench/merge_bench" "$folder" "$out/merged.pdf" ;;
        qpdf) measure "$out/$tool.samples" qpdf --empty --pages "${inputs[@]}" -- "$out/merged.pdf" ;;
        mutool) measure "$out/$tool.samples" mutool merge -o "$out/merged.pdf" "${inputs[@]}" ;;
        pdfunite) measure "$out/$tool.samples" pdfunite "${inputs[@]}" "$out/merged.pdf" ;;
        cat) measure "$out/$tool.samples" sh -c 'cat "$@" >"$0"' "$out/merged.pdf" "${inputs[@]}" ;;
      esac
      size[$tool]=$(stat -c %s "$out/merged.pdf")
      if [ "$tool" = cat ]; then pages[$tool]=-; else pages[$tool]=$(qpdf --warning-exit-0 --show-npages "$out/merged.pdf" 2>/dev/null || echo bad); fi
    done
  done
  declare -A time peak
  for tool in "${tools[@]}"; do
    time[$tool]=$(cut -d' ' -f1 "$out/$tool.samples" | median)
    peak[$tool]=$(cut -d' ' -f2 "$out/$tool.samples" | median)
  done
  best=$(for tool in qpdf mutool pdfunite; do echo "${time[$tool]}"; done | sort -n | head -1)
  for tool in "${tools[@]}"; do
    awk -v w="$workload" -v t="$tool" -v s="${time[$tool]}" -v q="${time[qpdf]}" -v b="$best" -v c="${time[cat]}" \
      -v m="${peak[$tool]}" -v o="${size[$tool]}" -v p="${pages[$tool]}" \
      'BEGIN { printf "%-8s %-10s %9.3f %8.2f %9.2f %9.2f %8.1f %7.1f %7s\n", w, t, s, s / q, s / b, (c > 0 ? s / c : 0), m / 1024, o / 1048576, p }'
  done
  unset time peak size pages
done
