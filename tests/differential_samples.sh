#!/usr/bin/env bash
# differential_samples.sh BUILD_DIR [COUNT]: runs differential_check.sh on
# the test library's own documents (plain, rich, form, tagged, scans, files
# that viewers open though qpdf gives up on them), forms
# as filling tools leave them, and COUNT
# documents (default 2) of each other producer that the set-up installs:
# reportlab, LibreOffice, Ghostscript, cairo and img2pdf. bench/ runs it on
# whole corpora.
set -euo pipefail
build=$1
count=${2:-2}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tool=$build/tests/pdf_fixture_tool
mkdir "$work/in"
"$tool" write "$work/in/plain.pdf" one two three
"$tool" rich "$work/in/rich.pdf" R 3
"$tool" tagged "$work/in/tagged.pdf" T en
"$tool" form "$work/in/form.pdf" F /F1=Helvetica /F2=Times-Roman name:/F1 city:/F2
"$tool" form "$work/in/asks.pdf" A need-appearances /F1=Courier name:/F1
"$tool" damaged "$work/in"
"$build/bench/make_corpus" scans "$work/scans" 1
"$build/bench/make_corpus" rich "$work/rich" 3
mkdir "$work/filled"
/usr/bin/python3 "$here/make_filled_forms.py" "$work/filled" filled >/dev/null 2>&1
for kind in reportlab libreoffice ghostscript cairo img2pdf; do
  /usr/bin/python3 "$here/../bench/make_producer_corpus.py" "$kind" "$work/$kind" "$count"
done
mapfile -d '' files < <(find "$work" -name '*.pdf' -print0 | LC_ALL=C sort -z)
"$here/differential_check.sh" "$build/bench/merge_bench" "${files[@]}"
