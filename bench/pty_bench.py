#!/usr/bin/env python3
"""Terminal benchmark: languide beside the programs a user would pick instead.

Each program runs in a pseudo-terminal of 80 x 25 (TERM=xterm-256color,
C.UTF-8) and gets a fixed script of keys. For the start-up and for every key
the benchmark records the bytes written to the terminal until it has been
quiet for --quiet ms, the times from the key to the first and to the last
byte, and the processor time the child used; after its script each program
is left idle for --idle seconds and its processor time meanwhile recorded,
then its peak memory (VmHWM) is read. All programs run in the same run, one
after the other, --runs times; the tables quote medians.

    bench/pty_bench.py [--languide build/release/src/languide] [--runs 5]

runs bench/setup first (installs less, dialog, whiptail) when a peer is
missing. --breakdown shows where the bytes of some keys go.

Python 3 standard library only.
"""

import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, "pty"))
sys.path.insert(0, os.path.join(HERE, "fixtures"))

import escapes  # noqa: E402
import make_help  # noqa: E402
from session import Session, cpu_seconds, peak_memory_kib  # noqa: E402

STARTUP = "start-up (first full frame)"
IDLE = "idle (CPU over --idle s; bytes)"


def repeat(key, count, action):
    return [(key, action)] * count


def languide_script():
    return ([("Space", "start-up box Space (to menu)"),
             ("Enter", "open help file, 2,000 lines")]
            + repeat("Down", 10, "viewer line scroll")
            + repeat("Up", 5, "viewer line scroll")
            + repeat("PgDn", 6, "viewer page")
            + repeat("PgUp", 3, "viewer page")
            + [("Esc", "close viewer (Esc)"),
               ("Down", "menu move"),
               ("Enter", "open help file, 100,000 lines"),
               ("Esc", "close viewer, 100,000 lines")]
            + repeat("Down", 8, "menu move")      # bar to the last row
            + repeat("Down", 6, "menu move that scrolls")
            + repeat("Up", 9, "menu move")        # bar back to the first row
            + repeat("Up", 6, "menu move that scrolls")
            + [("Esc", "exit question: open (Esc)")]
            + [("Right", "exit question Left/Right"),
               ("Left", "exit question Left/Right")] * 3
            + [("Esc", "exit question: Esc (No)")])


def less_script(large):
    if large:
        return [("End", "End, 100,000 lines")]
    return (repeat("Down", 10, "line scroll")
            + repeat("Up", 5, "line scroll")
            + repeat("PgDn", 6, "page")
            + repeat("PgUp", 3, "page")
            + [("End", "End, 2,000 lines")])


def menu_script():
    return (repeat("Down", 9, "menu move")       # bar to the last row
            + repeat("Down", 6, "menu move that scrolls")
            + repeat("Up", 9, "menu move")
            + repeat("Up", 6, "menu move that scrolls"))


def yesno_script():
    return [("Right", "buttons Left/Right"), ("Left", "buttons Left/Right")] * 3


def menu_entries(folder):
    with open(os.path.join(folder, "MAINMENU.TXT"), encoding="ascii") as f:
        return [line.rstrip("\r\n") for line in f]


def programs(args, folder):
    """(label, argv, script, keys that end it) for every program of a run."""
    entries = menu_entries(folder)
    items = []
    for number, entry in enumerate(entries, 1):
        items += [str(number), entry]
    result = []
    if args.languide:
        result.append(("languide", [args.languide], languide_script(), ["Esc", "Enter"]))
    result += [
        ("less 2k", ["less", "HELP2K.TXT"], less_script(False), ["q"]),
        ("less 100k", ["less", "HELP100K.TXT"], less_script(True), ["q"]),
        ("dialog menu", ["dialog", "--no-tags", "--menu", "Main Menu", "20", "70", "10"]
         + items, menu_script(), ["Esc", "Esc"]),
        ("whiptail menu", ["whiptail", "--notags", "--menu", "Main Menu", "20", "70", "10"]
         + items, menu_script(), ["Esc", "Esc"]),
        ("dialog yesno", ["dialog", "--yesno", "Are you sure you want to exit ?", "7", "40"],
         yesno_script(), ["Esc", "Esc"]),
        ("whiptail yesno", ["whiptail", "--yesno", "Are you sure you want to exit ?", "8", "40"],
         yesno_script(), ["Esc", "Esc"]),
    ]
    return result


