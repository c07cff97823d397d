#!/usr/bin/env bash
# desktop_entry_test.sh BUILD: installs BUILD into a prefix whose path holds a space and the
# other characters the Exec key must escape (" ` $ %) and checks that the desktop entry's Exec
# names the installed program, read as a desktop reads it, and that desktop-file-validate
# (desktop-file-utils) finds nothing to say of the entry, not even a hint.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/my \"QIRO\" programs \`1\` \$2 100%"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; exit 1; }
entry="$prefix/share/applications/qiro-synchronizer.desktop"
exec_value=$(sed -n 's/^Exec=//p' "$entry")

# The value's string escapes first (\s \n \t \r \\), then its first argument: quoted, with
# \" \` \$ \\ inside the quotes, or up to the first space.
unescaped="" i=0
while [ $i -lt ${#exec_value} ]; do
  c=${exec_value:$i:1}
  if [ "$c" = '\' ]; then
    i=$((i + 1))
    case ${exec_value:$i:1} in s) c=' ' ;; n) c=$'\n' ;; t) c=$'\t' ;; r) c=$'\r' ;; *) c=${exec_value:$i:1} ;; esac
  fi
  unescaped+=$c
  i=$((i + 1))
done
program=""
if [ "${unescaped:0:1}" = '"' ]; then
  i=1 closed=0
  while [ $i -lt ${#unescaped} ]; do
    c=${unescaped:$i:1}
    if [ "$c" = '\' ]; then i=$((i + 1)); c=${unescaped:$i:1}
    elif [ "$c" = '"' ]; then closed=1; break
    fi
    program+=$c
    i=$((i + 1))
  done
  [ $closed = 1 ] || { echo "FAIL: unclosed quote in Exec=$exec_value"; exit 1; }
else
  program=${unescaped%% *}
fi
program=${program//%%/%}

status=0
if [ "$program" != "$prefix/bin/QIROSync" ] || [ ! -x "$program" ]; then
  echo "FAIL: Exec=$exec_value starts the program '$program', not '$prefix/bin/QIROSync'"
  status=1
fi
if command -v desktop-file-validate >/dev/null; then
  # Hints (more than one main category, say) leave its status at 0: any line it prints fails.
  valid=0
  findings=$(desktop-file-validate "$entry" 2>&1) || valid=1
  if [ -n "$findings" ] || [ $valid != 0 ]; then
    echo "FAIL: desktop-file-validate: $findings"
    status=1
  fi
else
  echo "desktop-file-validate (desktop-file-utils) is not installed: the entry's form is not checked"
fi
[ $status = 0 ] && echo "desktop entry: Exec=$exec_value"
exit $status
