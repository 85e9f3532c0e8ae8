#!/usr/bin/python3
"""The WebAssembly core against the native one: tavelkor-report built both ways,
the same inputs, and the same output, messages and exit status.

    parity_test.py NATIVE_REPORT WASM_REPORT_JS

Single cases (the worksheet's entry checks and the report, whose figures are
printed as the page prints them) must agree byte for byte, refusals and
library errors included. Tables (--csv) must agree byte for byte in every
row's id, inputs and message; their result figures, written at full double
precision, are computed in WebAssembly with a 113-bit long double instead of
the x87's 64-bit one, and must agree to 1e-9 of their size (see README).
"""
import csv
import io
import os
import random
import subprocess
import sys
import tempfile

NATIVE, WASM = sys.argv[1], sys.argv[2]
NODE = ["node", "--no-experimental-fetch"]
passed = failed = 0


def run(command, args):
    r = subprocess.run(command + args, capture_output=True, timeout=600)
    return r.returncode, r.stdout.decode("utf-8"), r.stderr.decode("utf-8")


def check(name, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAILED", name, detail)


# ---------------------------------------------------------------------------
# Single cases: entries as typed into the worksheet (at most six characters
# there), refusals in the order the rows are read, and the library's range.
SINGLE = [
    ["100", "15", "20", "70"], ["100", "15", "20", "70", "Patient A"], ["100", "15", "20", "130"],
    ["50", "10", "5", "50"], ["100.0", "015", "20.0", "70"], ["0", "1", "3", "-3"], ["-", ".", "3", "1"],
    ["0", "1", "1001", "989.3"], ["0", "1", "1001", "-989.3"], ["0", "0.0001", "3", "999999"],
    ["-99999", "0.001", "999999", "99999"], ["10", "3", "999", "10.001"], ["1 2", "3", "4", "5"],
    ["", "15", "20", "70"], ["100", "", "20", "70"], ["12a", "x", "y", "z"], ["100", "0", "20", "70"],
    ["100", "-5", "20", "70"], ["100", "15", "2", "70"], ["100", "15", "3.5", "70"], ["100", "15", "20", "7-0"],
    ["100", "15", "20", ""], ["100", "15", "20", "1,5"], ["100", "15", "20", " -3"], ["1e3", "1", "3", "1"],
    ["100", "15", "20"], ["1" + "0" * 400, "1", "3", "1"], ["0", "0." + "0" * 320 + "1", "3", "1"],
]
for case in SINGLE:
    a, b = run([NATIVE], case), run(NODE + [WASM], case)
    check("single " + repr(case), a == b, "\nnative: %r\nwasm:   %r" % (a, b))

# ---------------------------------------------------------------------------
# Tables: typical rows, the library's range and the double's range.
random.seed(20240617)
rows = ["id,mean,sd,n,score",
        "A,-1e308,1e-300,20,1e308", "B,100,15,20,70", "C,0,1,1001,989.3", "D,1,1e-320,5,1e300",
        "E,0,5e-324,3,1", "F,1e308,1e308,3,-1e308", "G,0,1,2147483647,1", "H,0,1,3,nan",
        "I,0,1,3,1e400", "J,5,2,10,5"]
for i in range(120):
    m = round(random.uniform(-200, 200), random.choice([0, 1, 2]))
    s = round(random.uniform(0.1, 50), random.choice([0, 1, 2])) or 1
    n = random.choice([3, 4, 5, 10, 20, 30, 50, 100, 300, 1000, random.randint(3, 3000)])
    z = random.choice([random.uniform(-4, 4), random.uniform(-15, 15), random.uniform(-40, 40)])
    rows.append("R%d,%r,%r,%d,%r" % (i, m, s, n, round(m + z * s, random.choice([0, 1, 2]))))
magnitudes = [0, 1e-320, 1e-300, 1e-20, 1, 15, 1e5, 1e20, 1e100, 1e300, 1.7976931348623157e308]
for i in range(120):
    rows.append("X%d,%r,%r,%d,%r" % (i, random.choice(magnitudes) * random.choice([-1, 1]),
                                     random.choice(magnitudes[1:]), random.choice([3, 4, 20, 1000, 100000]),
                                     random.choice(magnitudes) * random.choice([-1, 1])))
with tempfile.TemporaryDirectory() as folder:
    table = os.path.join(folder, "table.csv")
    with open(table, "w") as f:
        f.write("\n".join(rows) + "\n")
    (ca, oa, ea), (cb, ob, eb) = run([NATIVE], ["--csv", table]), run(NODE + [WASM], ["--csv", table])
    check("table exit status", ca == cb, "%d %d" % (ca, cb))
    check("table standard error", ea == eb, "\n%r\n%r" % (ea, eb))
    ra, rb = list(csv.reader(io.StringIO(oa))), list(csv.reader(io.StringIO(ob)))
    check("table rows", len(ra) == len(rb) == len(rows), "%d %d" % (len(ra), len(rb)))
    figures = set(range(5, 15))  # t .. z_cc_ci_upper
    for x, y in zip(ra, rb):
        same = len(x) == len(y) and all(
            x[i] == y[i] if i not in figures or not x[i] or not y[i] or x[0] == "id"
            else abs(float(x[i]) - float(y[i])) <= 1e-9 * max(1.0, abs(float(x[i])))
            for i in range(len(x)))
        check("table row " + x[0], same, "\nnative: %s\nwasm:   %s" % (x, y))
    identical = sum(1 for x, y in zip(ra, rb) if x == y)
    print("table rows identical to the last digit: %d of %d" % (identical, len(ra)))

print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
