#!/usr/bin/env python3
"""Prints one table of ratios from Google Benchmark JSON files.

A benchmark is paired with its peer by name: "BM_Thing/args" is compared
with "BM_Thing_Peer/args" when both ran. Ratios are measured / peer of the
real time; each row also gives both times.
"""
import json
import sys


def load(paths):
    runs = {}
    context = None
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        context = context or data.get("context", {})
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = b["name"].removesuffix("_median")
            runs[name] = b
    return runs, context


def split(name):
    head, _, args = name.partition("/")
    return head, args


def main(paths):
    runs, context = load(paths)
    rows = []
    for name, b in runs.items():
        head, args = split(name)
        if head.endswith("_Peer"):
            continue
        peer_name = head + "_Peer" + ("/" + args if args else "")
        peer = runs.get(peer_name)
        rows.append((name, b, peer))
    if context:
        print(f"machine: {context.get('host_name', '?')}, {context.get('num_cpus', '?')} CPUs "
              f"at {context.get('mhz_per_cpu', '?')} MHz, {context.get('date', '')}")
    width = max((len(r[0]) for r in rows), default=10)
    print(f"{'benchmark':<{width}}  {'time':>12}  {'peer time':>12}  {'ratio':>7}  extra")
    for name, b, peer in sorted(rows):
        unit = b.get("time_unit", "ns")
        t = f"{b['real_time']:.3g} {unit}"
        extra = []
        if "items_per_second" in b:
            extra.append(f"{b['items_per_second'] / 1e6:.1f} M items/s")
        if "bytes_per_second" in b:
            extra.append(f"{b['bytes_per_second'] / 2**30:.2f} GiB/s")
        if peer:
            scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
            mine = b["real_time"] * scale[unit]
            theirs = peer["real_time"] * scale[peer.get("time_unit", "ns")]
            pt = f"{peer['real_time']:.3g} {peer.get('time_unit', 'ns')}"
            ratio = f"{mine / theirs:.2f}"
        else:
            pt, ratio = "-", "-"
        print(f"{name:<{width}}  {t:>12}  {pt:>12}  {ratio:>7}  {', '.join(extra)}")


if __name__ == "__main__":
    main(sys.argv[1:])
