#!/usr/bin/env python3
"""Writes the game's sound effects and music loop as small WAV files (22050 Hz, mono, 16-bit).

Everything is synthesised from sines, a seeded noise generator and envelopes, so the output is the same
byte for byte on every run. Usage: gen_sounds.py [--out DIR] (default: assets/Resources/Sounds).
"""

import argparse
import math
import os
import struct
import wave

RATE = 22050
TWO_PI = 2.0 * math.pi


class Noise:
    """White noise in [-1, 1) from a 32-bit xorshift generator (deterministic, unlike the OS)."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 2147483648.0 - 1.0


def frames(seconds):
    return int(round(seconds * RATE))


def attack(t, seconds):
    """A short linear fade-in, so no clip starts with a pop."""
    return min(1.0, t / seconds) if seconds > 0 else 1.0


def normalise(samples, peak):
    top = max(abs(s) for s in samples) or 1.0
    return [s * peak / top for s in samples]


def fade_tail(samples, seconds):
    """Fades the last `seconds` to zero, so a decaying sound ends exactly at silence."""
    n = min(len(samples), frames(seconds))
    for i in range(n):
        samples[len(samples) - n + i] *= 1.0 - (i + 1) / n
    return samples


def add_blip(out, start, seconds, partials, decay, noise=None, noise_amp=0.0, noise_decay=0.003):
    """Adds a struck tone at `start` seconds: partials are (frequency, amplitude) pairs."""
    s0 = frames(start)
    for i in range(frames(seconds)):
        if s0 + i >= len(out):
            break
        t = i / RATE
        v = sum(a * math.sin(TWO_PI * f * t) for f, a in partials) * math.exp(-t / decay)
        if noise is not None:
            v += noise_amp * noise.next() * math.exp(-t / noise_decay)
        out[s0 + i] += v * attack(t, 0.0008)


def button_click():
    out = [0.0] * frames(0.06)
    add_blip(out, 0.0, 0.06, [(2400.0, 0.6), (4100.0, 0.2)], 0.010, Noise(11), 0.5, 0.003)
    return fade_tail(normalise(out, 0.7), 0.01)


def part_set():
    """Click-clack: a bright click, then a lower wooden clack as the part seats."""
    out = [0.0] * frames(0.22)
    n = Noise(23)
    add_blip(out, 0.0, 0.08, [(1900.0, 0.6), (2750.0, 0.3)], 0.010, n, 0.45, 0.003)
    add_blip(out, 0.075, 0.145, [(950.0, 0.7), (1630.0, 0.3), (2400.0, 0.1)], 0.024, n, 0.35, 0.005)
    return fade_tail(normalise(out, 0.75), 0.02)


def part_wrong():
    """A dull wooden bonk: a tone falling from 330 to 170 Hz (low, yet in the range a phone speaker plays),
    a knock of band-limited noise at the start and a little sub-bass weight under it."""
    out = [0.0] * frames(0.35)
    n = Noise(37)
    phase = 0.0
    low = band = 0.0
    for i in range(len(out)):
        t = i / RATE
        freq = 170.0 + 160.0 * math.exp(-t / 0.05)
        phase += TWO_PI * freq / RATE
        body = (math.sin(phase) + 0.25 * math.sin(2 * phase)) * math.exp(-t / 0.08)
        sub = 0.5 * math.sin(TWO_PI * 85.0 * t) * math.exp(-t / 0.06)
        low += 0.25 * (n.next() - low)  # one-pole low-pass, then minus a slower one: a band of noise
        band += 0.04 * (low - band)
        knock = (low - band) * 3.0 * math.exp(-t / 0.015)
        out[i] = math.tanh(1.4 * (body + sub + knock)) * attack(t, 0.002)
    return fade_tail(normalise(out, 0.85), 0.05)


def part_miss():
    """A soft drop on the table: a muffled low bump with a brush of filtered noise, quieter than the thud."""
    out = [0.0] * frames(0.25)
    n = Noise(43)
    low = 0.0
    phase = 0.0
    for i in range(len(out)):
        t = i / RATE
        freq = 220.0 + 120.0 * math.exp(-t / 0.03)
        phase += TWO_PI * freq / RATE
        body = math.sin(phase) * math.exp(-t / 0.05)
        low += 0.15 * (n.next() - low)
        brush = low * 1.5 * math.exp(-t / 0.02)
        out[i] = (body + brush) * attack(t, 0.003)
    return fade_tail(normalise(out, 0.5), 0.05)


def sweep(out, start, length, f0, f1, amp, harmonics=((1, 1.0),), decay=None):
    """A tone gliding from f0 to f1 (exponentially) with a soft attack and release."""
    s0 = frames(start)
    n = frames(length)
    phase = 0.0
    for i in range(n):
        if s0 + i >= len(out):
            break
        t = i / RATE
        f = f0 * (f1 / f0) ** (t / length)
        phase += TWO_PI * f / RATE
        v = sum(a * math.sin(h * phase) for h, a in harmonics)
        env = attack(t, 0.006) * min(1.0, (length - t) / 0.03)
        if decay:
            env *= math.exp(-t / decay)
        out[s0 + i] += amp * v * env


def countdown_start():
    """The start signal: two quick rising notes, the second held a little (G5 then C6)."""
    out = [0.0] * frames(0.5)
    bright = ((1, 1.0), (2, 0.3), (3, 0.12))
    sweep(out, 0.0, 0.12, 760.0, 800.0, 0.8, bright)
    sweep(out, 0.13, 0.36, 1020.0, 1060.0, 0.9, bright, decay=0.3)
    return fade_tail(normalise(out, 0.7), 0.03)


def time_up():
    """Time's up: a two-note falling horn (E5 to C5) with a little buzz."""
    out = [0.0] * frames(0.75)
    horn = ((1, 1.0), (2, 0.45), (3, 0.25), (4, 0.12), (5, 0.06))
    sweep(out, 0.0, 0.28, 659.26, 650.0, 0.8, horn)
    sweep(out, 0.3, 0.45, 523.25, 500.0, 0.8, horn, decay=0.5)
    return fade_tail(normalise(out, 0.7), 0.04)


