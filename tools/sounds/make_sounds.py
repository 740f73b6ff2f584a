#!/usr/bin/env python3
"""Synthesises every sound of the game and encodes it as OGG Vorbis under assets/sounds/.

Everything is made here from oscillators, noise and envelopes (Python's standard library only),
then encoded with oggenc (Debian's vorbis-tools) as mono 22050 Hz at a low quality, which is plenty
for these soft sounds and keeps the files small. Noise comes from a seeded generator and oggenc is
given a fixed stream serial, so running the script twice gives the same files.

Children play with the sound up: every sound starts softly (no attack shorter than a few ms),
peaks well below full scale (effects at most about -6 dBFS, the music lower still) and has no sudden
loud part. Loops (the crayon rubbing, the music) are made to join their end to their start.

    python3 tools/sounds/make_sounds.py            # all sounds into assets/sounds/
    python3 tools/sounds/make_sounds.py --out DIR  # elsewhere
    python3 tools/sounds/make_sounds.py --wav DIR  # also keep the WAV files (to look at or listen to)
"""
import argparse
import array
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import wave

RATE = 22050
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TAU = 2 * math.pi


def buf(seconds):
    return array.array("d", bytes(8 * int(seconds * RATE)))


def note(name):
    """The frequency of a note name such as "C5" or "F#4" (A4 = 440 Hz)."""
    steps = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        steps, rest = steps + 1, rest[1:]
    elif rest.startswith("b"):
        steps, rest = steps - 1, rest[1:]
    return 440.0 * 2 ** ((steps + 12 * (int(rest) - 4)) / 12)


def envelope(i, n, attack, release):
    """A soft attack and release (raised-cosine ramps), `attack` and `release` in samples."""
    g = 1.0
    if i < attack:
        g *= 0.5 - 0.5 * math.cos(math.pi * i / attack)
    if i > n - release:
        g *= 0.5 - 0.5 * math.cos(math.pi * max(0, n - i) / release)
    return g


def add_tone(out, start, freq, seconds, amp, partials=((1, 1.0),), decay=3.0, attack=0.01, release=0.05,
             glide=0.0, wrap=False):
    """Adds a note: sine partials (multiple, weight) with an exponential decay (per second)."""
    n = int(seconds * RATE)
    s0 = int(start * RATE)
    a, r = max(1, int(attack * RATE)), max(1, int(release * RATE))
    phase = [0.0] * len(partials)
    for i in range(n):
        k = s0 + i
        if k >= len(out):
            if not wrap:
                break
            k %= len(out)
        t = i / RATE
        f = freq * (1 + glide * t)
        v = 0.0
        for j, (m, w) in enumerate(partials):
            phase[j] += TAU * f * m / RATE
            v += w * math.sin(phase[j])
        out[k] += amp * v * math.exp(-decay * t) * envelope(i, n, a, r)


class Noise:
    """Seeded noise, white, or filtered by a state-variable filter."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.low = self.band = 0.0

    def white(self):
        return self.rng.uniform(-1, 1)

    def bandpass(self, cutoff, q=0.7):
        f = 2 * math.sin(math.pi * min(cutoff, RATE / 6) / RATE)
        x = self.white()
        high = x - self.low - q * self.band
        self.band += f * high
        self.low += f * self.band
        return self.band


def normalise(out, peak):
    top = max(abs(v) for v in out) or 1.0
    for i in range(len(out)):
        out[i] *= peak / top
    return out


def fade(out, attack, release):
    n = len(out)
    a, r = max(1, int(attack * RATE)), max(1, int(release * RATE))
    for i in range(n):
        out[i] *= envelope(i, n, a, r)
    return out


def loop_join(out, seconds):
    """Makes the end run into the start: the last `seconds` are cross-faded over the first ones
    and cut off, so the loop has no seam."""
    x = int(seconds * RATE)
    n = len(out) - x
    for i in range(x):
        w = i / x
        out[i] = out[i] * w + out[n + i] * (1 - w)
    del out[n:]
    return out


# ------------------------------------------------------------------------------------ the sounds

def rub():
    """Soft crayon rubbing (a loop): grainy, band-limited noise with a gentle back-and-forth."""
    out = buf(1.6)
    noise, grain = Noise(1), Noise(2)
    for i in range(len(out)):
        t = i / RATE
        stroke = 0.75 + 0.25 * math.sin(TAU * 2.5 * t)       # the hand going to and fro
        tooth = 0.6 + 0.4 * abs(grain.bandpass(40, 1.2)) * 4  # the paper's tooth
        out[i] = noise.bandpass(2200 + 500 * math.sin(TAU * 2.5 * t), 1.1) * stroke * min(tooth, 1.4)
    loop_join(out, 0.35)
    return normalise(out, 0.32)


def whoosh():
    """The air of a step's layers flying in: noise through a band that sweeps up and back."""
    out = buf(0.7)
    noise = Noise(3)
    n = len(out)
    for i in range(n):
        p = i / n
        cutoff = 300 + 2200 * math.sin(math.pi * p) ** 2
        out[i] = noise.bandpass(cutoff, 0.9) * math.sin(math.pi * p) ** 1.5
    return normalise(out, 0.3)


