#!/usr/bin/env bash
# Lists every #include that crosses a layer line: a file that includes a
# file of a layer or room it may not use. The rules are the table below
# (the README's table of the layout says the same in words); the build
# holds the layers apart too, through include roots of their own, and this
# check also covers what one include root cannot tell apart (the rooms of
# host/, the folders of the component). Prints each crossing as
# "FILE:LINE: includes PATH (FOLDER may include: ...)" and their number;
# exits 1 when there is any.
#
#   scripts/check-layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# folder (longest match wins)  what its files may include, besides the
# standard library and the libraries of the system. A folder ending in /
# covers all below it; a file name covers that file alone; ddhost/web
# covers the browser view's files (ddhost/web*), which reach the device
# through host/ and share nothing of the command line's commands.
rules='
component/model/          component/model/
component/common/         component/model/ component/common/
component/resources/      component/model/ component/resources/
component/variables/      component/model/ component/common/ component/variables/
component/commands/       component/model/ component/common/ component/commands/
component/menus/          component/model/ component/common/ component/menus/ component/variables/ component/commands/resolve.h
component/methods/        component/model/ component/common/ component/methods/ component/commands/arrays.h component/variables/index.h component/variables/shared_rules.h
component/frame/          component/
hart/                     hart/
host/core/                component/model/ hart/ host/core/
host/presentation/        component/model/ hart/ host/core/ host/presentation/
host/link/                component/model/ hart/ host/core/ host/presentation/ host/link/
host/methods/             component/model/ hart/ host/core/ host/presentation/ host/link/ host/methods/
host/configuration/       component/model/ hart/ host/core/ host/presentation/ host/link/ host/methods/ host/configuration/
host/operation/           component/model/ hart/ host/
device/                   component/model/ hart/ host/ device/
ddhost/                   component/model/ hart/ host/ device/ ddhost/
ddhost/web                component/model/ hart/ host/ ddhost/cli_fwd.h ddhost/connection.h ddhost/output_file.h ddhost/stop_signals.h ddhost/web.h ddhost/web_device.h ddhost/web_error.h ddhost/web_files.h ddhost/web_task.h ddhost/web_times.h ddhost/web_trend.h ddhost/web_views.h
tools/                    component/model/ tools/
'

# The rule of a file: the line of the longest folder that holds it.
rule_of() {
  local file=$1 best='' allowed=''
  while read -r folder rest; do
    [[ -z $folder ]] && continue
    if [[ $file == "$folder"* && ${#folder} -gt ${#best} ]]; then
      best=$folder
      allowed=$rest
    fi
  done <<<"$rules"
  printf '%s\t%s\n' "$best" "$allowed"
}

crossings=0
while IFS= read -r file; do
  IFS=$'\t' read -r folder allowed < <(rule_of "$file")
  [[ -z $folder ]] && continue
  while IFS=: read -r line text; do
    name=${text#*\"}
    name=${name%%\"*}
    # What the include names, as a path from the top of the tree: the
    # component's files and the contract are reached from component/.
    if [[ -e $name ]]; then
      path=$name
    elif [[ -e component/$name ]]; then
      path=component/$name
    else
      continue # made at build time (generated/...) or a system header
    fi
    ok=0
    for a in $allowed; do
      if [[ $path == "$a" || ($a == */ && $path == "$a"*) ]]; then
        ok=1
        break
      fi
    done
    if ((!ok)); then
      echo "$file:$line: includes $path ($folder may include: $allowed)"
      crossings=$((crossings + 1))
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(git ls-files '*.h' '*.cpp' | grep -v '^tests/\|^bench/\|^fuzz/')

echo "layers: $crossings includes cross a layer line"
((crossings == 0))