def panel_open():
    """A short soft rising whoosh-blip for a panel sliding in."""
    out = [0.0] * frames(0.16)
    sweep(out, 0.0, 0.16, 600.0, 1400.0, 0.8, ((1, 1.0), (2, 0.2)), decay=0.08)
    return fade_tail(normalise(out, 0.5), 0.02)


def panel_close():
    """The same blip falling, for the panel going away."""
    out = [0.0] * frames(0.16)
    sweep(out, 0.0, 0.16, 1400.0, 600.0, 0.8, ((1, 1.0), (2, 0.2)), decay=0.08)
    return fade_tail(normalise(out, 0.5), 0.02)


def bell(out, start, freq, amp, length):
    # Inharmonic partials of a small bell, each with its own decay.
    partials = [(1.0, 1.0, 0.55), (2.0, 0.35, 0.30), (2.76, 0.25, 0.22), (5.40, 0.10, 0.10)]
    s0 = frames(start)
    for i in range(frames(length)):
        if s0 + i >= len(out):
            break
        t = i / RATE
        v = sum(a * math.sin(TWO_PI * freq * r * t) * math.exp(-t / d) for r, a, d in partials)
        out[s0 + i] += amp * v * attack(t, 0.002)


def mould_complete():
    """A chime: a quick rising C major arpeggio of bells."""
    out = [0.0] * frames(1.4)
    for k, f in enumerate([1046.50, 1318.51, 1567.98, 2093.00]):
        bell(out, 0.09 * k, f, 1.0 - 0.12 * k, 1.4)
    return fade_tail(normalise(out, 0.7), 0.15)


def countdown_tick():
    out = [0.0] * frames(0.08)
    add_blip(out, 0.0, 0.08, [(1800.0, 0.6), (3600.0, 0.25)], 0.012, Noise(41), 0.3, 0.002)
    return fade_tail(normalise(out, 0.6), 0.015)