# Which peer actions each languide action is compared with.
COMPARE = [
    (STARTUP, [("less 2k", STARTUP), ("dialog menu", STARTUP), ("whiptail menu", STARTUP)]),
    ("start-up box Space (to menu)", []),
    ("menu move", [("dialog menu", "menu move"), ("whiptail menu", "menu move")]),
    ("menu move that scrolls", [("dialog menu", "menu move that scrolls"),
                                ("whiptail menu", "menu move that scrolls")]),
    ("open help file, 2,000 lines", [("less 2k", STARTUP)]),
    ("open help file, 100,000 lines", [("less 100k", "End, 100,000 lines")]),
    ("viewer line scroll", [("less 2k", "line scroll")]),
    ("viewer page", [("less 2k", "page")]),
    ("close viewer (Esc)", []),
    ("close viewer, 100,000 lines", []),
    ("exit question: open (Esc)", [("dialog yesno", STARTUP), ("whiptail yesno", STARTUP)]),
    ("exit question Left/Right", [("dialog yesno", "buttons Left/Right"),
                                  ("whiptail yesno", "buttons Left/Right")]),
    ("exit question: Esc (No)", []),
    (IDLE, [("less 2k", IDLE), ("dialog menu", IDLE),
                         ("whiptail menu", IDLE)]),
]


def child_env(term="xterm-256color"):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LESS", "LC_", "DIALOG", "NEWT"))
           and k not in ("COLUMNS", "LINES", "NO_COLOR", "LANG", "LANGUAGE", "TERMINFO")}
    env.update(TERM=term, LANG="C.UTF-8", LC_ALL="C.UTF-8",
               LESSHISTFILE="-")
    return env


# The actions whose bytes are held to the bound, each with the peers' actions
# that do the same.
BYTE_ACTIONS = [
    ("menu move", [("whiptail", "whiptail menu", "menu move"),
                   ("dialog", "dialog menu", "menu move")]),
    ("menu move that scrolls", [("whiptail", "whiptail menu", "menu move that scrolls"),
                                ("dialog", "dialog menu", "menu move that scrolls")]),
    ("viewer line scroll", [("less", "less 2k", "line scroll")]),
    ("viewer page", [("less", "less 2k", "page")]),
    ("exit question Left/Right", [("whiptail", "whiptail yesno", "buttons Left/Right"),
                                  ("dialog", "dialog yesno", "buttons Left/Right")]),
]
GUARD = os.path.join(HERE, "bytes_guard.json")


def bytes_table(by_term, bounds):
    """languide, the bound and the peers, bytes per action under each terminal type."""
    rows = []
    for term, results in by_term.items():
        for action, peers in BYTE_ACTIONS:
            mine = results.median("languide", action, "nbytes")
            bound = bounds[term].get(action)
            cells = {"whiptail": "-", "dialog": "-", "less": "-"}
            for name, program, peer_action in peers:
                cells[name] = fmt_bytes(results.median(program, peer_action, "nbytes"))
            peer_values = [results.median(program, peer_action, "nbytes")
                           for _, program, peer_action in peers]
            peer_values = [v for v in peer_values if v is not None]
            best_peer = min(peer_values) if peer_values else None
            rows.append([term, action, fmt_bytes(mine), fmt_bytes(bound), fmt_ratio(mine, bound),
                         cells["whiptail"], cells["dialog"], cells["less"],
                         fmt_ratio(mine, best_peer)])
    return table(rows, ["TERM", "action", "languide", "bound", "x bound", "whiptail", "dialog",
                        "less", "x best peer"])


