#!/usr/bin/env bash
# Times the program's merge (merge_bench) side by side with peer tools on the
# same folders, alternating between them, and prints one table of medians.
#
#   bench/compare.sh [WORKLOAD...]
#
# Workloads (default: all). Made by this program's own test library:
#   text   2000 small text PDFs with embedded fonts
#   scans  30 large JPEG-scan PDFs (16 MB each)
#   rich   500 documents with bookmarks, links, forms, layers, attachments,
#          a third of them tagged; also timed with the pages alone (ours-pages)
#   count  500, 2000, 8000 and 20000 one-page PDFs, ours alone, under an
#          open-file limit of 256; the ratio column is to the 2000 run
#   objstm one one-page document whose page leads to 20000, then 80000
#          objects kept in one object stream; says how time grows
#   objstm65k  a clean document of 65,545 objects in one object stream that
#          decodes to 70 MB (the shape of such files in public collections),
#          beside two text documents
#   huge   700 scans whose pages share no image (10.6 GB): a merged file
#          past 10^10 bytes, whose offsets no cross-reference table holds;
#          run by hand alone (RUNS=1 bench/compare.sh huge), where the disk has
#          about 22 GB free; the merged file is then checked by qpdf, poppler
#          and MuPDF. Not among the defaults.
# The rich and the producer workloads are also timed with every document read
# in repair mode, over an index rebuilt from its objects (ours-repaired), the
# way a document the reader does not vouch for goes.
# Made by other producers (bench/make_producer_corpus.py says how):
#   reportlab 800, libreoffice 200 (tagged), ghostscript 400, cairo 400,
#   img2pdf 30 (four-page scans, 14 MB each), latex 100, mixed 600 (all but
#   the scans, in turn), unfiltered 300 (mixed documents with their streams
#   stored without a filter), manuals 71 (the long manuals of Debian's TeX Live
#   documentation: 11,170 pages, 64 MB)
#
# Environment: RUNS (default 5), CORPUS (default bench/corpus), BUILD (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
corpus=${CORPUS:-bench/corpus}
build=${BUILD:-build/release}
workloads=("$@")
((${#workloads[@]})) || workloads=(text scans rich count objstm objstm65k reportlab libreoffice ghostscript cairo img2pdf latex mixed
  unfiltered manuals)
declare -A producer_count=([reportlab]=800 [libreoffice]=200 [ghostscript]=400 [cairo]=400 [img2pdf]=30 [latex]=100
  [mixed]=600 [unfiltered]=300 [manuals]=71)

tools/install_missing.sh qpdf mupdf-tools poppler-utils time python3-reportlab python3-pil fonts-liberation \
  libreoffice-writer-nogui ghostscript img2pdf texlive-latex-base lmodern texlive-latex-base-doc \
  texlive-latex-recommended-doc
cmake --build --preset release --target merge_bench make_corpus >/dev/null
mkdir -p "$corpus"
out=$(mktemp -d "$corpus/.out.XXXXXX")
trap 'rm -rf "$out"' EXIT

# folder KIND COUNT: the corpus folder of that kind and size, made once.
folder() {
  local path=$corpus/$1-$2
  if [ ! -f "$path/.complete" ]; then
    rm -rf "$path"
    if [ -n "${producer_count[$1]:-}" ]; then
      /usr/bin/python3 bench/make_producer_corpus.py "$1" "$path" "$2"
    else
      "$build/bench/make_corpus" "$1" "$path" "$2"
    fi
    touch "$path/.complete"
  fi
  echo "$path"
}

# run TOOL FOLDER: one merge of FOLDER into $out/merged.pdf by TOOL.
run() {
  local tool=$1 folder=$2
  local inputs=()
  if [[ $tool != ours* ]]; then
    while IFS= read -r -d '' file; do inputs+=("$file"); done \
      < <(find "$folder" -maxdepth 1 -name '*.pdf' -print0 | LC_ALL=C sort -z)
  fi
  case $tool in
    ours) "$build/bench/merge_bench" "$folder" "$out/merged.pdf" ;;
    ours-pages) "$build/bench/merge_bench" --pages-only "$folder" "$out/merged.pdf" ;;
    ours-repaired) "$build/bench/merge_bench" --repaired "$folder" "$out/merged.pdf" ;;
    ours-256) (ulimit -n 256 && exec "$build/bench/merge_bench" "$folder" "$out/merged.pdf") ;;
    qpdf) qpdf --empty --pages "${inputs[@]}" -- "$out/merged.pdf" ;;
    mutool) mutool merge -o "$out/merged.pdf" "${inputs[@]}" ;;
    pdfunite) pdfunite "${inputs[@]}" "$out/merged.pdf" ;;
    cat) cat "${inputs[@]}" >"$out/merged.pdf" ;;
    # The floor for a merge that leaves its output on disk, as ours does.
    durable) cat "${inputs[@]}" >"$out/merged.pdf" && sync "$out/merged.pdf" ;;
  esac
}

