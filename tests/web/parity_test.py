#!/usr/bin/python3
"""The WebAssembly core against the native one: tavelkor-report built both ways,
the same inputs, and the same output, messages and exit status.

    parity_test.py NATIVE_REPORT WASM_REPORT_JS

Single cases (the worksheet's entry checks and the report, whose figures are
printed as the page prints them) and tables (--csv) must agree byte for byte,
refusals, library errors and every digit of every figure included: the table
computes its figures with the x87's rounding on every platform, though
WebAssembly's long double has 113 bits, and prints the digits that its error
bounds, counted in the x87's units, leave (see README).
"""
import csv
import io
import os
import random
import subprocess
import sys
import tempfile

from checks import check, finish

NATIVE, WASM = sys.argv[1], sys.argv[2]
NODE = ["node", "--no-experimental-fetch"]


def run(command, args):
    r = subprocess.run(command + args, capture_output=True, timeout=600)
    return r.returncode, r.stdout.decode("utf-8"), r.stderr.decode("utf-8")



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
        "I,0,1,3,1e400", "J,5,2,10,5",
        # Rows whose figures once differed: p far beyond a double's range
        # (5.86e-1498), a lower limit far in the tail (3.23e-430), digits
        # counted from a log10 in double (1e+95, also in the message), a lower
        # limit just below 100, subnormal differences ("i.nfe-333"), and last
        # digits of p that a tail computed in double rounding straddled.
        "K1,0,1,1001,989.3", "K2,34.54,45.4,100,-1738", "K3,1e+100,1e+05,1e+05,-15",
        "K4,-1e+100,1e+05,1000,1e+20", "K5,104.1,35,20,559", "K6,-1e-320,1,4,0", "K7,1e+05,1e+20,20,1e-320",
        "K8,5.1,36.0,300,56.0", "K9,-11.7,6.38,30,-2.24", "K10,-49.9,27.95,10,769.7",
        # Far tails: p and the limits down to where long double ends.
        "T1,0,1,3,-1e6", "T2,0,1,50,-40", "T3,0,1,2000,-150", "T4,0,1,30000,-60", "T5,0,1,5,-3000",
        "T6,0,1,100000,90", "T7,0,1,20,9.5", "T8,0,1,20,-9.5", "T9,0,1,1000,-75", "T10,0,1,3,60",
        # Subnormal means, SDs and scores.
        "S1,0,1e-310,5,1e-320", "S2,5e-324,1,3,-5e-324", "S3,0,1,3,5e-324", "S4,-2.5e-320,3e-320,7,1e-321",
        "S5,1e-308,2.2e-308,1000,-1e-308", "S6,0,4.9e-324,4,1e-323"]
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
    for x, y in zip(ra, rb):
        differing = [(ra[0][i], x[i], y[i]) for i in range(min(len(x), len(y))) if x[i] != y[i]]
        check("table row " + x[0], x == y, "\n".join("\n  %s: native %s, wasm %s" % d for d in differing))
    check("table bytes", oa == ob)

finish()
