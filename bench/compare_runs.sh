#!/usr/bin/env bash
# Shows that two builds behave the same: runs one broad headless script (every menu, every
# document type, cursor steps, the keys F6, F7 and F9 on and off) with each build against its
# simulated instrument, in the same directory and at the same frozen wall-clock time, and
# compares every document, every screenshot, ORVANTE.CFG and the console output byte for byte.
# Usage: bench/compare_runs.sh OLD_BUILD NEW_BUILD [KEEP_DIR]
#   OLD_BUILD, NEW_BUILD: build directories (their run/ holds the sealed orvante)
#   KEEP_DIR: where both runs' files stay for a look (a temporary directory otherwise)
# Exit code 0 when everything is the same, 1 when anything differs (listed), 2 on a failed run.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
command -v faketime >/dev/null || { echo "faketime is needed (apt-get install faketime)"; exit 2; }
if [ $# -ge 3 ]; then
  work=$3
  rm -rf "$work"
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# The noise is off, so every record of a span is the same one and the number of records a step
# takes cannot change a picture or a document. CLOSE closes what is open, up to three boxes deep
# (Esc, then N for the end's question when Esc reached the main screen), and lets a record be
# drawn; SAVE N saves a document of the Nth type.
cat >"$work/script.txt" <<'END'
records 3
screenshot 00_start.png
# cursors: steps both ways, the other cursor, and back
key Right
key Right
key Right
records 1
screenshot 01_cursor_right.png
key Left
key Up
key Right
key Right
records 1
screenshot 02_other_cursor.png
key Up
key Left
# X axis: the span list, another span, back to the first
key F3
screenshot 03_span_list.png
key 3
CLOSE
screenshot 04_span_3.png
key F3
key Down
key Down
key Down
key Down
key Down
key Enter
CLOSE
# Y axis: each item and its list or entry
key F4
screenshot 05_y_menu.png
key 1
screenshot 06_ref_levels.png
key 4
CLOSE
screenshot 07_ref_level_4.png
key F4
key 2
screenshot 08_db_entry.png
key 1
key 0
key Enter
CLOSE
key F4
key 3
key 8
key 0
key Enter
CLOSE
key F4
key 4
screenshot 09_units.png
key 2
CLOSE
screenshot 10_unit_2.png
# setup: each item
key F5
screenshot 11_setup.png
key 1
screenshot 12_windows.png
key 3
CLOSE
screenshot 13_window_3.png
key F5
key 2
screenshot 14_average_menu.png
key 1
screenshot 15_average_types.png
CLOSE
key F5
key 3
CLOSE
screenshot 16_thd.png
key F5
key 4
CLOSE
screenshot 17_cursors_on_peaks.png
# the trigger menu's lists, with the values it has (a trigger the tone does not reach would
# free-run the records, and no two runs would see the same)
key F5
key 5
screenshot 18_trigger_menu.png
key 2
screenshot 19_couplings.png
key 1
CLOSE
key F5
key 5
key 1
screenshot 20_trigger_entry.png
key 0
key Enter
CLOSE
key F5
key 6
screenshot 21_peaks_menu.png
key 1
CLOSE
key F5
key 6
key 2
CLOSE
screenshot 22_peaks_on.png
# F6 traces on, F7 peak search, F9 read-out on
key F6
screenshot 23_trace_menu.png
key 1
CLOSE
key F6
key 2
CLOSE
key F6
key 3
CLOSE
screenshot 24_traces_on.png
key F7
records 1
key F7
records 1
screenshot 25_peak_search.png
key F9
records 2
screenshot 26_readout_on.png
# every document type, with the traces and the read-out on
key F8
screenshot 27_doc_menu.png
key Down
key Enter
screenshot 28_doc_types.png
key 1
screenshot 29_type_chosen.png
key Enter
CLOSE
SAVE 2
SAVE 3
SAVE 4
SAVE 5
SAVE 6
SAVE 7
screenshot 30_after_saves.png
# the reference loaded back from the CSV
key F6
key 5
screenshot 31_reference_list.png
key 1
CLOSE
screenshot 32_reference_loaded.png
# F9, F6 and F7 off again, then the documents once more
key F9
key F6
key 1
CLOSE
key F6
key 2
CLOSE
key F6
key 4
CLOSE
key F6
key 6
CLOSE
key Left
records 2
screenshot 33_extras_off.png
SAVE 1
SAVE 6
SAVE 5
# stop, average reset, start, help
key F1
screenshot 34_stopped.png
key F2
key F1
records 2
key F10
screenshot 35_help.png
key Esc
records 1
screenshot 36_end.png
quit
END

sed -i -e 's/^CLOSE$/key Esc\nkey n\nkey Esc\nkey n\nkey Esc\nkey n\nrecords 1/' \
  -e 's/^SAVE \([1-7]\)$/key F8\nkey Down\nkey Enter\nkey \1\nkey Enter\nkey Esc\nkey n\nkey Esc\nkey n\nrecords 1/' \
  "$work/script.txt"

# run BUILD NAME: the script with the build's program in $work/run, its files moved to NAME.
run() {
  local build=$1 name=$2 rc=0
  rm -rf "$work/run"
  mkdir -p "$work/run"
  cp -r "$build/run/." "$work/run/"
  rm -rf "$work/run/DOC" "$work/run/ORVANTE.CFG"
  mkdir "$work/run/DOC"
  cp "$work/script.txt" "$work/run/script.txt"
  (cd "$work/run" && FAKETIME_DONT_FAKE_MONOTONIC=1 timeout 300 \
     faketime -f '2027-01-05 12:00:00' ./orvante --headless --sim --sim-unpaced --sim-noise 0 \
     --sim-log sim.log --script script.txt >console.txt 2>&1 </dev/null) || rc=$?
  # Two things differ from run to run by nature: the pseudo-terminal the simulator got, and how
  # many data requests came between two commands (records go on while keys are taken).
  sed -i 's#Simulated instrument on /dev/pts/[0-9]*#Simulated instrument on /dev/pts/N#' \
    "$work/run/console.txt"
  [ -f "$work/run/sim.log" ] && uniq "$work/run/sim.log" >"$work/run/commands.txt"
  rm -rf "$work/$name"
  mv "$work/run" "$work/$name"
  if [ $rc -ne 0 ]; then
    echo "the $name run ended with exit code $rc:"
    tail -n 20 "$work/$name/console.txt"
    exit 2
  fi
}
run "$old" old
run "$new" new

# What a run leaves: the documents, the screenshots, the settings, the console and the commands
# the instrument received (a run of data requests counted as one).
kept() { (cd "$1" && find DOC -type f; ls ./*.png | sed 's#^\./##'; echo ORVANTE.CFG; echo console.txt; echo commands.txt) | sort; }
differ=0
if [ "$(kept "$work/old")" != "$(kept "$work/new")" ]; then
  echo "the runs left different files:"
  diff <(kept "$work/old") <(kept "$work/new") || true
  differ=1
fi
files=0
for f in $(kept "$work/old"); do
  [ -f "$work/new/$f" ] || continue
  files=$((files + 1))
  cmp -s "$work/old/$f" "$work/new/$f" || { echo "differs: $f"; differ=1; }
done
echo "$files files compared ($(cd "$work/old" && find DOC -type f | wc -l) documents," \
  "$(cd "$work/old" && ls ./*.png | wc -l) screenshots, ORVANTE.CFG, console, command log):" \
  "$([ $differ = 0 ] && echo "all byte for byte the same" || echo "DIFFERENCES above")"
exit $differ
