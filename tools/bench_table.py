#!/usr/bin/env python3
"""Prints one table of ratios from Google Benchmark JSON files.

A benchmark is paired with its peer by name: "BM_Thing/args" is compared
with "BM_Thing_Peer/args" when both ran. Ratios are measured / peer of the
real time; each row also gives both times. Further peers "BM_Thing_Limit/args"
and "BM_Thing_Feh/args" are shown in the row's extra column, as are peak
memory counters.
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
        if head.endswith("_Peer") or head.endswith("_Feh") or head.endswith("_Limit"):
            continue
        peer_name = head + "_Peer" + ("/" + args if args else "")
        peer = runs.get(peer_name)
        feh = runs.get(head + "_Feh" + ("/" + args if args else ""))
        limit = runs.get(head + "_Limit" + ("/" + args if args else ""))
        rows.append((name, b, peer, feh, limit))
    if context:
        print(f"machine: {context.get('host_name', '?')}, {context.get('num_cpus', '?')} CPUs "
              f"at {context.get('mhz_per_cpu', '?')} MHz, {context.get('date', '')}")
    width = max((len(r[0]) for r in rows), default=10)
    print(f"{'benchmark':<{width}}  {'time':>12}  {'peer time':>12}  {'ratio':>7}  extra")
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}

    def ns(run):
        return run["real_time"] * scale[run.get("time_unit", "ns")]

    def failed(run):
        return run is not None and run.get("error_occurred")

    for name, b, peer, feh, limit in sorted(rows, key=lambda r: r[0]):
        if failed(b):
            print(f"{name:<{width}}  {'-':>12}  {'-':>12}  {'-':>7}  {b.get('error_message', 'failed')}")
            continue
        unit = b.get("time_unit", "ns")
        t = f"{b['real_time']:.3g} {unit}"
        extra = []
        if "items_per_second" in b:
            extra.append(f"{b['items_per_second'] / 1e6:.1f} M items/s")
        if "bytes_per_second" in b:
            extra.append(f"{b['bytes_per_second'] / 2**30:.2f} GiB/s")
        if limit is not None:
            if failed(limit):
                extra.append(limit.get("error_message", "limit failed"))
            else:
                extra.append(f"limit {limit['real_time']:.3g} {limit.get('time_unit', 'ns')} ({ns(b) / ns(limit):.2f} x)")
        if feh is not None:
            if failed(feh):
                extra.append(feh.get("error_message", "feh failed"))
            else:
                extra.append(f"feh {feh['real_time']:.3g} {feh.get('time_unit', 'ns')} ({ns(b) / ns(feh):.2f} x)")
        if "peak_rss_MiB" in b:
            mem = f"peak {b['peak_rss_MiB']:.1f} MiB"
            if "floor_MiB" in b:
                mem += f" (2 screens + file: {b['floor_MiB']:.1f} MiB)"
            extra.append(mem)
        if peer and not failed(peer):
            pt = f"{peer['real_time']:.3g} {peer.get('time_unit', 'ns')}"
            ratio = f"{ns(b) / ns(peer):.2f}"
        else:
            pt, ratio = "-", "-"
        print(f"{name:<{width}}  {t:>12}  {pt:>12}  {ratio:>7}  {', '.join(extra)}")


if __name__ == "__main__":
    main(sys.argv[1:])
