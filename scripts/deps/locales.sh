#!/usr/bin/env bash
# Generates the locales the tests run under: the end-to-end test starts the app
# on a Korean desktop (ko_KR.UTF-8), where GTK's input method choice differs.
# Does nothing for a locale that is already there.
set -euo pipefail
wanted=(ko_KR.UTF-8)

# locale -a writes ko_KR.UTF-8 as ko_KR.utf8.
norm() { tr 'A-Z' 'a-z' | sed 's/-//g'; }
have() { locale -a 2>/dev/null | norm | grep -qxF "$(norm <<<"$1")"; }

missing=()
for l in "${wanted[@]}"; do have "$l" || missing+=("$l"); done
((${#missing[@]})) || exit 0

echo "install-deps: generating the locales ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
for l in "${missing[@]}"; do
  # Listed in /etc/locale.gen too, so that a later locale-gen keeps it.
  line="$l ${l#*.}"
  if grep -qE "^#? *$line\$" /etc/locale.gen; then
    "${sudo[@]}" sed -i -E "s/^# *($line)\$/\\1/" /etc/locale.gen
  else
    echo "$line" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  fi
done
"${sudo[@]}" locale-gen --keep-existing >/dev/null
for l in "${missing[@]}"; do
  have "$l" || { echo "install-deps: the locale $l could not be generated" >&2; exit 1; }
done
