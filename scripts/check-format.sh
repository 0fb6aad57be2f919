#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from .clang-format, and names the
# command that mends it. With --fix it formats the files in place.
set -euo pipefail
cd "$(dirname "$0")/.."

# New files count before they are added; build trees never do.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o -path ./.git -prune -o \( -name '*.cpp' -o -name '*.h' \) -print |
                       sed 's#^\./##' | sort)
fi

if [ "${1:-}" = --fix ]; then
  clang-format -i -- "${files[@]}"
  exit 0
fi

differing=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror -- "$f" >/dev/null 2>&1 || differing+=("$f")
done
if [ ${#differing[@]} -gt 0 ]; then
  echo "These files differ from .clang-format:" >&2
  printf '  %s\n' "${differing[@]}" >&2
  echo "Run 'make format' (scripts/check-format.sh --fix) to format them." >&2
  exit 1
fi
echo "Formatting: ${#files[@]} files match .clang-format."
