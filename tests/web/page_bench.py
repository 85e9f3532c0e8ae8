#!/usr/bin/python3
"""The heavy input's time in the page, in one browser engine: "Berechnen"
pressed, and the report shown, timed by the page's clock; the median of
several runs, in milliseconds, on standard output.

    page_bench.py PAGE_HTML ENGINE RUNS MEAN SD N SCORE
"""
import statistics
import sys
import tempfile
import time

import browsers

page, engine, runs, entries = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:8]
browser = browsers.ENGINES[engine](tempfile.mkdtemp())
try:
    browser.open("file://" + page)
    end = time.time() + 180
    while not browser.js("return document.body.dataset.ready === 'true'"):
        if time.time() > end:
            sys.exit("the page did not start")
        time.sleep(0.05)
    times = []
    for run in range(runs + 1):  # the first run starts the worker's core: not counted
        browser.js("document.getElementById('return').click();"
                   "arguments[0].forEach((t, k) => { document.getElementById('entry' + (k + 1)).value = t; });", entries)
        browser.js("window.benchDone = null; const started = performance.now(); const count ="
                   " document.querySelectorAll('#results .report').length; new MutationObserver((m, o) => {"
                   " if (document.querySelectorAll('#results .report').length > count) {"
                   " window.benchDone = performance.now() - started; o.disconnect(); } })"
                   ".observe(document.getElementById('results'), {childList: true});"
                   "document.getElementById('compute').click();")
        end = time.time() + 300
        while browser.js("return window.benchDone") is None:
            if time.time() > end:
                sys.exit("no report")
            time.sleep(0.02)
        if run:
            times.append(browser.js("return window.benchDone"))
    print(" ".join("%.0f" % t for t in times), file=sys.stderr)
    print("%.1f" % statistics.median(times))
finally:
    browser.quit()
