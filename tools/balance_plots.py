#!/usr/bin/env python3
"""Draws the balance report's plots from balance.csv (written by skyblast-balance).

    balance_plots.py BALANCE_CSV OUT_DIR

Writes balance_survival.png, balance_hp_dps.png and balance_gold.png into OUT_DIR and
prints each file's path. Exits with status 3 when matplotlib is not installed.
"""

import csv
import os
import sys


def read_rows(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    if not rows:
        raise SystemExit(f"balance_plots: {path} has no levels")
    return rows


def column(rows, name, kind=float):
    return [kind(r[name]) for r in rows]


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("balance_plots: matplotlib is not installed (Debian: python3-matplotlib)", file=sys.stderr)
        return 3

    rows = read_rows(argv[1])
    out = argv[2]
    os.makedirs(out, exist_ok=True)
    levels = column(rows, "level", int)
    seeds = int(rows[0]["seeds"])
    written = []

    # Survival: the share of seeds that cleared each level, with and without a revive.
    fig, ax = plt.subplots(figsize=(8, 4.5), dpi=100)
    survival = column(rows, "survival")
    ax.plot(levels, survival, marker="o", label="cleared")
    ax.plot(levels, column(rows, "survival_no_revive"), marker="s", linestyle="--", label="cleared without a revive")
    for i in range(1, len(levels)):
        if survival[i - 1] - survival[i] > 25:
            ax.annotate("wall", (levels[i], survival[i]), textcoords="offset points", xytext=(4, -14), color="red")
    ax.axhline(50, color="grey", linewidth=0.8, linestyle=":")
    ax.set_ylim(-2, 102)
    ax.set_xlabel("level")
    ax.set_ylabel(f"seeds that cleared it (% of {seeds})")
    ax.set_title("Autopilot survival per level")
    ax.set_xticks(levels)
    ax.grid(alpha=0.3)
    ax.legend()
    fig.tight_layout()
    written.append(os.path.join(out, "balance_survival.png"))
    fig.savefig(written[-1])
    plt.close(fig)

    # The blocks' hit points against what the plane deals along the level sequence.
    fig, ax = plt.subplots(figsize=(8, 4.5), dpi=100)
    hp = column(rows, "hp")
    dps = column(rows, "dps")
    ax.plot(levels, hp, marker="o", color="tab:red", label="blocks' total hit points")
    ax.set_yscale("log")
    ax.set_xlabel("level")
    ax.set_ylabel("total hit points of the level's blocks", color="tab:red")
    ax.set_xticks(levels)
    ax.grid(alpha=0.3)
    ax2 = ax.twinx()
    ax2.plot(levels, dps, marker="s", color="tab:blue", label="plane's damage per second")
    ax2.set_ylabel("plane's damage per second (with power-ups)", color="tab:blue")
    ax2.set_yscale("log")
    ax.set_title("Hit points against damage per second")
    lines = ax.get_legend_handles_labels()
    lines2 = ax2.get_legend_handles_labels()
    ax.legend(lines[0] + lines2[0], lines[1] + lines2[1], loc="upper left")
    fig.tight_layout()
    written.append(os.path.join(out, "balance_hp_dps.png"))
    fig.savefig(written[-1])
    plt.close(fig)

    # Gold: earned per try of each level, and held over a run that clears every level in a row.
    fig, ax = plt.subplots(figsize=(8, 4.5), dpi=100)
    gold = column(rows, "gold")
    held = []
    total = 0.0
    for g in gold:
        total += g
        held.append(total)
    ax.bar(levels, gold, color="goldenrod", label="gold earned in a try (mean)")
    ax.plot(levels, held, marker="o", color="darkgoldenrod", label="gold held after clearing levels 1..n")
    ax.axhline(float(rows[0]["lottery_price"]), color="tab:purple", linestyle="-", linewidth=4, alpha=0.5,
               label=f"lottery draw ({rows[0]['lottery_price']})")
    ax.axhline(float(rows[0]["revive_price"]), color="tab:green", linestyle=":",
               label=f"first gold revive ({rows[0]['revive_price']})")
    ax.set_xlabel("level")
    ax.set_ylabel("gold")
    ax.set_xticks(levels)
    ax.set_title("Gold earned against the lottery and revive prices")
    ax.grid(alpha=0.3)
    ax.legend(loc="upper left")
    fig.tight_layout()
    written.append(os.path.join(out, "balance_gold.png"))
    fig.savefig(written[-1])
    plt.close(fig)

    for path in written:
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
