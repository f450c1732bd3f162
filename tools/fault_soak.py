#!/usr/bin/env python3
"""Faulted runs of veltrano-convert, many at once, each checked against its files.

Every trial seeds a folder with an earlier run's mdl1.tra and mdl.bat (or none), runs
the command line with one fault injected, and checks that the status says what happened:
0 means the new table (the sort of RES_FILE.TXT) and the new batch line are in place;
any other status means the earlier table and batch are as they were. No trial may end
by a signal's default action, hang or leave a sorter running, and a hidden file that a
killed writer left must be gone after the next run that succeeds.

Faults: SIGINT to the process group, SIGTERM to the command line, two SIGTERMs (each at a
random moment once the program's handler is in place: from exec to main() nothing can
catch them), SIGKILL or SIGTERM to the sorter alone at a random moment; RLIMIT_FSIZE, RLIMIT_AS and
RLIMIT_NOFILE at random values; a small tmpfs (as root, inside unshare -m); and, with
--hold LIB (tests' veltrano_rename_hold), a SIGKILL right after the sorter's rename and
a SIGINT or SIGTERM while it is held inside it; and batches of three files, two at a
time, with SIGINT to the group or SIGTERM at a random moment, each file's row of the
report checked against its folder.

    tools/fault_soak.py --cli build/cli/veltrano-convert --trials 10000 --jobs 8 \\
        [--hold build/tests/libveltrano_rename_hold.so]

Prints the counts by fault and outcome, and every contradiction; exits 1 if there was one.
Not part of CI: 10,000 trials take a few minutes.
"""
import argparse
import collections
import csv
import os
import random
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

OLD_TABLE = b"the earlier table\r\n"
OLD_BATCH = b"the earlier batch line\r\n"
CLOSING = b"        LDATA WORD 00000 , BYTE 000\r\n"


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def midi(notes, seed):
    rng = random.Random(seed)
    body = bytearray()
    for i in range(notes):
        key = rng.randrange(30, 100)
        if i % 500 == 0:
            body += vlq(0) + bytes([0xFF, 0x51, 0x03]) + struct.pack(">I", rng.randrange(300000, 700000))[1:]
        body += vlq(rng.randrange(0, 40)) + bytes([0x90, key, 64])
        body += vlq(rng.randrange(1, 40)) + bytes([0x80, key, 0])
    body += vlq(0) + bytes([0xFF, 0x2F, 0x00])
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(body)) +
            bytes(body))


