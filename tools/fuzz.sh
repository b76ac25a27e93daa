#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the libFuzzer targets with clang, AddressSanitizer
# and UBSan, seeds them with generated documents, and fuzzes the merge, then
# the reader alone, for SECONDS each (default 60). Findings land in
# build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
tools/setup.sh >/dev/null
tools/install_missing.sh clang-14 libclang-rt-14-dev ghostscript
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

seeds=build/fuzz/seeds
findings=build/fuzz/findings
mkdir -p "$seeds" "$findings"
if [ -z "$(ls -A "$seeds")" ]; then
  build/release/tests/pdf_fixture_tool write "$seeds/plain.pdf" one two three
  build/release/tests/pdf_fixture_tool tagged "$seeds/tagged.pdf" t en
  build/release/tests/pdf_fixture_tool form "$seeds/form.pdf" f /F1=Helvetica name:/F1
  build/release/bench/make_corpus text "$seeds/text" 2
  build/release/bench/make_corpus members "$seeds/members" 300
  for layers in listed unlisted-form all-off marked annotation base-off base-unchanged; do
    build/release/tests/pdf_fixture_tool layers "$seeds/layers-$layers.pdf" l "$layers"
  done
  build/release/tests/pdf_fixture_tool buttons "$seeds/buttons.pdf" b need-appearances c:/Yes:/Yes:/Off r:/1,/2:/1:/2
  build/release/bench/make_corpus rich "$seeds/rich" 3
  # Documents of other producers: object streams, cross-reference streams,
  # indirect lengths, structure trees as real programs write them.
  for kind in reportlab libreoffice ghostscript cairo; do
    /usr/bin/python3 bench/make_producer_corpus.py "$kind" "$seeds/$kind" 2
  done
  find "$seeds" -mindepth 2 -name '*.pdf' -exec sh -c 'mv "$1" "$2/$(basename "$(dirname "$1")")-$(basename "$1")"' _ {} "$seeds" \;
  find "$seeds" -mindepth 1 -type d -delete
fi
# Files that viewers open though qpdf gives up on them, files damaged where a
# merge could lose pages or text, and encrypted files.
build/release/tests/pdf_fixture_tool damaged "$seeds"
build/release/tests/pdf_fixture_tool lossy "$seeds" >/dev/null
build/release/tests/pdf_fixture_tool encrypted "$seeds"
for fuzzer in merge_fuzzer reader_fuzzer; do
  build/fuzz/tests/$fuzzer -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -artifact_prefix="$findings/$fuzzer-" "$seeds"
done