def check_guard(by_term):
    """The byte counts held in bytes_guard.json: every one that grew, as lines."""
    import json
    with open(GUARD, encoding="utf-8") as f:
        held = json.load(f)
    grown = []
    for term, results in by_term.items():
        for action, limit in held.get(term, {}).items():
            mine = results.median("languide", action, "nbytes")
            # Medians of an even number of keys may end in .5; counts are held
            # rounded down.
            if mine is None or int(mine) > limit:
                grown.append(f"{term}, {action}: {fmt_bytes(mine)} bytes, held at {limit:,}")
    return grown


def write_guard(by_term):
    import json
    held = {term: {action: int(results.median("languide", action, "nbytes"))
                   for action, _ in BYTE_ACTIONS
                   if results.median("languide", action, "nbytes") is not None}
            for term, results in by_term.items()}
    with open(GUARD, "w", encoding="utf-8") as f:
        json.dump(held, f, indent=2)
        f.write("\n")


class Results:
    """samples[program][action][metric] = one median per run."""

    def __init__(self):
        self.samples = {}
        self.captures = {}

    def add_run(self, program, steps):
        by_action = {}
        for step in steps:
            by_action.setdefault(step.name, []).append(step)
        for action, group in by_action.items():
            slot = self.samples.setdefault(program, {}).setdefault(action, {})
            for metric in ("nbytes", "first", "last", "cpu"):
                values = [getattr(s, metric) for s in group if getattr(s, metric) is not None]
                if values:
                    slot.setdefault(metric, []).append(statistics.median(values))
            slot.setdefault("count", []).append(len(group))
            # The key whose byte count is the median one stands for the action.
            typical = sorted(group, key=lambda s: s.nbytes)[(len(group) - 1) // 2]
            self.captures.setdefault(program, {})[action] = typical.data

    def add_value(self, program, action, metric, value):
        if value is not None:
            self.samples.setdefault(program, {}).setdefault(action, {}).setdefault(
                metric, []).append(value)

    def median(self, program, action, metric):
        values = self.samples.get(program, {}).get(action, {}).get(metric)
        return statistics.median(values) if values else None


def run_once(args, folder, results, order_shift, term="xterm-256color"):
    sessions = []
    plan = programs(args, folder)
    plan = plan[order_shift % len(plan):] + plan[:order_shift % len(plan)]
    env = child_env(term)
    for label, argv, script, quit_keys in plan:
        session = Session(argv, folder, env=env, quiet=args.quiet / 1000.0)
        session.startup.name = STARTUP
        results.add_value(label, "memory at first frame", "kib", peak_memory_kib(session.pid))
        for key, action in script:
            session.press(key, action)
            if not session.alive():
                print(f"warning: {label} ended after {key} ({action})", file=sys.stderr)
                break
        results.add_run(label, [session.startup] + session.steps)
        sessions.append((label, session, quit_keys))

    # All programs sit idle together; nothing else of the benchmark runs.
    live = [(label, s, q) for label, s, q in sessions if s.alive()]
    before = {label: cpu_seconds(s.pid) for label, s, _ in live}
    idle_bytes = {label: 0 for label, _, _ in live}
    end = time.perf_counter() + args.idle
    fds = {s.fd: label for label, s, _ in live}
    while fds:
        left = end - time.perf_counter()
        if left <= 0:
            break
        ready, _, _ = select.select(list(fds), [], [], left)
        for fd in ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                del fds[fd]
            else:
                idle_bytes[fds[fd]] += len(chunk)
    for label, session, quit_keys in live:
        after = cpu_seconds(session.pid)
        if after is not None and before[label] is not None:
            results.add_value(label, IDLE, "cpu", after - before[label])
        results.add_value(label, IDLE, "nbytes", idle_bytes[label])
        results.add_value(label, "peak memory", "kib", peak_memory_kib(session.pid))
    for label, session, quit_keys in sessions:
        session.close(quit_keys)
        results.add_value(label, "exit status", "status", session.exit_status)


# -- printing -----------------------------------------------------------------

def fmt_bytes(v):
    return "-" if v is None else f"{v:,.0f}"


def fmt_ms(v):
    return "-" if v is None else f"{v * 1000:.2f}"


def fmt_ratio(a, b):
    if a is None or b is None:
        return "-"
    if b == 0:
        return "=" if a == 0 else "inf"
    return f"{a / b:.2f}"


def table(rows, header):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    out = [line(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    out += [line(r) for r in rows]
    return "\n".join(out)


def print_programs(results):
    rows = []
    for program, actions in results.samples.items():
        for action in actions:
            if action in ("peak memory", "memory at first frame", "exit status"):
                continue
            m = lambda metric: results.median(program, action, metric)
            count = results.samples[program][action].get("count")
            rows.append([program, action, count[0] if count else "",
                         fmt_bytes(m("nbytes")), fmt_ms(m("first")), fmt_ms(m("last")),
                         fmt_ms(m("cpu"))])
        rows.append([program, "peak memory (VmHWM, KiB): at first frame / at the end", "",
                     f'{fmt_bytes(results.median(program, "memory at first frame", "kib"))} / '
                     f'{fmt_bytes(results.median(program, "peak memory", "kib"))}', "", "", ""])
    return table(rows, ["program", "action", "keys", "bytes", "first ms", "last ms", "CPU ms"])


def best(results, peers, metric):
    found = [(results.median(p, a, metric), p) for p, a in peers]
    found = [f for f in found if f[0] is not None]
    return min(found) if found else (None, None)


def print_compare(results):
    rows = []
    for action, peers in COMPARE:
        l_bytes = results.median("languide", action, "nbytes")
        l_last = results.median("languide", action, "last")
        l_cpu = results.median("languide", action, "cpu")
        p_bytes, who_b = best(results, peers, "nbytes")
        p_last, who_l = best(results, peers, "last")
        p_cpu, who_c = best(results, peers, "cpu")
        if action == IDLE:
            l_last = p_last = None
            who_l = None
        rows.append([action,
                     fmt_bytes(l_bytes), f"{fmt_bytes(p_bytes)} {who_b or ''}".strip(),
                     fmt_ratio(l_bytes, p_bytes),
                     fmt_ms(l_last), f"{fmt_ms(p_last)} {who_l or ''}".strip(),
                     fmt_ratio(l_last, p_last),
                     fmt_ms(l_cpu), f"{fmt_ms(p_cpu)} {who_c or ''}".strip(),
                     fmt_ratio(l_cpu, p_cpu)])
    for label, key in (("peak memory at first frame (KiB)", "memory at first frame"),
                       ("peak memory at the end (KiB)", "peak memory")):
        mem = results.median("languide", key, "kib")
        p_mem, who_m = best(results, [(p, key) for p in results.samples if p != "languide"], "kib")
        rows.append([label, fmt_bytes(mem), f"{fmt_bytes(p_mem)} {who_m or ''}".strip(),
                     fmt_ratio(mem, p_mem), "", "", "", "", "", ""])
    return table(rows, ["languide action", "bytes", "best peer bytes", "ratio",
                        "last ms", "best peer last ms", "ratio",
                        "CPU ms", "best peer CPU ms", "ratio"])


def print_breakdown(results, wanted):
    out = []
    for program, action in wanted:
        data = results.captures.get(program, {}).get(action)
        if data is None:
            continue
        out.append(f"{program} / {action}: {len(data):,} bytes")
        for category, (nbytes, count) in escapes.breakdown(data).items():
            unit = "chars" if category == "text" else "seqs"
            out.append(f"    {nbytes:7,} bytes  {count:6,} {unit}  {category}")
        out.append("    " + escapes.readable(data, 600))
    return "\n".join(out)


BREAKDOWN = [("languide", STARTUP), ("languide", "menu move"),
             ("languide", "menu move that scrolls"), ("languide", "viewer line scroll"),
             ("languide", "viewer page"), ("languide", "exit question Left/Right"),
             ("dialog menu", "menu move"), ("whiptail menu", "menu move"),
             ("whiptail menu", "menu move that scrolls"), ("less 2k", "line scroll"),
             ("less 2k", "page")]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--languide", default=os.path.join(REPO, "build/release/src/languide"),
                        help="the languide binary (default: %(default)s)")
    parser.add_argument("--peers-only", action="store_true", help="leave languide out")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10.0, help="idle seconds per run")
    parser.add_argument("--quiet", type=float, default=80.0,
                        help="ms without output that end a step (default %(default)s)")
    parser.add_argument("--workdir", help="where the fixtures are written (default: a temp dir)")
    parser.add_argument("--breakdown", action="store_true",
                        help="also show where the bytes of some actions go")
    parser.add_argument("--capture", help="write the bytes of every action of the last run here")
    parser.add_argument("--terms", default="xterm-256color",
                        help="terminal types, comma-separated, each a run of every program; "
                             "the full tables are the first one's (default %(default)s)")
    parser.add_argument("--guard", action="store_true",
                        help="fail (status 1) where a byte count of bytes_guard.json grew")
    parser.add_argument("--write-guard", action="store_true",
                        help="hold the byte counts of this run in bytes_guard.json")
    args = parser.parse_args()

    if args.peers_only:
        args.languide = None
    elif not os.access(args.languide, os.X_OK):
        sys.exit(f"no languide binary at {args.languide} (build it, or --peers-only)")
    else:
        args.languide = os.path.abspath(args.languide)

    if not all(shutil.which(peer) for peer in ("less", "dialog", "whiptail")):
        subprocess.run([os.path.join(HERE, "setup")], check=True)

    folder = args.workdir or tempfile.mkdtemp(prefix="languide-bench-")
    make_help.write_help(folder)
    try:
        report(args, folder)
    finally:
        if not args.workdir:
            shutil.rmtree(folder, ignore_errors=True)


def report(args, folder):
    terms = [term for term in args.terms.split(",") if term]
    by_term = {term: Results() for term in terms}
    started = time.perf_counter()
    for run in range(args.runs):
        for term in terms:
            print(f"run {run + 1} of {args.runs}, {term} ...", file=sys.stderr, flush=True)
            run_once(args, folder, by_term[term], run, term)
    elapsed = time.perf_counter() - started
    results = by_term[terms[0]]
    if args.languide:
        import lower_bound
        bounds = {term: lower_bound.bounds(lower_bound.LOOKS.get(term, lower_bound.Look.COLOUR256))
                  for term in terms}
        print("## bytes per action (medians), languide beside the bound and the peers\n")
        print(bytes_table(by_term, bounds))
        print()
    print(f"## the full tables, TERM={terms[0]}\n")
    print(f"# {args.runs} runs, medians; quiet after {args.quiet:g} ms; "
          f"80 x 25, TERM={terms[0]}, C.UTF-8; {elapsed:.0f} s in all\n")
    print(print_programs(results))
    if args.languide:
        print("\n## languide / best peer (ratio < 1: languide is leaner or faster)\n")
        print(print_compare(results))
    statuses = {p: sorted(set(results.samples[p].get("exit status", {}).get("status", [])))
                for p in results.samples}
    print("\nexit statuses:", ", ".join(
        f"{p} {'/'.join(str(os.waitstatus_to_exitcode(s)) for s in st)}"
        for p, st in statuses.items()))
    if args.breakdown:
        print("\n## where the bytes go (one key of the last run)\n")
        print(print_breakdown(results, BREAKDOWN))
    if args.languide and args.write_guard:
        write_guard(by_term)
        print(f"\nbyte counts held in {GUARD}")
    if args.languide and args.guard:
        grown = check_guard(by_term)
        print("\nguard: " + ("; ".join(grown) if grown else "no byte count grew"))
        if grown:
            sys.exit(1)
    if args.capture:
        os.makedirs(args.capture, exist_ok=True)
        for program, actions in results.captures.items():
            for action, data in actions.items():
                name = f"{program}--{action}".replace(" ", "_").replace("/", "-").replace(",", "")
                with open(os.path.join(args.capture, name + ".bin"), "wb") as f:
                    f.write(data)


if __name__ == "__main__":
    main()
