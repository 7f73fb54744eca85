#!/usr/bin/env bash
# Regenerates the end-to-end input scripts in tests/e2e/data from one recorded autoplay match.
#
# Usage: tools/make_e2e_script.sh [path/to/mouldrush]      (default: build/default/app/mouldrush)
#
# The autoplay finger plays a seeded match at a short level; its recording is cut into
#   guide_drag.json  the drags that fill the guide mould (everything up to "guide: done"),
#   next_tap.json    the tap on the results screen's next button (between "ranking:" and "next:").
#   settings_run.json  taps that open the settings panel, mute the sound effects, restart and open it again.
# The moves of the timed match itself are left out: the replay fills the guide, lets the opponents race an
# idle player through the countdown, and presses next on the results screen, whose time is fixed by the level.
# Rerun it when the match scene, its camera, the guide kit or the results layout changes, and commit both.
set -euo pipefail
cd "$(dirname "$0")/.."
exe="${1:-build/default/app/mouldrush}"
seed=7
level=12   # the shortest countdown of the level table (55 s), so a windowed replay stays quick
seconds=70
outdir=tests/e2e/data
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/data" "$outdir"
printf '{"CurLevel":{"i":%d}}\n' "$level" >"$work/data/settings.json"
env -u MOULDRUSH_DATA_DIR "$exe" --headless --autoplay --seed "$seed" --seconds "$seconds" \
  --data-dir "$work/data" --record "$work/rec.json" >"$work/transcript.txt" 2>"$work/log.txt"

python3 - "$work/transcript.txt" "$work/rec.json" "$outdir" "$seed" "$level" <<'PY'
import json, math, re, sys

transcript, recording, outdir, seed, level = sys.argv[1:]
seed, level = int(seed), int(level)

def when(marker):
    for line in open(transcript, encoding="utf-8"):
        m = re.match(r"\s*([0-9.]+) " + re.escape(marker), line)
        if m:
            return float(m.group(1))
    sys.exit(f"make_e2e_script: the autoplay run has no '{marker}' line; see its transcript")

def frame(seconds):
    return math.ceil(seconds * 60)

def whole_presses(events):
    # Drop a press still held at the cut, so a replay never leaves the pointer down.
    ups = [i for i, e in enumerate(events) if e["type"] == "up"]
    if not ups:
        sys.exit("make_e2e_script: no finished press in the cut")
    return events[: ups[-1] + 1]

rec = json.load(open(recording, encoding="utf-8"))
guide_done, ranking, next_level = when("guide: done"), when("ranking:"), when("next:")
cuts = {
    "guide_drag.json": whole_presses([e for e in rec["events"] if e["frame"] <= frame(guide_done)]),
    "next_tap.json": whole_presses([e for e in rec["events"]
                                    if frame(ranking) < e["frame"] <= frame(next_level)]),
}
for name, events in cuts.items():
    header = {"version": 1, "screen": rec["screen"], "seed": seed, "level": level,
              "made_by": "tools/make_e2e_script.sh"}
    text = json.dumps(header, separators=(",", ":"))[:-1] + ',"events":[\n'
    text += ",\n".join("  " + json.dumps(e, separators=(",", ":")) for e in events) + "]}\n"
    with open(f"{outdir}/{name}", "w", encoding="utf-8") as f:
        f.write(text)
    presses = sum(1 for e in events if e["type"] == "down")
    print(f"make_e2e_script: {outdir}/{name}: {presses} presses, frames {events[0]['frame']}-{events[-1]['frame']}")
print(f"make_e2e_script: seed {seed}, level {level}: guide done {guide_done:.2f} s, "
      f"ranking {ranking:.2f} s, next {next_level:.2f} s")
PY

# The settings run: taps on the HUD's gear, the sound-effects switch and restart, then the gear again on the
# reloaded match. Positions are the panel's layout at 540 x 960 (tools/gen_scene.py, settings panel section:
# the canvas scales its 1080 x 1920 reference by 0.5): gear (492, 908), sound switch (390, 577), restart
# (270, 317), close (270, 237); origin bottom-left.
python3 - "$outdir" "$seed" "$level" <<'PY'
import json, sys
outdir, seed, level = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
taps = [(60, 492, 908), (100, 390, 577), (140, 270, 317), (420, 492, 908), (470, 270, 237)]
events = []
for frame, x, y in taps:
    events += [{"frame": frame, "type": "move", "x": x, "y": y},
               {"frame": frame, "type": "down", "button": 0, "x": x, "y": y},
               {"frame": frame + 2, "type": "up", "button": 0, "x": x, "y": y}]
header = {"version": 1, "screen": [540, 960], "seed": seed, "level": level, "made_by": "tools/make_e2e_script.sh"}
text = json.dumps(header, separators=(",", ":"))[:-1] + ',"events":[\n'
text += ",\n".join("  " + json.dumps(e, separators=(",", ":")) for e in events) + "]}\n"
with open(f"{outdir}/settings_run.json", "w", encoding="utf-8") as f:
    f.write(text)
print(f"make_e2e_script: {outdir}/settings_run.json: {len(taps)} taps")
PY