BELL = ((1, 1.0), (2.0, 0.35), (3.01, 0.18), (4.2, 0.08))


def chime():
    """A bright chime: two bell notes a fifth apart, the second a moment after the first."""
    out = buf(1.6)
    add_tone(out, 0.0, note("E6"), 1.5, 0.5, BELL, decay=3.2, attack=0.012, release=0.3)
    add_tone(out, 0.09, note("B6"), 1.5, 0.45, BELL, decay=3.0, attack=0.012, release=0.3)
    add_tone(out, 0.18, note("E7"), 1.3, 0.25, BELL, decay=3.5, attack=0.012, release=0.3)
    return normalise(out, 0.45)


def fanfare():
    """The finish panel: a happy brass-like fanfare, then children cheering and clapping."""
    out = buf(3.6)
    brass = ((1, 1.0), (2, 0.5), (3, 0.3), (4, 0.15), (5, 0.08))
    for start, name, length in [(0.0, "C5", 0.16), (0.18, "E5", 0.16), (0.36, "G5", 0.16), (0.54, "C6", 0.7),
                                (0.54, "E5", 0.7), (0.54, "G5", 0.7)]:
        add_tone(out, start, note(name), length + 0.2, 0.3, brass, decay=1.2, attack=0.02, release=0.15)
    # The cheer: a few voices gliding up on an "aah" (bright harmonics with a vowel-like wobble) ...
    rng = random.Random(4)
    for v in range(7):
        start = 0.75 + rng.uniform(0, 0.25)
        base = rng.uniform(260, 420)
        n = int(rng.uniform(1.6, 2.3) * RATE)
        phase, s0 = 0.0, int(start * RATE)
        vib = rng.uniform(5, 7)
        for i in range(n):
            t = i / RATE
            f = base * (1 + 0.25 * min(t / 0.25, 1)) * (1 + 0.01 * math.sin(TAU * vib * t))
            phase += TAU * f / RATE
            saw = sum(math.sin(phase * h) / h for h in range(1, 9))
            vowel = saw * (0.6 + 0.4 * math.sin(phase * 3))
            out[s0 + i] += 0.035 * vowel * envelope(i, n, int(0.12 * RATE), int(0.6 * RATE))
    # ... and soft claps.
    clap = Noise(5)
    for k in range(16):
        s0 = int((0.8 + k * 0.16 + rng.uniform(-0.03, 0.03)) * RATE)
        n = int(0.05 * RATE)
        for i in range(n):
            if s0 + i < len(out):
                out[s0 + i] += 0.18 * clap.bandpass(1600, 0.8) * math.exp(-i / (0.012 * RATE)) * envelope(i, n, 40, 200)
    fade(out, 0.005, 0.8)
    return normalise(out, 0.45)


def tap():
    """A button tap: a short, soft wooden knock."""
    out = buf(0.12)
    add_tone(out, 0.0, 660, 0.12, 0.6, ((1, 1.0), (2.7, 0.25)), decay=40, attack=0.006, release=0.04, glide=-1.5)
    return normalise(out, 0.35)


def no():
    """A gentle "no" for a locked level: two soft falling notes, like "uh-uh"."""
    out = buf(0.6)
    soft = ((1, 1.0), (2, 0.25), (3, 0.08))
    add_tone(out, 0.0, note("A4"), 0.22, 0.5, soft, decay=4, attack=0.015, release=0.06)
    add_tone(out, 0.2, note("F4"), 0.38, 0.5, soft, decay=4, attack=0.015, release=0.15)
    return normalise(out, 0.32)


def page_turn():
    """A book page turning: a papery swish with a little crackle, rising then settling."""
    out = buf(0.75)
    swish, crackle = Noise(6), Noise(7)
    n = len(out)
    rng = random.Random(8)
    for i in range(n):
        p = i / n
        body = math.sin(math.pi * p) ** 2
        out[i] = swish.bandpass(900 + 2600 * p, 0.8) * body
        if rng.random() < 0.004 * body:
            out[i] += 0.4 * crackle.white()
    lows = Noise(9)
    for i in range(n):  # a soft thump of the page landing
        p = i / n
        if p > 0.7:
            out[i] += 0.6 * lows.bandpass(180, 0.6) * math.exp(-(p - 0.7) * 25)
    fade(out, 0.01, 0.1)
    return normalise(out, 0.3)


