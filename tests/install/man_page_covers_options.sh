#!/usr/bin/env bash
# Every option that tilora-cli --help lists is described in the manual page.
set -euo pipefail
cli=$1
page=$2
text=$(sed 's/\\-/-/g' "$page")
fail=0
for option in $("$cli" --help | grep -oE '(^| )--?[a-z][a-z-]*' | tr -d ' ' | sort -u); do
  grep -qe "$option" <<<"$text" || { echo "not in the manual page: $option"; fail=1; }
done
exit $fail
