#!/usr/bin/env bash
# Kills profile commands at random moments (SIGKILL) while other keylumectl processes set
# bindings, then checks what a user would: no binding that a command confirmed is lost, no profile
# is left with files missing, and the next command leaves nothing behind in profiles/.
#   tests/cli/profile-kill-harness.sh [program folder, default build/dev/bin] [kills, default 200]
# Profiles are only used, renamed, saved under new names and deleted (those new names): a save
# over an existing profile replaces its bindings on purpose, which no check could tell from a loss.
set -u
bin=$(cd "${1:-build/dev/bin}" && pwd)
kills=${2:-200}
ctl="$bin/keylumectl"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
folder="$work/settings"
mkdir -m 700 "$folder" "$work/run"
cp "$bin/config.xml" "$folder/"
export XDG_RUNTIME_DIR="$work/run"
k() { "$ctl" --simulate --folder "$folder" "$@" >/dev/null 2>&1; }

for p in alpha beta gamma delta epsilon; do
  k bindings set "$((70004 + ${#p}))" --key Tab
  k profile save "$p"
done

# Writers: each sets bindings of keys of its own and notes those confirmed (exit 0).
writer() {
  local id=$1 n=0
  while [ ! -e "$work/stop" ]; do
    local code=$((0x70004 + (id * 7 + n) % 40))
    if k bindings set "$(printf '%x' "$code")" --key Escape; then
      printf '%x\n' "$code" >> "$work/confirmed.$id"
    fi
    n=$((n + 1))
  done
}
for id in 1 2 3; do writer "$id" & done

names=(alpha beta gamma delta epsilon)
killed=0 finished=0 scratch=0
declare -A tally
for ((i = 0; i < kills * 3 && killed < kills; i++)); do
  case $((RANDOM % 4)) in
    0) op=(profile use "${names[RANDOM % 5]}") ;;
    1) scratch=$((scratch + 1)); op=(profile save "scratch$scratch") ;;
    2) j=$((RANDOM % 5)); new="${names[j]%%-*}-$i"; op=(profile rename "${names[j]}" "$new") ;;
    3) op=(profile delete "scratch$((RANDOM % (scratch + 1)))") ;;
  esac
  "$ctl" --simulate --folder "$folder" "${op[@]}" >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf "0.%03d" $((RANDOM % 40)))"
  if kill -KILL "$pid" 2>/dev/null; then
    killed=$((killed + 1))
    tally[${op[1]}]=$((${tally[${op[1]}]:-0} + 1))
    wait "$pid" 2>/dev/null
  elif wait "$pid"; then
    finished=$((finished + 1))
  fi
  # A rename that went through (or was killed just after it) names the profile anew.
  if [ "${op[1]}" = rename ] && "$ctl" --simulate --folder "$folder" profile list 2>/dev/null |
      grep -q "^$new	"; then
    names[j]=$new
  fi
done
touch "$work/stop"
wait

# The next command finishes or clears whatever the last kill left.
k profile list
leftovers=$(cd "$folder/profiles" && find . -name '*.tmp' -o -name '.*.saving' -o -name '.*.saved' -o -name '.*.deleted' -o -name '.switching' | wc -l)
mixed=0
for d in "$folder"/profiles/*/; do
  for f in record.xml macro.xml ledeffect.xml sidemodel.xml; do
    [ -f "$d$f" ] || { mixed=$((mixed + 1)); echo "missing: $d$f"; }
  done
done
lost=0
all=$(cat "$folder/record.xml" "$folder"/profiles/*/record.xml 2>/dev/null)
for code in $(sort -u "$work"/confirmed.* 2>/dev/null); do
  grep -qi "<record code=\"$code\"" <<<"$all" || { lost=$((lost + 1)); echo "lost: $code"; }
done
confirmed=$(cat "$work"/confirmed.* 2>/dev/null | wc -l)
echo "kills: $killed (use ${tally[use]:-0}, save ${tally[save]:-0}, rename ${tally[rename]:-0}, delete ${tally[delete]:-0}); commands finished: $finished; bindings confirmed: $confirmed"
echo "lost: $lost, profiles with files missing: $mixed, leftovers after the next command: $leftovers"
[ "$lost" -eq 0 ] && [ "$mixed" -eq 0 ] && [ "$leftovers" -eq 0 ]