def win():
    """The shadow mode's win jingle: a rising major arpeggio on bells, ending on a sparkle."""
    out = buf(1.8)
    for k, name in enumerate(["C5", "E5", "G5", "C6"]):
        add_tone(out, 0.12 * k, note(name), 1.2, 0.35, BELL, decay=2.5, attack=0.012, release=0.3)
    add_tone(out, 0.5, note("E6"), 1.2, 0.2, BELL, decay=3, attack=0.006, release=0.3)
    add_tone(out, 0.5, note("G6"), 1.2, 0.15, BELL, decay=3, attack=0.006, release=0.3)
    return normalise(out, 0.42)


def fail():
    """The shadow mode's fail jingle: soft, slowly falling notes, kind rather than sad."""
    out = buf(1.4)
    soft = ((1, 1.0), (2, 0.3), (3, 0.1))
    for k, name in enumerate(["G4", "F#4", "F4"]):
        add_tone(out, 0.22 * k, note(name), 0.3, 0.4, soft, decay=3, attack=0.02, release=0.1)
    add_tone(out, 0.66, note("E4"), 0.7, 0.45, soft, decay=2, attack=0.02, release=0.35, glide=-0.03)
    return normalise(out, 0.32)


def music():
    """The background tune (a loop): a calm lullaby over soft pads, C - Am - F - G, twice."""
    bpm = 84
    beat = 60 / bpm
    bars = 8
    out = buf(bars * 4 * beat)
    chords = [["C3", "G3", "C4", "E4"], ["A2", "E3", "A3", "C4"], ["F2", "C3", "F3", "A3"], ["G2", "D3", "G3", "B3"]]
    pad = ((1, 1.0), (2, 0.2), (3, 0.05))
    for bar in range(bars):
        for name in chords[bar % 4]:
            add_tone(out, bar * 4 * beat, note(name), 4 * beat + 0.6, 0.08, pad, decay=0.25, attack=0.5, release=0.8,
                     wrap=True)
    # The melody: a plucked, marimba-like tone, notes in beats (start, length) per bar.
    melody = [
        [("E5", 0, 1), ("G5", 1, 1), ("E5", 2, 1), ("D5", 3, 1)],
        [("C5", 0, 1.5), ("E5", 1.5, 0.5), ("A4", 2, 2)],
        [("A4", 0, 1), ("C5", 1, 1), ("F5", 2, 1), ("E5", 3, 1)],
        [("D5", 0, 2), ("B4", 2, 1), ("G4", 3, 1)],
        [("E5", 0, 1), ("G5", 1, 1), ("C6", 2, 1), ("B5", 3, 1)],
        [("A5", 0, 1.5), ("G5", 1.5, 0.5), ("E5", 2, 2)],
        [("F5", 0, 1), ("E5", 1, 1), ("D5", 2, 1), ("C5", 3, 1)],
        [("D5", 0, 1), ("E5", 1, 1), ("D5", 2, 2)],
    ]
    mallet = ((1, 1.0), (4.0, 0.12), (10.0, 0.02))
    for bar, notes in enumerate(melody):
        for name, at, length in notes:
            add_tone(out, (bar * 4 + at) * beat, note(name), length * beat + 0.8, 0.16, mallet, decay=2.2,
                     attack=0.006, release=0.4, wrap=True)
    # A soft bass on each bar's first and third beat.
    for bar in range(bars):
        root = chords[bar % 4][0]
        for at in (0, 2):
            add_tone(out, (bar * 4 + at) * beat, note(root), 1.6 * beat, 0.12, ((1, 1.0), (2, 0.15)), decay=1.5,
                     attack=0.02, release=0.2, wrap=True)
    return normalise(out, 0.24)


SOUNDS = {
    "rub": rub, "whoosh": whoosh, "chime": chime, "fanfare": fanfare, "tap": tap, "no": no,
    "page_turn": page_turn, "win": win, "fail": fail, "music": music,
}


def write_wav(samples, path):
    pcm = array.array("h", (max(-32767, min(32767, int(round(v * 32767)))) for v in samples))
    if sys.byteorder != "little":
        pcm.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(ROOT, "assets", "sounds"))
    ap.add_argument("--wav", help="also keep the WAV files in this folder")
    ap.add_argument("names", nargs="*", help="only these sounds (default: all)")
    args = ap.parse_args()
    if not shutil.which("oggenc"):
        print("make_sounds: oggenc is missing (apt-get install vorbis-tools)", file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name in args.names or sorted(SOUNDS):
            samples = SOUNDS[name]()
            wav = os.path.join(args.wav or tmp, name + ".wav")
            if args.wav:
                os.makedirs(args.wav, exist_ok=True)
            write_wav(samples, wav)
            ogg = os.path.join(args.out, name + ".ogg")
            subprocess.run(["oggenc", "-Q", "-q", "0", "-s", "1", "--discard-comments", "-o", ogg, wav], check=True)
            print("%-10s %5.2f s  %6d bytes  %s" % (name, len(samples) / RATE, os.path.getsize(ogg),
                                                    os.path.relpath(ogg, ROOT)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
