#!/usr/bin/env bash
# Fails when a tracked C++ file of the tree differs from what clang-format
# makes of it with the tree's .clang-format, naming each such file.
# Reformat them with: clang-format -i --style=file <files>
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null 2>&1; then
    echo "check-format: clang-format is not installed (scripts/setup.sh installs it)" >&2
    exit 1
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc')
else
    mapfile -d '' files < <(find . -path ./build -prune -o -path ./install -prune -o \
        -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) -print0)
fi

existing=()
for file in "${files[@]}"; do
    [ -f "$file" ] && existing+=("$file")
done

# Many files per clang-format process, a process per core: starting one
# process per file cost most of the check's time. clang-format names every
# file it would change in a "code should be clang-formatted" diagnostic.
status=0
report=$(printf '%s\0' "${existing[@]}" |
    xargs -0 -r -n 64 -P "$(nproc)" clang-format --style=file --dry-run --Werror 2>&1 >/dev/null) ||
    status=$?
mapfile -t unformatted < <(printf '%s\n' "$report" |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ "$status" -ne 0 ] && [ "${#unformatted[@]}" -eq 0 ]; then
    printf '%s\n' "$report" >&2
    echo "check-format: clang-format failed" >&2
    exit 1
fi

if [ "${#unformatted[@]}" -ne 0 ]; then
    echo "check-format: ${#unformatted[@]} file(s) not formatted with .clang-format:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
