#!/usr/bin/env python3
"""Synthesises the game's sound clips as 16-bit mono WAV files.

    synth.py OUT_DIR

Every clip is made from a few oscillators and envelopes, with a fixed noise seed, so
the same script always writes the same bytes. No sample comes from elsewhere. The music
voice plays music_home under the menus and music_level in a level, both loops whose ends
fade into each other; jingle (a lottery draw), fanfare (a cleared level) and sting (shot
down) are the flow's cues, click the buttons'. Music and cues are scaled to a peak of 0.7
to 0.8 of full scale (about -3 to -2 dBFS), so the mix stays below -1 dBFS.
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 22050


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        frames = bytearray()
        for s in samples:
            v = max(-1.0, min(1.0, s))
            frames += struct.pack("<h", int(v * 32000))
        w.writeframes(bytes(frames))


def env(t, length, attack=0.005, curve=3.0):
    if t < attack:
        return t / attack
    return max(0.0, 1.0 - (t - attack) / max(1e-6, length - attack)) ** curve


def square(phase):
    return 1.0 if (phase % 1.0) < 0.5 else -1.0


def tri(phase):
    p = phase % 1.0
    return 4.0 * p - 1.0 if p < 0.5 else 3.0 - 4.0 * p


def sweep(length, f0, f1, wave_fn, volume, curve=2.0):
    n = int(length * RATE)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        f = f0 + (f1 - f0) * (t / length)
        phase += f / RATE
        out.append(wave_fn(phase) * env(t, length, curve=curve) * volume)
    return out


def noise(length, volume, smooth, seed, curve=2.0):
    rng = random.Random(seed)
    n = int(length * RATE)
    out, last = [], 0.0
    for i in range(n):
        t = i / RATE
        last += (rng.uniform(-1, 1) - last) * smooth
        out.append(last * env(t, length, 0.002, curve) * volume)
    return out


def mix(*tracks):
    n = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(n)]


def tones(notes, note_length, wave_fn, volume):
    out = []
    for f in notes:
        out += sweep(note_length, f, f, wave_fn, volume, curve=1.5)
    return out


def midi(n):
    return 440.0 * 2 ** ((n - 69) / 12)


def normalise(samples, peak):
    """Scales a track so that its loudest sample is `peak` (0.8 is about -1.9 dBFS)."""
    top = max(abs(v) for v in samples) or 1.0
    return [v * peak / top for v in samples]


def loop_seam(samples, fade=0.01):
    """Fades the first and last moments in and out, so a loop joins without a click."""
    n = int(fade * RATE)
    out = list(samples)
    for i in range(n):
        out[i] *= i / n
        out[-1 - i] *= i / n
    return out


def music(length_beats=32, bpm=120, chords=None, arp_volume=0.07, bass_volume=0.22, hats=True):
    beat = 60.0 / bpm
    n = int(length_beats * beat * RATE)
    out = [0.0] * n
    chords = chords or [(57, 60, 64), (53, 57, 60), (48, 52, 55), (55, 59, 62)]  # Am F C G
    for bar in range(length_beats // 4):
        root, third, fifth = chords[bar % 4]
        for b in range(8):  # eighth-note arpeggio
            start = int((bar * 4 + b * 0.5) * beat * RATE)
            f = midi([root, third, fifth, third + 12][b % 4] + 12)
            length = int(0.45 * beat * RATE)
            phase = 0.0
            for i in range(length):
                if start + i >= n:
                    break
                t = i / RATE
                phase += f / RATE
                out[start + i] += square(phase) * arp_volume * env(t, 0.45 * beat, 0.003, 2.0)
        for b in range(4):  # bass on every beat
            start = int((bar * 4 + b) * beat * RATE)
            f = midi(root - 12)
            length = int(0.9 * beat * RATE)
            phase = 0.0
            for i in range(length):
                if start + i >= n:
                    break
                t = i / RATE
                phase += f / RATE
                out[start + i] += tri(phase) * bass_volume * env(t, 0.9 * beat, 0.01, 1.2)
        if not hats:
            continue
        rng = random.Random(bar)
        for b in range(8):  # hats
            start = int((bar * 4 + b * 0.5 + 0.25) * beat * RATE)
            length = int(0.04 * RATE)
            for i in range(length):
                if start + i < n:
                    out[start + i] += rng.uniform(-1, 1) * 0.05 * env(i / RATE, 0.04, 0.001, 2.0)
    return out


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    clips = {
        "shot": sweep(0.07, 1400, 500, square, 0.18),
        "hit": mix(noise(0.06, 0.35, 0.5, 1), sweep(0.05, 300, 120, tri, 0.3)),
        "explosion": mix(noise(0.55, 0.6, 0.12, 2, 1.6), sweep(0.4, 120, 40, tri, 0.45, 1.5)),
        "coin": tones([988, 1319], 0.08, square, 0.15),
        "pickup": tones([523, 659, 784, 1047], 0.05, tri, 0.4),
        "powerup": sweep(0.4, 300, 1200, square, 0.14, 1.0),
        "click": sweep(0.03, 900, 700, tri, 0.35),
        "hurt": sweep(0.3, 500, 90, square, 0.2, 1.5),
        "music": music(),
        # Loops for the music voice: a calm one under the menus, a driving one in a level.
        "music_home": loop_seam(normalise(music(32, 88, [(48, 52, 55), (55, 59, 62), (57, 60, 64), (53, 57, 60)],
                                                0.05, 0.2, False), 0.7)),
        "music_level": loop_seam(normalise(music(64, 128), 0.8)),
        # Short cues: the lottery's reveal, a cleared level, being shot down.
        "jingle": normalise(mix(tones([784, 988, 1175, 1568], 0.09, tri, 0.5),
                                tones([1568, 1976, 2349, 3136], 0.09, square, 0.08)), 0.8),
        "fanfare": normalise(tones([523, 659, 784], 0.12, square, 0.3) + sweep(0.5, 1047, 1047, square, 0.3, 1.2), 0.8),
        "sting": normalise(mix(sweep(0.6, 620, 140, square, 0.3, 1.3), noise(0.5, 0.4, 0.15, 3, 1.8)), 0.8),
    }
    for name, samples in clips.items():
        write(os.path.join(out_dir, name + ".wav"), samples)


if __name__ == "__main__":
    main()
