# Sourced by the render checks. check FOLDER DOCUMENT... merges FOLDER with
# $merge into $work/merged.pdf, then compares each page of each DOCUMENT (all
# of the folder's when none is named) with that document's page alone, as
# $viewer renders them: poppler (the default) or mupdf. Counts the pages that
# differ in $failures.
failures=0

# render PDF PAGE OUT: PAGE of PDF as OUT.ppm.
render() {
  case ${viewer:-poppler} in
    poppler) pdftoppm -r 60 -f "$2" -l "$2" -singlefile "$1" "$3" ;;
    mupdf) mutool draw -q -r 60 -o "$3.ppm" "$1" "$2" 2>/dev/null ;;
  esac
}

check() {
  local folder=$1
  shift
  local documents=("$@") merged=$work/merged.pdf page=0 name
  ((${#documents[@]})) || documents=($(cd "$folder" && ls *.pdf))
  "$merge" "$folder" "$merged" >/dev/null
  for name in $(cd "$folder" && ls *.pdf); do
    local pages
    pages=$(pdfinfo "$folder/$name" | awk '/^Pages:/ { print $2 }')
    for ((i = 1; i <= pages; ++i)); do
      page=$((page + 1))
      [[ " ${documents[*]} " == *" $name "* ]] || continue
      render "$folder/$name" "$i" "$work/alone"
      render "$merged" "$page" "$work/in-merged"
      if cmp -s "$work/alone.ppm" "$work/in-merged.ppm"; then
        echo "same (${viewer:-poppler}): $(basename "$folder")/$name page $i"
      else
        echo "DIFFERENT (${viewer:-poppler}): $(basename "$folder")/$name page $i (page $page of the merged file)"
        failures=$((failures + 1))
      fi
    done
  done
}
