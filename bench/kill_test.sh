#!/bin/bash
# Kills karven-cli (kill -9) at random moments of `update` and of `conindex-update`
# and checks after every kill that index.dat and cindex.dat read back whole, holding
# either the records of before the run or those of after it. Then runs two updates
# at once on one home, each adding files of its own, and checks that none is lost,
# then the window's update beside one of karven-cli; and interrupts updates with Ctrl-C (SIGINT) at random moments, checking that each
# ends by itself and saves what it did.
#
#   bash bench/kill_test.sh [BUILD_FOLDER] [KILLS] [COPIES]
#
# BUILD_FOLDER defaults to build, KILLS to 200 (of each command), COPIES to 1000: the
# tree holds that many hard-linked copies of tests/data/structures/cif and shelx, so
# that each save writes an index of some 31,000 records. Prints one figure a line.
set -u

build=${1:-build}
kills=${2:-200}
copies=${3:-1000}
cli=$build/bin/karven-cli
check=$build/bin/karven_index_check
repo=$(cd "$(dirname "$0")/.." && pwd)
for program in "$cli" "$check"; do
  [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KARVEN_HOME=$work/home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
tree=$work/tree
mkdir -p "$tree" "$work/spare"
for ((i = 1; i <= copies; i++)); do
  mkdir -p "$tree/c$i"
  cp -al "$repo/tests/data/structures/cif" "$repo/tests/data/structures/shelx" "$tree/c$i/"
done
structure=$repo/tests/data/structures/shelx/shelx.ins

# The records of index.dat and of cindex.dat as "CELLS NETS", or "damaged" when
# either did not read back whole.
counts() {
  local report
  if ! report=$("$check" "$KARVEN_HOME" 2>/dev/null); then
    echo damaged
    return
  fi
  local cells nets
  cells=$(sed -n 's/^index\.dat whole //p' <<<"$report")
  nets=$(sed -n 's/^cindex\.dat whole //p' <<<"$report")
  echo "${cells:-0} ${nets:-0}"
}

# Milliseconds that one run of "$@" takes.
duration_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# Sleeps a random number of milliseconds below $1.
sleep_random_ms() {
  local ms=$(((RANDOM * 32768 + RANDOM) % ($1 > 0 ? $1 : 1)))
  sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
}

"$cli" update "$tree" >/dev/null 2>&1
"$cli" conindex-update >/dev/null 2>&1
echo "records: $(counts)"

# Kills one command at a random moment, after one new structure file was added (and,
# for conindex-update, taken into index.dat first). Sets result to old (the records
# of before), new (those a whole run gives: every file added so far), damaged or
# other. pending counts the files added since the last run that saved.
pending=0
kill_run() {
  local command=$1 span=$2 added=$3 before after
  cp "$structure" "$tree/new-$added.ins"
  pending=$((pending + 1))
  [ "$command" = conindex-update ] && "$cli" update "$tree" >/dev/null 2>&1
  before=$(counts)
  "$cli" $command $([ "$command" = update ] && echo "$tree") >/dev/null 2>&1 &
  local pid=$!
  sleep_random_ms "$span"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  after=$(counts)
  local cells=${before% *} nets=${before#* }
  if [ "$after" = damaged ]; then
    result=damaged
  elif [ "$after" = "$before" ]; then
    result=old
  elif [ "$command" = update ] && [ "$after" = "$((cells + pending)) $nets" ]; then
    result=new
    pending=0
  elif [ "$command" = conindex-update ] && [ "$after" = "$cells $((nets + pending))" ]; then
    result=new
    pending=0
  else
    result="other: $before -> $after"
  fi
}

added=0
for command in update conindex-update; do
  # The span of the kills: one whole run that adds a file, with a fifth more, so that
  # some kills come after the save.
  cp "$structure" "$tree/probe-$command.ins"
  "$cli" update "$tree" >/dev/null 2>&1
  "$cli" conindex-update >/dev/null 2>&1
  cp "$structure" "$tree/probe2-$command.ins"
  [ "$command" = conindex-update ] && "$cli" update "$tree" >/dev/null 2>&1
  span=$(duration_ms "$cli" $command $([ "$command" = update ] && echo "$tree"))
  span=$((span * 6 / 5))
  pending=0
  declare -A outcome=([old]=0 [new]=0 [damaged]=0 [other]=0)
  for ((k = 0; k < kills; k++)); do
    added=$((added + 1))
    kill_run "$command" "$span" "$added"
    case $result in
      old | new | damaged) outcome[$result]=$((outcome[$result] + 1)) ;;
      *) outcome[other]=$((outcome[other] + 1)); echo "$command: $result" >&2 ;;
    esac
  done
  complete=$((outcome[old] + outcome[new]))
  echo "$command kill -9 within ${span} ms: $complete of $kills complete" \
    "(old ${outcome[old]}, new ${outcome[new]}, damaged ${outcome[damaged]}," \
    "other ${outcome[other]})"
  leftovers=$(find "$KARVEN_HOME" -name '.*.dat.*' | wc -l)
  echo "$command save siblings left by the kills: $leftovers"
  unset outcome
