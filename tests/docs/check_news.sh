#!/usr/bin/env bash
# NEWS, the package's changelog and the build name the same newest release:
# NEWS's first release line "VERSION (YYYY-MM-DD)" against the changelog's
# first entry (its version without the Debian revision, and its date) and
# project(tradewyn VERSION ...). Prints what differs and fails when
# anything does.
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

news=$(grep -m1 -E '^[0-9]+(\.[0-9]+)+ \([0-9]{4}-[0-9]{2}-[0-9]{2}\)$' NEWS || true)
news_version=${news%% *}
news_date=$(sed -E 's/.*\((.*)\)/\1/' <<<"$news")
entry=$(head -1 packaging/changelog)
log_version=$(sed -E 's/^[^ ]+ \(([^)-]+)(-[^)]*)?\).*/\1/' <<<"$entry")
signoff=$(grep -m1 '^ -- ' packaging/changelog)
log_date=$(date -u -d "${signoff##*>  }" +%Y-%m-%d)
project_version=$(sed -nE 's/^project\(tradewyn VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)

bad=0
if [ -z "$news" ]; then
  echo "NEWS: no release line such as \"1.14 (2026-12-23)\""
  exit 1
fi
if [ "$news_version" != "$log_version" ]; then
  echo "NEWS names $news_version first, packaging/changelog $log_version"
  bad=1
fi
if [ "$news_date" != "$log_date" ]; then
  echo "NEWS dates $news_version $news_date, packaging/changelog $log_date"
  bad=1
fi
if [ "$news_version" != "$project_version" ]; then
  echo "NEWS names $news_version first, CMakeLists.txt builds $project_version"
  bad=1
fi
exit $bad