# measure SAMPLES TOOL FOLDER: appends "seconds peak_kB" of one run. The
# seconds are read to the microsecond around the run (time's own are in
# hundredths, too coarse for a folder merged in a tenth of a second).
measure() {
  rm -f "$out/merged.pdf"
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$out/time" bash -c "$(declare -f run); build=$build out=$out; run $2 $3" \
    >/dev/null 2>"$out/stderr" || { echo "failed: $2 on $3" >&2; cat "$out/stderr" >&2; return 1; }
  local end=$EPOCHREALTIME
  echo "$(awk -v a="${start/,/.}" -v b="${end/,/.}" 'BEGIN { printf "%.4f", b - a }') $(cat "$out/time")" >>"$1"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# table WORKLOAD REFERENCE TOOL:FOLDER...: runs every tool on its folder RUNS
# times, alternating, and prints a row each; ratios are to REFERENCE, to the
# best peer and to cat.
table() {
  local workload=$1 reference=$2
  shift 2
  local -A time peak size pages
  local entries=("$@") entry tool folder
  rm -f "$out"/*.samples
  for ((run_number = 1; run_number <= runs; run_number++)); do
    for entry in "${entries[@]}"; do
      tool=${entry%%:*} folder=${entry#*:}
      measure "$out/$tool.samples" "$tool" "$folder"
      # What merge_bench says of how its objects were written, and of the
      # documents read in repair mode.
      [ "$tool" = ours ] && cp "$out/stderr" "$out/ours.ways"
      size[$tool]=$(stat -c %s "$out/merged.pdf")
      if [ "$tool" = cat ] || [ "$tool" = durable ]; then pages[$tool]=-; else
        pages[$tool]=$(qpdf --warning-exit-0 --show-npages "$out/merged.pdf" 2>/dev/null || echo bad)
      fi
    done
  done
  local best=
  for entry in "${entries[@]}"; do
    tool=${entry%%:*}
    time[$tool]=$(cut -d' ' -f1 "$out/$tool.samples" | median)
    peak[$tool]=$(cut -d' ' -f2 "$out/$tool.samples" | median)
    case $tool in qpdf | mutool | pdfunite)
      if [ -z "$best" ] || awk -v a="${time[$tool]}" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=${time[$tool]}; fi ;;
    esac
  done
  for entry in "${entries[@]}"; do
    tool=${entry%%:*}
    awk -v w="$workload" -v t="$tool" -v s="${time[$tool]}" -v r="${time[$reference]}" -v b="${best:-0}" \
      -v c="${time[cat]:-0}" -v m="${peak[$tool]}" -v o="${size[$tool]}" -v p="${pages[$tool]}" \
      'function ratio(x, y) { return y > 0 ? sprintf("%.2f", x / y) : "-" }
       BEGIN { printf "%-12s %-10s %9.3f %9s %9s %9s %8.1f %8.1f %7s\n", w, t, s, ratio(s, r), ratio(s, b), ratio(s, c), m / 1024, o / 1048576, p }'
  done
  if [ -f "$out/ours.ways" ]; then
    while IFS= read -r line; do printf '%-12s ours: %s\n' "$workload" "$line"; done <"$out/ours.ways"
    rm -f "$out/ours.ways"
  fi
}

printf '%-12s %-10s %9s %9s %9s %9s %8s %8s %7s\n' workload tool median_s ratio/ref ratio/best ratio/cat peak_MB out_MB pages
for workload in "${workloads[@]}"; do
  case $workload in
    text | scans)
      count=2000
      [ "$workload" = scans ] && count=30
      f=$(folder "$workload" "$count")
      table "$workload" qpdf "ours:$f" "qpdf:$f" "mutool:$f" "pdfunite:$f" "cat:$f" "durable:$f"
      ;;
    rich)
      f=$(folder rich 500)
      table rich ours-pages "ours:$f" "ours-pages:$f" "ours-repaired:$f" "qpdf:$f" "mutool:$f" "pdfunite:$f" "cat:$f"
      ;;
    count)
      declare -A seconds
      for n in 500 2000 8000 20000; do
        row=$(table "count-$n" ours-256 "ours-256:$(folder tiny "$n")")
        echo "$row"
        seconds[$n]=$(awk '{ print $3 }' <<<"$row")
      done
      for n in 500 8000 20000; do
        awk -v n="$n" -v a="${seconds[$n]}" -v b="${seconds[2000]}" \
          'BEGIN { printf "count: %d files take %.2fx the time of 2000 (linear: %.2fx)\n", n, a / b, n / 2000 }'
      done
      ;;
    huge)
      f=$(folder huge 700)
      # Ours last, so that its file is the one checked.
      table huge durable "cat:$f" "durable:$f" "ours:$f"
      qpdf --check "$out/merged.pdf" >"$out/check" 2>&1 || { echo "huge: qpdf --check failed" >&2; cat "$out/check" >&2; }
      grep -i "warning" "$out/check" >&2 && echo "huge: qpdf --check warned" >&2
      printf 'huge: qpdf --check: %s\n' "$(tail -n 2 "$out/check" | head -n 1)"
      printf 'huge: pdfinfo: %s\n' "$(pdfinfo "$out/merged.pdf" 2>&1 | grep -E '^(Pages|PDF version|Syntax)|rror' | tr '\n' ' ')"
      printf 'huge: mutool info: %s\n' "$(mutool info "$out/merged.pdf" 2>&1 | grep -E '^Pages|rror|arning' | tr '\n' ' ')"
      printf 'huge: header: %s\n' "$(head -c 8 "$out/merged.pdf")"
      ;;
    objstm)
      declare -A member_seconds
      for n in 20000 80000; do
        f=$(folder members "$n")
        rows=$(table "objstm-$n" mutool "ours:$f" "qpdf:$f" "mutool:$f" "pdfunite:$f")
        echo "$rows"
        member_seconds[$n]=$(awk '$2 == "ours" { print $3 }' <<<"$rows")
      done
      awk -v a="${member_seconds[80000]}" -v b="${member_seconds[20000]}" \
        'BEGIN { printf "objstm: 80000 members take %.2fx the time of 20000 (linear: 4.00x)\n", a / b }'
      ;;
    objstm65k)
      f=$(folder objstm65k 2)
      table objstm65k mutool "ours:$f" "qpdf:$f" "mutool:$f" "pdfunite:$f"
      ;;
    *)
      [ -n "${producer_count[$workload]:-}" ] || { echo "unknown workload: $workload" >&2; exit 2; }
      f=$(folder "$workload" "${producer_count[$workload]}")
      table "$workload" mutool "ours:$f" "ours-repaired:$f" "qpdf:$f" "mutool:$f" "pdfunite:$f" "cat:$f" \
        "durable:$f"
      ;;
  esac
done