def brass(out, start, freq, length, amp, vibrato=0.0):
    """A bright brass-like note: harmonics 1..8 at 1/n with an attack-decay-sustain-release envelope."""
    s0 = frames(start)
    n = frames(length)
    phase = 0.0
    for i in range(n):
        if s0 + i >= len(out):
            break
        t = i / RATE
        f = freq * (1.0 + vibrato * math.sin(TWO_PI * 5.5 * t) * min(1.0, t / 0.3))
        phase += TWO_PI * f / RATE
        v = sum(math.sin(h * phase) / h for h in range(1, 9))
        env = attack(t, 0.02) * (0.7 + 0.3 * math.exp(-t / 0.08))
        rest = length - t
        if rest < 0.15:
            env *= rest / 0.15
        out[s0 + i] += amp * v * env


def result_fanfare():
    """Three quick pick-up notes and a held top note over a C major chord."""
    out = [0.0] * frames(2.0)
    for k, f in enumerate([392.00, 523.25, 659.26]):
        brass(out, 0.16 * k, f, 0.15, 0.8)
    brass(out, 0.48, 783.99, 1.5, 0.9, vibrato=0.004)
    for f in [261.63, 329.63, 392.00]:
        brass(out, 0.48, f, 1.5, 0.35)
    return fade_tail(normalise(out, 0.75), 0.05)


def background_music():
    """Four seconds at 120 beats a minute (C, Am, F, G), rendered on a ring so it loops without a seam:
    whatever rings past the end is mixed into the beginning."""
    n = frames(4.0)
    out = [0.0] * n
    noise = Noise(53)

    def ring_note(start, length, fn):
        s0 = frames(start)
        for i in range(frames(length)):
            out[(s0 + i) % n] += fn(i / RATE)

    chords = [(130.81, [261.63, 329.63, 392.00]),  # C
              (110.00, [220.00, 261.63, 329.63]),  # Am
              (87.31, [174.61, 220.00, 261.63]),   # F
              (98.00, [196.00, 246.94, 293.66])]   # G
    for bar, (root, triad) in enumerate(chords):
        t0 = bar * 1.0
        for beat in range(2):  # bass on the half bar
            ring_note(t0 + 0.5 * beat, 0.5, lambda t, f=root: 0.5 * (math.sin(TWO_PI * f * t) + 0.3 * math.sin(
                TWO_PI * 2 * f * t)) * math.exp(-t / 0.22) * attack(t, 0.004))
        for f in triad:  # soft pad, swelling and ringing over into the next chord
            ring_note(t0, 1.3, lambda t, f=f: 0.12 * math.sin(TWO_PI * f * t) * min(1.0, t / 0.25) * math.exp(
                -t / 0.7))
        arpeggio = [triad[0] * 2, triad[1] * 2, triad[2] * 2, triad[1] * 2]
        for k, f in enumerate(arpeggio):  # plucked eighth notes
            ring_note(t0 + 0.25 * k, 0.4, lambda t, f=f: 0.18 * (
                math.sin(TWO_PI * f * t) + 0.2 * math.sin(TWO_PI * 3 * f * t)) * math.exp(-t / 0.12) * attack(t, 0.003))
    for k in range(8):  # a quiet hat on every off-beat
        prev = [0.0]

        def hat(t):
            x = noise.next()
            v, prev[0] = x - prev[0], x  # first difference: keeps the hiss, drops the rumble
            return 0.05 * v * math.exp(-t / 0.02)
        ring_note(0.25 + 0.5 * k, 0.08, hat)
    return normalise(out, 0.6)


CLIPS = {
    "Button1": button_click,
    "PartSet": part_set,
    "PartWrong": part_wrong,
    "PartMiss": part_miss,
    "MouldComplete": mould_complete,
    "CountdownStart": countdown_start,
    "CountdownTick": countdown_tick,
    "TimeUp": time_up,
    "ResultFanfare": result_fanfare,
    "PanelOpen": panel_open,
    "PanelClose": panel_close,
    "BackgroundMusic": background_music,
}


def write_wav(path, samples):
    ints = [max(-32767, min(32767, int(round(s * 32767.0)))) for s in samples]
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(ints), *ints))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.join(here, "..", "assets", "Resources", "Sounds")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=default_out, help="folder to write the .wav files into")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, make in CLIPS.items():
        write_wav(os.path.join(args.out, name + ".wav"), make())
    print("gen_sounds: wrote %d clips to %s" % (len(CLIPS), os.path.normpath(args.out)))


if __name__ == "__main__":
    main()
