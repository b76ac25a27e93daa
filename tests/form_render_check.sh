#!/usr/bin/env bash
# form_render_check.sh MERGE_BENCH FIXTURE_TOOL: merges folders of forms (as
# reportlab makes them, and forms whose fonts share names across documents)
# and checks with poppler that every document's page renders in the merged
# file exactly as the document renders alone, and that filled forms show
# every value they show alone; forms that ask viewers to draw their fields,
# merged beside forms with their own look, in MuPDF too. Exits 77 (skipped)
# without pdftoppm, mutool, reportlab or pypdf.
set -euo pipefail
merge=$1 fixture=$2
python=/usr/bin/python3  # Debian's, which has reportlab and pypdf
command -v pdftoppm >/dev/null && command -v mutool >/dev/null && "$python" -c 'import reportlab, pypdf' 2>/dev/null || exit 77
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Forms whose /DR reuse the same short names for other fonts. Without a
# look of their own, viewers draw them from /DA and /DR.
clashing_forms() {  # clashing_forms FOLDER [need-appearances]
  "$fixture" form "$1/a.pdf" a ${2:-} /F2=Helvetica /F1=Helvetica-Bold a2:/F2 a1:/F1
  "$fixture" form "$1/b.pdf" b ${2:-} /F2=Times-Roman /F1=Times-Bold b2:/F2 b1:/F1
  "$fixture" form "$1/c.pdf" c ${2:-} /F2=Courier /F2_1=Courier-Bold /F1=Courier-Oblique c2:/F2 c21:/F2_1 c1:/F1
  "$fixture" form "$1/d.pdf" d ${2:-} /F2=Times-Italic /F1_1=Courier-BoldOblique d2:/F2 d11:/F1_1
}

source "$here/page_renders.sh"

mkdir "$work/real" "$work/clashing" "$work/asking" "$work/mixed"
"$python" "$here/make_real_forms.py" "$work/real"
clashing_forms "$work/clashing"
cp "$work/real"/*.pdf "$work/clashing/"
check "$work/clashing"
# All ask viewers to draw their fields: viewers still do.
clashing_forms "$work/asking" need-appearances
check "$work/asking"
# Forms with their own look next to one that asks: their look stays.
cp "$work/real"/*.pdf "$work/mixed/"
"$fixture" form "$work/mixed/asks.pdf" asks need-appearances /F1=Times-Roman asks:/F1
check "$work/mixed" courier.pdf helvetica.pdf times.pdf

# compare_fields FOLDER PREFIX: each one-page form of FOLDER named PREFIX*
# shows in the merged file (as $viewer renders it) every value and button
# state it shows alone in poppler.
compare_fields() {
  local page=0 name
  for name in $(cd "$1" && ls *.pdf); do
    page=$((page + 1))  # each of these forms has one page
    [[ $name == "$2"* ]] || continue
    echo "${viewer:-poppler}:"
    if ! "$python" "$here/compare_field_renders.py" "$1/$name" "$work/merged.pdf" "$page" "${viewer:-poppler}" |
      sed "s|^|$(basename "$1")/$name: |"; then
      failures=$((failures + 1))
    fi
  done
}

# Forms filled in by a filling tool, which asks viewers to draw their fields,
# between forms with their own look: each shows every value it shows alone,
# and the others keep their look.
mkdir "$work/filled"
cp "$work/real"/*.pdf "$work/filled/"
"$python" "$here/make_filled_forms.py" "$work/filled" d-filled
check "$work/filled" courier.pdf helvetica.pdf times.pdf
compare_fields "$work/filled" d-filled

# Check boxes and option buttons of a form that asks, whose widgets show
# another state than their field's value says (as filling tools that set
# only the value leave them), between forms with their own look: each shows
# merged the state it shows alone. NAME:ON-STATES:SHOWN:VALUE.
mkdir "$work/buttons"
cp "$work/real"/*.pdf "$work/buttons/"
"$fixture" buttons "$work/buttons/e-buttons.pdf" e-buttons need-appearances \
  check-on-value-off:/Yes:/Yes:/Off check-off-value-on:/Yes::/Yes check-on-no-value:/Yes:/Yes: \
  first-shown-second-chosen:/1,/2:/1:/2 chosen-as-string:/one,/two:/two:\(/two\) agreeing:/1,/2:/2:/2
check "$work/buttons" courier.pdf helvetica.pdf times.pdf
compare_fields "$work/buttons" e-buttons

# Forms that ask, a widget of each kind, their stored looks missing, empty
# or stale, before and after forms with their own look: merged, each shows
# its values as viewers draw them alone, in poppler and in MuPDF (which shows
# their stored look alone: they are compared with the form alone in
# poppler), and the others keep their look.
mkdir "$work/asking-beside"
cp "$work/real"/*.pdf "$work/asking-beside/"
"$fixture" asking "$work/asking-beside/a-asking.pdf" a-asking
"$fixture" asking "$work/asking-beside/z-asking.pdf" z-asking
for viewer in poppler mupdf; do
  check "$work/asking-beside" courier.pdf helvetica.pdf times.pdf
  compare_fields "$work/asking-beside" a-asking
  compare_fields "$work/asking-beside" z-asking
done
# The filled forms in MuPDF too, but for the one in Chinese, which the merge
# leaves to the viewer to draw: MuPDF draws it in fonts of its own.
viewer=mupdf
check "$work/filled" courier.pdf helvetica.pdf times.pdf
compare_fields "$work/filled" d-filled-ascii
compare_fields "$work/filled" d-filled-latin
unset viewer

echo "$failures page(s) render differently"
[ "$failures" -eq 0 ]