def sorted_table(records):
    lines = records.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    lines = [line + b"\n" for line in lines]
    lines.sort(key=lambda line: (line[5:], line))
    return b"".join(lines)


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def catches_interrupts(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    caught = int(line.split()[1], 16)
                    return all(caught >> (s - 1) & 1 for s in (signal.SIGINT, signal.SIGTERM))
    except OSError:
        pass
    return False


def processes_naming(text):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if text.encode() in f.read():
                    found.append(int(entry))
        except OSError:
            pass
    return found


FAULTS = ["group-sigint", "cli-sigterm", "cli-sigterm-twice", "sorter-sigkill", "sorter-sigterm",
          "fsize", "as", "nofile", "tmpfs", "kill-after-rename", "cancel-in-rename",
          "batch-group-sigint", "batch-sigterm"]


class Soak:
    def __init__(self, args):
        self.args = args
        self.cli = os.path.realpath(args.cli)
        self.base = tempfile.mkdtemp(prefix="veltrano-soak-")
        self.inputs = []
        for i, notes in enumerate([300, 3000, 30000, 120000]):
            path = os.path.join(self.base, f"in{i}.mid")
            with open(path, "wb") as f:
                f.write(midi(notes, i))
            self.inputs.append(path)
        # How long a clean run of each input takes: faults land at random moments within.
        self.durations = []
        folder = os.path.join(self.base, "timing")
        os.makedirs(folder)
        for path in self.inputs:
            started = time.monotonic()
            subprocess.run([self.cli, "--output-dir", folder, path], stderr=subprocess.DEVNULL,
                           check=True)
            self.durations.append(time.monotonic() - started)
        self.lock = threading.Lock()
        self.counts = collections.Counter()
        self.problems = []
        self.faults = [f for f in (args.faults.split(",") if args.faults else FAULTS)
                       if (f != "tmpfs" or args.tmpfs) and
                       (f not in ("kill-after-rename", "cancel-in-rename") or args.hold)]

    def note(self, key, problem=None):
        with self.lock:
            self.counts[key] += 1
            if problem:
                self.problems.append(problem)

    def trial(self, worker, number, rng):
        folder = os.path.join(self.base, f"w{worker}")
        fault = rng.choice(self.faults)
        mounted = False
        if fault == "tmpfs":
            size = rng.choice(["256k", "512k", "1m", "2m", "3m", "4m", "6m"])
            subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder], check=True)
            mounted = True
        try:
            self.run_one(folder, fault, number, rng)
        finally:
            if mounted:
                subprocess.run(["umount", folder], check=True)

    def ended(self, cli, fault, trial):
        """The exit code and the trial's description, or None after a hang or a death by a
        signal, which are noted as contradictions."""
        try:
            _, err = cli.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            os.killpg(cli.pid, signal.SIGKILL)
            cli.wait()
            self.note((fault, "hang"), f"{trial}: hung")
            return None
        code = cli.returncode
        where = f"{trial}: exit {code} {err.decode(errors='replace').strip()!r}"
        if code < 0:
            self.note((fault, f"signal {-code}"), where + ": ended by a signal")
            return None
        self.note((fault, f"exit {code}"))
        return code, where

    def run_batch(self, folder, fault, number, rng):
        """Three files into folders of their own, two at a time, with the report; SIGINT to
        the group or SIGTERM to the command line at a random moment. Each file's row says
        what happened to its folder."""
        names = ["a", "b", "c"]
        sources = [rng.choice(self.inputs[:3]) for _ in names]
        inputs = []
        for name, source in zip(names, sources):
            sub = os.path.join(folder, name)
            shutil.rmtree(sub, ignore_errors=True)
            os.makedirs(sub)
            with open(os.path.join(sub, "mdl1.tra"), "wb") as f:
                f.write(OLD_TABLE)
            with open(os.path.join(sub, "mdl.bat"), "wb") as f:
                f.write(OLD_BATCH)
            inputs.append(os.path.join(folder, name + ".mid"))
            shutil.copyfile(source, inputs[-1])
        report = os.path.join(folder, "report.csv")
        cli = subprocess.Popen([self.cli, "--jobs", "2", "--report", report, "--output-dir", folder]
                               + inputs, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               process_group=0)
        while cli.poll() is None and not catches_interrupts(cli.pid):
            pass
        time.sleep(rng.random() * 1.5 * sum(self.durations[self.inputs.index(x)] for x in sources) / 2)
        try:
            if fault == "batch-group-sigint":
                os.killpg(cli.pid, signal.SIGINT)
            else:
                cli.send_signal(signal.SIGTERM)
        except ProcessLookupError:
            pass
        ended = self.ended(cli, fault, f"{fault} trial {number}")
        if ended is None:
            return
        code, where = ended
        with open(report, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))[1:]
        problems = []
        if len(rows) != 3:
            problems.append(f"{len(rows)} rows in the report")
        for row in rows:
            sub = row[1].rstrip("/")
            status = int(row[2])
            self.note((fault, f"file status {status}"))
            table = self.read(sub, "mdl1.tra")
            batch = self.read(sub, "mdl.bat")
            if status == 0:
                records = self.read(sub, "RES_FILE.TXT") or b""
                if table != sorted_table(records) or not records.endswith(CLOSING):
                    problems.append(f"{sub}: status 0 without the new table")
                if batch is None or not batch.startswith(b"sort /+6 < "):
                    problems.append(f"{sub}: status 0 with batch {batch!r}")
            elif table != OLD_TABLE or batch != OLD_BATCH:
                problems.append(f"{sub}: status {status} with a new table or batch")
            if any(n.startswith(".") for n in os.listdir(sub)):
                problems.append(f"{sub}: a hidden file left")
        if processes_naming(folder + "/"):
            problems.append("a sorter still runs")
        for p in problems:
            self.note((fault, "contradiction"), f"{where}: {p}")

    def run_one(self, folder, fault, number, rng):
        if fault.startswith("batch-"):
            return self.run_batch(folder, fault, number, rng)
        hidden_before = [n for n in os.listdir(folder) if n.startswith(".")]
        for name in ("mdl1.tra", "mdl.bat", "RES_FILE.TXT", "held"):
            try:
                os.remove(os.path.join(folder, name))
            except FileNotFoundError:
                pass
        had_batch = rng.random() < 0.8
        with open(os.path.join(folder, "mdl1.tra"), "wb") as f:
            f.write(OLD_TABLE)
        if had_batch:
            with open(os.path.join(folder, "mdl.bat"), "wb") as f:
                f.write(OLD_BATCH)
        source = rng.choice(self.inputs if fault not in ("tmpfs",) else self.inputs[1:])
        env = dict(os.environ)
        limit = None
        if fault == "fsize":
            limit = (resource.RLIMIT_FSIZE, rng.choice([4096, 65536, 1 << 20, 4 << 20, 16 << 20]))
        elif fault == "as":
            # Below 7 MiB the program cannot start: at 5 MiB the loader fails (127), at 6 MiB
            # the C++ runtime's first allocation in main() (abort, nothing written).
            limit = (resource.RLIMIT_AS, rng.randrange(7, 80) << 20)
        elif fault == "nofile":
            limit = (resource.RLIMIT_NOFILE, rng.randrange(5, 16))
        mark = os.path.join(folder, "held")
        if fault in ("kill-after-rename", "cancel-in-rename"):
            env.update({"LD_PRELOAD": self.args.hold, "VELTRANO_HOLD_NAME": "/mdl1.tra",
                        "VELTRANO_HOLD": "after" if fault == "kill-after-rename" else "before",
                        "VELTRANO_HOLD_MS": str(rng.choice([50, 200, 500])),
                        "VELTRANO_HOLD_MARK": mark,
                        # A sanitized build must not mind the hold coming first.
                        "ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                               "verify_asan_link_order=0"]))})

        command = [self.cli, "--output-dir", folder, source]
        if limit:
            name = {resource.RLIMIT_FSIZE: "fsize", resource.RLIMIT_AS: "as",
                    resource.RLIMIT_NOFILE: "nofile"}[limit[0]]
            command = ["prlimit", f"--{name}={limit[1]}", "--"] + command
        # A process group of its own, as a shell gives a command in a terminal.
        cli = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, process_group=0)
        delay = rng.random() * 1.2 * self.durations[self.inputs.index(source)]
        if fault in ("group-sigint", "cli-sigterm", "cli-sigterm-twice"):
            # From exec to main() no program can catch a signal: the delay starts once the
            # handler is in place.
            while cli.poll() is None and not catches_interrupts(cli.pid):
                pass
            time.sleep(delay)
            try:
                if fault == "group-sigint":
                    os.killpg(cli.pid, signal.SIGINT)
                else:
                    cli.send_signal(signal.SIGTERM)
                    if fault == "cli-sigterm-twice":
                        time.sleep(rng.random() * 0.02)
                        cli.send_signal(signal.SIGTERM)
            except ProcessLookupError:
                pass
        elif fault in ("sorter-sigkill", "sorter-sigterm"):
            sorter = 0
            while cli.poll() is None and not sorter:
                found = children(cli.pid)
                sorter = found[0] if found else 0
            time.sleep(delay)
            if sorter:
                try:
                    os.kill(sorter, signal.SIGKILL if fault == "sorter-sigkill" else signal.SIGTERM)
                except ProcessLookupError:
                    pass
        elif fault in ("kill-after-rename", "cancel-in-rename"):
            while cli.poll() is None and not os.path.exists(mark):
                time.sleep(0.0005)
            pid = 0
            for _ in range(200):
                try:
                    with open(mark) as f:
                        pid = int(f.read().strip() or 0)
                except (OSError, ValueError):
                    pid = 0
                if pid or cli.poll() is not None:
                    break
                time.sleep(0.0005)
            if pid:
                try:
                    if fault == "kill-after-rename":
                        os.kill(pid, signal.SIGKILL)
                    else:
                        os.killpg(cli.pid, rng.choice([signal.SIGINT, signal.SIGTERM]))
                except ProcessLookupError:
                    pass
        ended = self.ended(cli, fault,
                           f"{fault} trial {number} ({os.path.basename(source)}, limit {limit})")
        if ended is None:
            return
        code, where = ended
        table = self.read(folder, "mdl1.tra")
        batch = self.read(folder, "mdl.bat")
        problems = []
        if code == 0:
            records = self.read(folder, "RES_FILE.TXT")
            if not records.endswith(CLOSING):
                problems.append("status 0 without the closing record")
            if table != sorted_table(records):
                problems.append("status 0 without the new table")
            line = f'sort /+6 < "{folder}/RES_FILE.TXT" > "{folder}/mdl1.tra"\r\n'.encode()
            if batch != line:
                problems.append(f"status 0 with batch {batch[:60]!r}")
        else:
            if table != OLD_TABLE:
                problems.append(f"status {code} with table {table[:40]!r}")
            if batch != (OLD_BATCH if had_batch else None):
                problems.append(f"status {code} with batch {batch[:60]!r}")
        hidden = [n for n in os.listdir(folder) if n.startswith(".")]
        # What a killed writer left goes when the next run writes that file: a run that
        # succeeded wrote both.
        stale = [n for n in hidden_before if n in hidden]
        if stale and code == 0:
            problems.append(f"hidden files a run did not remove: {stale}")
        for name in hidden:
            if name not in hidden_before:
                with self.lock:
                    self.counts[(fault, "hidden " + name.split(".new.")[0] + ".new.* left")] += 1
        if processes_naming(folder + "/mdl1.tra"):
            problems.append("a sorter still runs")
        for p in problems:
            self.note((fault, "contradiction"), f"{where}: {p}")

    @staticmethod
    def read(folder, name):
        try:
            with open(os.path.join(folder, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def worker(self, index, trials):
        rng = random.Random(self.args.seed * 1000 + index)
        os.makedirs(os.path.join(self.base, f"w{index}"), exist_ok=True)
        for number in trials:
            self.trial(index, number, rng)

    def run(self):
        jobs = self.args.jobs
        split = [range(i, self.args.trials, jobs) for i in range(jobs)]
        threads = [threading.Thread(target=self.worker, args=(i, split[i])) for i in range(jobs)]
        started = time.monotonic()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.monotonic() - started
        shutil.rmtree(self.base, ignore_errors=True)
        print(f"{self.args.trials} faulted runs in {elapsed:.0f} s")
        for fault in self.faults:
            outcomes = {k[1]: v for k, v in self.counts.items() if k[0] == fault}
            print(f"  {fault:18} " + ", ".join(f"{k}: {v}" for k, v in sorted(outcomes.items())))
        for p in self.problems[:50]:
            print("  " + p)
        print(f"{len(self.problems)} contradictions")
        return 1 if self.problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--hold", default="", help="the rename hold library of the tests")
    parser.add_argument("--trials", type=int, default=10000)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--no-tmpfs", dest="tmpfs", action="store_false")
    parser.add_argument("--faults", default="", help="a comma-separated choice of: " +
                        ", ".join(FAULTS))
    args = parser.parse_args()
    if args.hold:
        args.hold = os.path.realpath(args.hold)
    if args.tmpfs and os.environ.get("VELTRANO_SOAK_UNSHARED") != "1":
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            args.tmpfs = False
        else:
            # A mount table of its own, so that the tmpfs mounts stay private.
            env = dict(os.environ, VELTRANO_SOAK_UNSHARED="1")
            os.execvpe("unshare", ["unshare", "-m", "--propagation", "private", sys.executable] +
                       sys.argv, env)
    sys.exit(Soak(args).run())


if __name__ == "__main__":
    main()
