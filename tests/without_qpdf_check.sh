#!/usr/bin/env bash
# without_qpdf_check.sh PROGRAM...: fails when a program the project ships
# (the window, merge_bench) was linked with qpdf, which only the tests may
# use: its library named as a dependency, or its code linked in statically
# (its classes' names are in every build of it).
set -euo pipefail
for program in "$@"; do
  if grep -a -q -E 'libqpdf|QPDF(Exc|Writer|ObjectHandle|Tokenizer)' "$program"; then
    echo "$program is linked with qpdf"
    exit 1
  fi
done
echo "without qpdf: $*"