done

# Two updates at once, each adding ten files of a folder of its own.
rounds=10 lost=0 waited=0
for ((r = 0; r < rounds; r++)); do
  before=$(counts)
  for side in a b; do
    mkdir -p "$tree/both-$r-$side"
    for ((f = 0; f < 10; f++)); do cp "$structure" "$tree/both-$r-$side/$f.ins"; done
  done
  "$cli" update "$tree/both-$r-a" >/dev/null 2>"$work/a.err" &
  first=$!
  "$cli" update "$tree/both-$r-b" >/dev/null 2>"$work/b.err" &
  second=$!
  wait "$first" "$second"
  after=$(counts)
  expected=$((${before% *} + 20))
  [ "${after% *}" = "$expected" ] || lost=$((lost + 1))
  grep -q "waiting for another KARVEN process" "$work/a.err" "$work/b.err" && waited=$((waited + 1))
done
echo "two updates at once: $((rounds - lost)) of $rounds rounds kept every record," \
  "$waited of $rounds with one waiting for the other"

# The window's update ("karven /update", offscreen) of the search folder beside a
# karven-cli update of another folder, each adding ten files: one waits for the other
# and neither's records are lost. The window stays open after its update, so it is
# ended (as a session ends it) once both records are in or a minute has passed.
gui=$build/bin/karven
if [ -x "$gui" ]; then
  mkdir -p "$tree/window"
  "$cli" config add-folder "$tree/window" >/dev/null
  rounds=10 lost=0
  for ((r = 0; r < rounds; r++)); do
    before=$(counts)
    mkdir -p "$tree/window/$r" "$tree/beside-$r"
    for ((f = 0; f < 10; f++)); do
      cp "$structure" "$tree/window/$r/$f.ins"
      cp "$structure" "$tree/beside-$r/$f.ins"
    done
    QT_QPA_PLATFORM=offscreen "$gui" /update >/dev/null 2>&1 &
    window=$!
    "$cli" update "$tree/beside-$r" >/dev/null 2>&1
    expected=$((${before% *} + 20))
    for ((t = 0; t < 600; t++)); do
      after=$(counts)
      [ "${after% *}" = "$expected" ] && break
      sleep 0.1
    done
    kill -TERM "$window" 2>/dev/null
    wait "$window" 2>/dev/null
    after=$(counts)
    [ "${after% *}" = "$expected" ] || lost=$((lost + 1))
  done
  echo "the window's update beside karven-cli's: $((rounds - lost)) of $rounds rounds kept every record"
fi

# Ctrl-C at random moments of an update that re-reads every file (its records' dates
# moved): each run must end by itself (exit 0 or 1, not the signal) with the index whole.
interrupts=${INTERRUPTS:-50}
span=$(duration_ms "$cli" update "$tree")
ended=0 whole=0
for ((k = 0; k < interrupts; k++)); do
  find "$tree/c1" -type f -exec touch {} +
  "$cli" update "$tree" >/dev/null 2>&1 &
  pid=$!
  sleep_random_ms "$((span > 50 ? span : 50))"
  kill -INT "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  [ "$status" -le 1 ] && ended=$((ended + 1))
  [ "$(counts)" != damaged ] && whole=$((whole + 1))
done
echo "Ctrl-C within ${span} ms: $ended of $interrupts ended by themselves," \
  "$whole of $interrupts left the index whole"
