#!/usr/bin/env python3
"""Assembles tavelkor.html: the page with its style, the core (the compiled
module with its WebAssembly inlined), the worker's script and the page's script,
all in one file, and a Content-Security-Policy that allows exactly these
scripts (by their hashes), the worker made from them, and nothing that reaches
the network.

usage: assemble.py PAGE_DIR CORE_JS OUTPUT_HTML
"""
import base64
import hashlib
import sys
from pathlib import Path


def main():
    page_dir, core_js, output = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    html = (page_dir / "tavelkor.html").read_text(encoding="utf-8")
    style = (page_dir / "style.css").read_text(encoding="utf-8")
    app = (page_dir / "app.js").read_text(encoding="utf-8")
    more = (page_dir / "more.js").read_text(encoding="utf-8")
    planning = (page_dir / "planning.js").read_text(encoding="utf-8")
    worker = (page_dir / "worker.js").read_text(encoding="utf-8")
    core = core_js.read_text(encoding="utf-8")
    # The module would first try to fetch its inlined WebAssembly (a data: URL),
    # which the policy refuses, before it decodes it itself: it sees no fetch.
    core = "var TavelkorCore = (function (fetch) {\n" + core + "\nreturn TavelkorCore;\n})(undefined);\n"

    def inline(text):
        # Nothing in a script may close its element; in JavaScript "<\/" is "</".
        return text.replace("</", "<\\/")

    core, worker, app, more = inline(core), inline(worker), inline(app), inline(more)
    planning = inline(planning)

    def digest(text):
        return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"

    csp = "; ".join([
        "default-src 'none'",
        "script-src " + " ".join([digest(core), digest(more), digest(planning), digest(app), "'wasm-unsafe-eval'"]),
        "worker-src blob:",
        "style-src " + digest(style),
        "img-src data: blob:",
        "connect-src 'none'",
        "font-src 'none'",
        "media-src 'none'",
        "object-src 'none'",
        "frame-src 'none'",
        "form-action 'none'",
        "base-uri 'none'",
    ])
    for key, value in (("@CSP@", csp), ("@STYLE@", style), ("@WORKER@", worker), ("@APP@", app), ("@MORE@", more), ("@PLANNING@", planning), ("@CORE@", core)):
        if html.count(key) != 1:
            sys.exit("assemble.py: %s must occur once in the page" % key)
        html = html.replace(key, value)
    output.write_text(html, encoding="utf-8")


if __name__ == "__main__":
    main()
