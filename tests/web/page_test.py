#!/usr/bin/python3
"""The page in a real browser, used as a person uses it: keys, Tab, the mouse
on the buttons and on the text, the message boxes, a reload, the saved file,
the picture under each report as it is seen, heard by a screen reader and
printed, a phone's and a tablet's screen, and an accessibility audit.

    page_test.py PAGE_HTML NATIVE_REPORT [SCREENSHOT_DIR] [--engine=chromium|firefox|webkitgtk]

The engines are driven as browsers.py describes (WebKitGTK needs an X
display). The browser's language is German, so the report shows the decimal
comma. The reports are compared with tavelkor-report's (the desktop's report
code) with the comma put in where a German desktop shows it, the pictures'
texts with those of tavelkor-report --plot likewise, and the saved file with
the bytes the desktop writes: Windows-1252 with CR LF.

The audit runs axe-core (tests/web/node_modules, installed by npm ci from
tests/web/package-lock.json) for WCAG 2.1 A and AA; the rules the page breaks
on purpose, to follow the desktop program, are in axe-exceptions.txt.
"""
import base64
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata

import browsers
from browsers import TAB, ENTER, CONTROL, SHIFT, BACKSPACE
from checks import check, finish

arguments = [a for a in sys.argv[1:] if not a.startswith("--engine=")]
ENGINE = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--engine=")), "chromium")
PAGE, NATIVE = os.path.abspath(arguments[0]), arguments[1]
SHOTS = arguments[2] if len(arguments) > 2 else None
HERE = os.path.dirname(os.path.abspath(__file__))
AXE = os.path.join(HERE, "node_modules", "axe-core", "axe.min.js")
UNDER_CI = os.environ.get("CI") == "true"


def german(text):
    """Numbers with the decimal comma, as a German locale shows them."""
    return re.sub(r"(\d)\.(\d)", r"\1,\2", text)


def desktop_report(entries, note=None):
    """The report as the desktop shows it under a German locale."""
    out = subprocess.run([NATIVE] + entries + ([note] if note else []), capture_output=True, check=True)
    lines = out.stdout.decode("utf-8").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    start = lines.index(" ERGEBNIS:")
    return lines[:start] + [german(line) for line in lines[start:]]


def desktop_picture_texts(entries):
    """The texts drawn in the desktop's picture, with the decimal comma."""
    out = subprocess.run([NATIVE, "--plot", "-"] + entries, capture_output=True, check=True)
    return [german(html.unescape(t)) for t in re.findall(r"<text[^>]*>([^<]*)</text>", out.stdout.decode("utf-8"))]


def report_figures(report):
    """The percentage below and the interval's limits as the report prints them."""
    def value(prefix):
        return next(line.split("= ")[1] for line in report if line.startswith(prefix))
    return value(" Testergebnis fällt"), value(" Niedrigeres 95%"), value(" Höheres 95%")


downloads = tempfile.mkdtemp()
browser = browsers.ENGINES[ENGINE](downloads)
print("-- %s" % browser.name)


def js(script, *args):
    return browser.js(script, *args)


def wait_until(condition, seconds=120, what="the page"):
    end = time.time() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.time() > end:
            raise TimeoutError("waited %d s for %s" % (seconds, what))
        time.sleep(0.05)


def attribute(id_, name):
    return js("return document.getElementById(arguments[0]).getAttribute(arguments[1])", id_, name)


def value_of(id_):
    return js("return document.getElementById(arguments[0]).value", id_)


def shown(id_):
    return js("const e = document.getElementById(arguments[0]); return !e.hidden && e.getClientRects().length > 0", id_)


def active_id():
    return js("return document.activeElement && document.activeElement.id")


def selected_whole(id_):
    return js("const f = document.getElementById(arguments[0]);"
              "return f.value.length > 0 && f.selectionStart === 0 && f.selectionEnd === f.value.length;", id_)


def type_keys(*keys):
    browser.keys(*keys)


def click(id_):
    browser.click("#" + id_)


def box_open():
    return attribute("box-backdrop", "hidden") is None


def box_text():
    wait_until(box_open, what="a message box")
    return js("return document.getElementById('box-text').innerText")


def close_box(button="OK"):
    text = box_text()
    check("box has the alert role", attribute("box-text", "role") == "alert")
    index = js("return [...document.querySelectorAll('#box-buttons button')].map(b => b.textContent)"
               ".indexOf(arguments[0]) + 1", button)
    browser.click("#box-buttons button:nth-child(%d)" % index)
    wait_until(lambda: not box_open(), what="the box to close")
    return text


def open_page():
    browser.open("file://" + PAGE)
    wait_until(lambda: js("return document.body.dataset.ready === 'true'"), 180, "the page to start")


def report_texts():
    return js("return [...document.querySelectorAll('#results .report-text')].map(p => p.textContent)")


def wait_for_reports(n, seconds=300):
    wait_until(lambda: len(report_texts()) == n and attribute("worksheet", "hidden") is not None, seconds,
               "%d reports" % n)


def pictures():
    """Each report's pictures, in the order of the reports."""
    return js("return [...document.querySelectorAll('#results .report')].map(s => s.querySelectorAll('svg').length)")


PICTURE = "#results .report:nth-of-type(%d) .report-extras svg"


def picture_texts(k):
    return js("return [...document.querySelectorAll('#results .report')][arguments[0]].querySelectorAll('svg text')"
              ".length ? [...[...document.querySelectorAll('#results .report')][arguments[0]]"
              ".querySelectorAll('svg text')].map(t => t.textContent) : []", k)


def check_picture(k, report, entries):
    """Report k's picture: under its text, the core's drawing with the page's
    decimal comma, and named for a screen reader by its own title, which
    states the report's figures, and its description."""
    facts = js("const s = [...document.querySelectorAll('#results .report')][arguments[0]];"
               "const svg = s.querySelector('.report-extras svg'); const r = svg.getBoundingClientRect();"
               "const ids = svg.getAttribute('aria-labelledby').split(' ');"
               "return {under: s.querySelector('.report-text').compareDocumentPosition(svg) === 4,"
               " width: r.width, height: r.height,"
               " names: ids.map(id => document.getElementById(id)).filter(e => e && svg.contains(e)).map(e => e.localName),"
               " name: ids.map(id => document.getElementById(id).textContent).join(' ')}", k)
    check("report %d: its picture stands under its text" % (k + 1), facts["under"])
    check("report %d: the picture is drawn" % (k + 1), facts["height"] > 150 and facts["width"] > 300, facts)
    check("report %d: the picture is the core's, with the decimal comma" % (k + 1),
          picture_texts(k) == desktop_picture_texts(entries), picture_texts(k))
    check("report %d: the picture is named by its own title and description" % (k + 1),
          facts["names"] == ["title", "desc"], facts["names"])
    below, lower, upper = report_figures(report)
    expected = ("Testergebnis %s im Vergleich zur Kontrollgruppe: geschätzt %s der Bevölkerung darunter, "
                "95%%-Konfidenzintervall %s bis %s Glockenkurve" % (german(entries[3]), below, lower, upper))
    name = facts["name"]
    if browser.can_name_elements:  # as the engine's accessibility tree has it
        name = browser.accessible_name(PICTURE % (k + 1))
    check("report %d: the picture's name states the report's figures" % (k + 1), name.startswith(expected), name)

CONTROLS = ["101,5", "98", "104,25", "", "95,5", "110", "99,75", "102", "97,5", "106", "100,25", "93", "108,5"]


def paste(id_, text):
    """Text put into a text area as a paste puts it: at the caret, by the
    browser's own editing (execCommand insertText), which fires the input
    event the page reads a paste by, in every engine. (A real clipboard paste
    needs a clipboard, which headless browsers do not share.)"""
    click(id_)
    js("const f = document.getElementById(arguments[0]); f.focus();"
       "document.execCommand('insertText', false, arguments[1])", id_, text)


def replace_text(id_, text):
    """A field's text selected and typed over, as a person replaces it."""
    click(id_)
    js("document.getElementById(arguments[0]).select()", id_)
    type_keys(text)


def choose(id_, value):
    """An option of a drop-down list chosen; the list's own pop-up is the
    engine's and out of the page's reach, so the choice is made as it
    leaves it: the value, then the change event."""
    js("const s = document.getElementById(arguments[0]); s.focus(); s.value = arguments[1];"
       "s.dispatchEvent(new Event('input', {bubbles: true})); s.dispatchEvent(new Event('change', {bubbles: true}))",
       id_, value)


def enabled(id_):
    return not js("return document.getElementById(arguments[0]).disabled", id_)


def picture_name(k):
    """Report k's picture's name for a screen reader: the engine's where it
    tells it, otherwise its title and description, which name it."""
    if browser.can_name_elements:
        return browser.accessible_name(PICTURE % (k + 1))
    return js("const svg = [...document.querySelectorAll('#results .report')][arguments[0]]"
              ".querySelector('.report-extras svg');"
              "return svg.getAttribute('aria-labelledby').split(' ').map(id => document.getElementById(id).textContent)"
              ".join(' ')", k)


def show_picture(k):
    js("[...document.querySelectorAll('#results .report')][arguments[0]].querySelector('.report-extras svg')"
       ".scrollIntoView({block: 'center'})", k)


def two_tasks():
    """Zwei Aufgaben: type both tasks' values, r and n with Tab between the
    fields (a German decimal comma in r), press the button, and read the
    report and its picture; then paste the raw scores of both tasks with a
    pair that misses a value."""
    open_page()
    click("clear-data")
    browser.click("#more summary")
    click("two-a-mean")
    type_keys("100", TAB, "15", TAB, "60", TAB, "100", TAB, "15", TAB, "105", TAB, "0,5", TAB, "30")
    check("two tasks: Tab runs through the fields in order", active_id() == "two-n", active_id())
    js("document.getElementById('two-tasks').scrollIntoView({block: 'center'})")
    shot("two-tasks")
    before = len(report_texts())
    click("two-compute")
    wait_for_reports(before + 1)
    report = report_texts()[-1].split("\n")
    native = subprocess.run([NATIVE, "two-tasks", "--a", "100", "15", "60", "--b", "100", "15", "105", "--r", "0.5",
                             "--n", "30"], capture_output=True, check=True).stdout.decode("utf-8").split("\n")
    expected = [german(line) for line in native[native.index(" ERGEBNIS:"):] if line]
    check("two tasks: the report is the command line's, with the decimal comma",
          [line for line in report[report.index(" ERGEBNIS:"):] if line] == expected, (report, expected))
    check("two tasks: the verdict", " URTEIL: klassische Dissoziation" in report, report)
    k = len(report_texts()) - 1
    texts = picture_texts(k)
    check("two tasks: the picture's caption gives the verdict",
          any(t.startswith("Urteil: klassische Dissoziation (Person: z_A = -2,67") for t in texts), texts)
    name = picture_name(k)
    check("two tasks: the picture is named by its figures", "klassische Dissoziation" in name, name)
    show_picture(k)
    shot("two-tasks-picture")

    # Raw scores pasted: the typed means, SDs, r and n give way.
    click("return")
    paste("two-controls", "Gedächtnis\tBenennen\r\n1\t2\r\n2\t1\r\n3\t4\r\n4\t3\r\n5\t5\r\n6\t\r\n")
    check("two tasks: pasted scores stand for mean, SD, r and n", not enabled("two-r"))
    replace_text("two-a-score", "-2")
    replace_text("two-b-score", "4")
    before = len(report_texts())
    click("two-compute")
    wait_for_reports(before + 1)
    report = report_texts()[-1]
    check("two tasks: the pairs used and left out",
          "Spalten Gedächtnis und Benennen: 5 vollständige Paare, 1 mit fehlendem Wert ausgelassen" in report, report)
    check("two tasks: r of the pasted scores", " Korrelation der beiden Aufgaben in der Kontrollgruppe: r = 0,8" in report,
          report)

    # A refusal names the input and keeps the worksheet.
    click("return")
    click("two-controls")
    js("document.getElementById('two-controls').select()")
    type_keys(BACKSPACE)
    check("two tasks: the scores deleted, the typed values count again",
          value_of("two-controls") == "" and enabled("two-r"), value_of("two-controls"))
    replace_text("two-r", "1")
    click("two-compute")
    check("two tasks: r = 1 is refused by name", close_box().startswith("Die Korrelation r = 1 ist nicht auswertbar"))
    check("two tasks: the worksheet stays", attribute("worksheet", "hidden") is None)


def more_analyses():
    """Weitere Auswertungen: open the section, paste 12 control scores copied
    from a German spreadsheet (decimal commas, CR LF, one empty cell), choose
    90% and "less" with a one-sided interval, and read the report and the
    picture."""
    open_page()
    click("clear-data")
    check("more: the section is closed at first", attribute("more", "open") is None)
    where = js("const m = document.getElementById('more').getBoundingClientRect(),"
               " c = document.getElementById('compute').getBoundingClientRect(); return [m.top, c.bottom]")
    check("more: it stands below the worksheet's buttons", where[0] > where[1], where)
    browser.click("#more summary")
    check("more: a click opens it", attribute("more", "open") is not None)

    paste("more-controls", "\r\n".join(CONTROLS) + "\r\n")
    native = subprocess.run([NATIVE, "--controls", "-", "85"], input="\r\n".join(CONTROLS).encode(),
                            capture_output=True, check=True).stdout.decode("utf-8").split("\n")
    used = [line.split("= ")[1] for line in native if line.startswith(" ") and "= " in line][:3]
    values = [value_of("entry%d" % k) for k in range(1, 4)]
    check("more: the scores fill mean, SD and n", values == used, (values, used))
    check("more: those rows are read-only",
          all(js("return document.getElementById(arguments[0]).readOnly", "entry%d" % k) for k in range(1, 4)))
    status = js("return document.getElementById('more-status').textContent")
    check("more: their count is shown", status.startswith("12 Kontrollwerte gelesen, 1 leere Zelle übersprungen"), status)

    choose("more-level", "0.9")
    check("more: one-sided waits for a direction", not enabled("more-one-sided"))
    choose("more-alternative", "less")
    click("more-one-sided")
    check("more: one-sided chosen", js("return document.getElementById('more-one-sided').checked"))
    click("entry4")
    type_keys("85")
    shot("more")
    before = len(report_texts())
    click("compute")
    wait_for_reports(before + 1)
    report = report_texts()[-1].split("\n")
    expected = [german(line) if i >= native.index(" ERGEBNIS:") else line for i, line in enumerate(native)]
    check("more: the report shows the controls' mean, SD and n",
          all(line in report for line in expected[native.index(" EINGABEN:"):native.index(" ERGEBNIS:")]), report)
    check("more: the test is the worksheet's",
          all(line in report for line in expected if line.startswith((" und der", " Einseitiger", " Zweiseitiger"))))
    # The same question on the command line: the page's report is its report.
    asked = subprocess.run([NATIVE, "--controls", "-", "--level", "0.9", "--alternative", "less",
                            "--interval", "one-sided", "85"], input="\r\n".join(CONTROLS).encode(),
                           capture_output=True, check=True).stdout.decode("utf-8").split("\n")
    result = [german(line) for line in asked[asked.index(" ERGEBNIS:"):] if line.strip()]
    check("more: the result is the command line's for that question",
          [line for line in report[report.index(" ERGEBNIS:"):] if line.strip()] == result, (report, result))
    check("more: the p of the stated direction",
          any(line.startswith(" Test auf ein Defizit (Alternative less): p  = ") for line in report), report)
    upper = [line for line in report if "Konfidenzintervall" in line]
    check("more: one limit, named by its level, one-sided",
          len(upper) == 1 and upper[0].startswith(" Höheres einseitiges 90%-Konfidenzintervall = "), upper)
    limit = upper[0].split("= ")[1] if upper else "?"
    k = len(report_texts()) - 1
    texts = picture_texts(k)
    check("more: the picture's caption names the one-sided band", "90%-Konfidenzintervall (einseitig): bis " + limit in texts,
          texts)
    band = js("const s = [...document.querySelectorAll('#results .report')][arguments[0]].querySelector('.report-extras svg');"
              "const fill = [...s.querySelectorAll('rect')].find(r => r.getAttribute('fill') === '#f0cf86'"
              " && +r.getAttribute('height') > 100); return [+fill.getAttribute('x'), +fill.getAttribute('width')]", k)
    check("more: the band runs from the left edge to the limit", band[0] == 20 and 0 < band[1] < 200, band)
    name = picture_name(k)
    check("more: the picture is named by its figures", "90%-Konfidenzintervall (einseitig) bis " + limit in name, name)
    show_picture(k)
    shot("more-results")
    click("return")
    click("clear-data")
    check("more: Daten löschen empties the scores and frees the rows",
          value_of("more-controls") == "" and not js("return document.getElementById('entry1').readOnly"))


def result_block_in_view(k=-1):
    """The ERGEBNIS block of report k: its heading and its last line within
    the results box's view and the window's."""
    return js("const b = [...document.querySelectorAll('#results .report-result')].at(arguments[0]);"
              "const r = b.getBoundingClientRect(), box = document.getElementById('results').getBoundingClientRect();"
              "const line = 15;"
              "return b.textContent.startsWith(' ERGEBNIS:') && r.top >= box.top - 1 && r.top + line <= box.bottom"
              " && r.top >= -1 && r.top + 3 * line <= window.innerHeight", k)


def lines_unbroken():
    """Every line of every report is one line on the screen."""
    return js("return [...document.querySelectorAll('#results pre')].every(p =>"
              " Math.abs(p.getBoundingClientRect().height - p.textContent.replace(/\\n$/, '').split('\\n').length * 15) < 1)")


def title_whole():
    return js("return [...document.querySelectorAll('.window-title')].filter(t => t.getClientRects().length)"
              ".every(t => t.scrollWidth <= t.clientWidth + 1)")


def small_targets():
    """The visible controls smaller than 44 by 44 CSS pixels."""
    return js("return [...document.querySelectorAll('input, button, textarea, summary')]"
              ".filter(e => e.getClientRects().length && getComputedStyle(e).visibility !== 'hidden')"
              ".map(e => [e.id || e.textContent, e.getBoundingClientRect()])"
              ".filter(([, r]) => r.width < 44 || r.height < 44).map(([n, r]) => n + ' ' + r.width + 'x' + r.height)")


def shot(name):
    if SHOTS:
        browser.screenshot(os.path.join(SHOTS, "page-%s-%s.png" % (ENGINE, name)))


def press_enter():
    """Return on the focused control; where the engine's keys do not act on
    controls, the click that Return makes."""
    if browser.keys_activate:
        type_keys(ENTER)
    else:
        js("document.activeElement.click()")


def set_entries(entries):
    """Types the four entries, each field selected first, as a person replaces them."""
    for k, text in enumerate(entries, 1):
        click("entry%d" % k)
        js("document.getElementById(arguments[0]).select()", "entry%d" % k)
        type_keys(text)


# ---------------------------------------------------------------------------
# The accessibility audit.
EXCEPTIONS = {}
with open(os.path.join(HERE, "axe-exceptions.txt"), encoding="utf-8") as f:
    for line in f:
        if line.strip() and not line.startswith("#"):
            rule, reason = line.split(":", 1)
            EXCEPTIONS[rule.strip()] = reason.strip()


def audit(where):
    if not os.path.exists(AXE):
        check("axe-core is installed (npm ci in tests/web)", not UNDER_CI, AXE)
        print("skipped: the audit (%s), axe-core is not installed" % where)
        return
    with open(AXE, encoding="utf-8") as f:
        source = f.read()
    found = js(source + "\n;return axe.run(document, {runOnly: {type: 'tag', values: "
               "['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']}, resultTypes: ['violations']})"
               ".then(r => r.violations.map(v => [v.id, v.nodes.map(n => n.target.join(' ')).join(', ')]))")
    left = [v for v in found if v[0] not in EXCEPTIONS]
    check("accessibility (%s): no WCAG 2.1 A or AA violation" % where, left == [], left)


# ---------------------------------------------------------------------------
try:
    open_page()
    check("labels are tied to the fields",
          js("return [1, 2, 3, 4].every(k => document.getElementById('entry' + k).labels[0]"
             " === document.getElementById('label' + k))"))
    if browser.can_name_elements:
        check("the fields are named by their labels",
              all(browser.accessible_name("#entry%d" % k) == js("return document.getElementById(arguments[0]).textContent",
                                                                 "label%d" % k) for k in range(1, 5)))
    check("first start: focus on row 1", active_id() == "entry1", active_id())
    check("the title is whole, not cut off", title_whole())
    audit("worksheet")

    # Typing rules: a refused key, a comma from a keyboard, and a seventh character.
    type_keys("1a")
    check("a letter is refused with the numeric-data warning",
          close_box() == "EINGABE FEHLER\n\nBitte geben Sie nur numerische Daten ein.")
    check("the refused letter is not in the field", value_of("entry1") == "1")
    check("the focus is back in the field", active_id() == "entry1")
    type_keys(",")
    check("a keyboard's comma is refused as on the desktop", "numerische Daten" in close_box())
    type_keys("234567")
    check("a seventh character brings the length warning", close_box() == "Maximum length of input is 6 characters.")
    check("the field keeps six characters, all selected", value_of("entry1") == "123456" and selected_whole("entry1"))
    type_keys(CONTROL + "v")
    check("Ctrl+V is refused as the desktop refuses it", "Bitte geben Sie nur numerische Daten ein." in close_box())
    # Pasted text: every character must pass, or none is taken.
    js("const f = document.getElementById('entry2'); f.focus(); f.value = '';"
       "f.dispatchEvent(new InputEvent('beforeinput', {inputType: 'insertFromPaste', bubbles: true}));"
       "f.value = '12a'; f.dispatchEvent(new InputEvent('input', {inputType: 'insertFromPaste', bubbles: true}));")
    close_box()
    check("refused paste leaves the field as it was", value_of("entry2") == "")
    js("document.getElementById('entry1').value = ''; document.getElementById('entry1').focus();")

    # The worked example: 100 Tab 15 Tab 20 Tab 70, a note, and "Berechnen".
    type_keys("100", TAB, "15", TAB, "20", TAB, "70", TAB)
    check("Tab goes from the score to the note", active_id() == "note")
    type_keys("Patient A", TAB)
    check("and from the note to Berechnen", active_id() == "compute")
    click("compute")
    wait_for_reports(1)
    first = report_texts()[0].split("\n")
    check("the report is the desktop's, with the decimal comma", first == desktop_report(["100", "15", "20", "70"], "Patient A"),
          "\n" + "\n".join(first))
    check("German figures", " und der Kontrollgruppe: t = -1,952" in first and " Testergebnis fällt  = 3,29%" in first)
    check("the focus is on the way back", active_id() == "return")
    check("the new report's results are in view", result_block_in_view())
    check_picture(0, first, ["100", "15", "20", "70"])
    audit("results with a picture")

    # Back, the next person's score, and the report appended below a divider.
    click("return")
    check("back on the worksheet: the score has the focus, selected", active_id() == "entry4" and selected_whole("entry4"))
    type_keys("85")
    click("compute")
    wait_for_reports(2)
    dividers = js("return [...document.querySelectorAll('#results .report-divider')].map(p => p.textContent)")
    check("the second report stands below one divider", dividers == ["-" * 70])
    second = report_texts()[1].split("\n")
    check("the second report", second == desktop_report(["100", "15", "20", "85"], "Patient A"))
    check("the second report's results are in view", result_block_in_view())
    check("each report has one picture of its own", pictures() == [1, 1], pictures())
    check_picture(1, second, ["100", "15", "20", "85"])
    check("the ids of the page stay unique",
          js("const ids = [...document.querySelectorAll('[id]')].map(e => e.id); return new Set(ids).size === ids.length"))
    check("each report line is one line", lines_unbroken())
    shot("two-reports")

    if ENGINE == "chromium":
        # Printing prints the results with their pictures, and nothing else.
        browser.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        widths = js("return [...document.querySelectorAll('#results svg')].map(s => s.getBoundingClientRect().width)")
        check("printed: both pictures, 14 cm wide", len(widths) == 2 and all(abs(w - 14 / 2.54 * 96) < 2 for w in widths),
              widths)
        check("printed: no buttons", not shown("save-results") or not js(
            "return document.getElementById('save-results').getBoundingClientRect().width > 0"))
        browser.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})

    # The saved file: the desktop's bytes, as the page hands them to the
    # browser's download (and, in Chromium, as the download holds them).
    js("window.savedFiles = []; const make = URL.createObjectURL;"
       "URL.createObjectURL = function (blob) { window.savedFiles.push(blob); return make.call(URL, blob); };")
    click("save-results")
    wait_until(lambda: js("return window.savedFiles.length") == 1, what="the saved file")
    data = base64.b64decode(js("return new Promise(done => { const r = new FileReader();"
                               " r.onload = () => done(r.result.split(',')[1]); r.readAsDataURL(window.savedFiles[0]); })"))
    expected = desktop_report(["100", "15", "20", "70"], "Patient A") + ["-" * 70] + \
        desktop_report(["100", "15", "20", "85"], "Patient A")
    expected_bytes = "".join(line + "\r\n" for line in expected).encode("cp1252")
    check("the saved file is Windows-1252 with CR LF, as the desktop's", data == expected_bytes)
    check("it is offered as results.txt",
          js("return window.savedFiles[0].type.startsWith('text/plain')"))
    if ENGINE == "chromium":
        saved = os.path.join(downloads, "results.txt")
        wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, what="the download")
        time.sleep(0.5)
        with open(saved, "rb") as f:
            check("the downloaded file holds those bytes", f.read() == expected_bytes)

    # "Auswahl drucken": the ERGEBNIS block of the second report selected by
    # dragging the mouse over it, then the menu, by mouse and by keys. What
    # the print would show is recorded where the browser's print would start.
    js("window.printed = []; window.print = () => { const a = document.getElementById('print-area');"
       " window.printed.push({text: a.textContent, only: document.body.classList.contains('print-selection')});"
       " window.dispatchEvent(new Event('afterprint')); };")
    block = js("const b = [...document.querySelectorAll('#results .report-result')].at(-1); return b.textContent")
    wanted = block[:block.index("\n", block.index(" Höheres"))]

    def click_into_text():
        x, y = js("const r = [...document.querySelectorAll('#results .report-result')].at(-1).getBoundingClientRect();"
                  "return [r.left + 40, r.top + 7]")
        browser.pointer([("move", x, y), ("down",), ("up",)])

    def drag_over_results():
        click_into_text()
        x1, y1, x2, y2 = js(
            "const b = [...document.querySelectorAll('#results .report-result')].at(-1); const t = b.firstChild;"
            "const end = t.data.indexOf('\\n', t.data.indexOf(' Höheres'));"
            "const r = document.createRange(); r.setStart(t, 0); r.setEnd(t, 1); const a = r.getBoundingClientRect();"
            "r.setStart(t, end - 1); r.setEnd(t, end); const z = r.getBoundingClientRect();"
            "return [a.left + 1, a.top + a.height / 2, z.right + 1, z.top + z.height / 2]")
        browser.drag(x1, y1, x2, y2)
        return js("return window.getSelection().toString()")

    check("the drag selects the results' lines", drag_over_results() == wanted)
    browser.click("#print-menu summary")
    click("print-selection")
    printed = js("return window.printed")
    check("select, then the menu by mouse: the selection is printed",
          len(printed) == 1 and printed[0]["text"] == wanted and printed[0]["only"], printed)
    check("the print shows the selection alone", not js("return document.body.classList.contains('print-selection')"))
    drag_over_results()
    # Back to the menu with Shift+Tab, as often as it takes (in WebKit with
    # Tab round the page: its driver cannot send Shift+Tab).
    visited = []
    for _ in range(12):
        type_keys(SHIFT + TAB if browser.shift_tab else TAB)
        visited.append(js("return document.activeElement.id || document.activeElement.localName"))
        if visited[-1] == "summary":
            break
    check("the keys reach the menu", visited[-1] == "summary", visited)
    press_enter()
    type_keys(TAB, TAB)
    check("Tab reaches Auswahl drucken", active_id() == "print-selection", active_id())
    press_enter()
    printed = js("return window.printed")
    check("select, then the menu by keys: the selection is printed",
          len(printed) == 2 and printed[1]["text"] == wanted, printed[1:])
    click_into_text()  # nothing selected
    browser.click("#print-menu summary")
    click("print-selection")
    check("printing no selection warns", close_box() == "You have not selected any text.")
    check("and prints nothing", len(js("return window.printed")) == 2)

    # A refusal: SD 0, its message, and the focus on the field, selected.
    click("return")
    click("entry2")
    js("document.getElementById('entry2').select()")
    type_keys("0")
    click("compute")
    box_text()
    audit("an open message box")
    check("SD 0 is refused",
          close_box() == "EINGABE FEHLER\n(  Standardabweichung der Kontrollgruppe oder normativen Gruppe:  0,000  )\n"
                         "Le deviazioni standard devono avere un valore positivo.")
    check("the focus is on the SD, selected", active_id() == "entry2" and selected_whole("entry2"))
    check("no report was added", len(report_texts()) == 2)

    # Heavy input: a busy indicator, a page that stays responsive, and a second
    # "Berechnen" that is not lost.
    for k, text in ((1, "0"), (2, "1"), (3, "1001"), (4, "989.3")):
        js("document.getElementById('entry%d').value = arguments[0]" % k, text)
    js("window.gaps = []; let last = performance.now(); window.ticking = setInterval(() => {"
       " const now = performance.now(); window.gaps.push(now - last); last = now; }, 20);"
       "window.pressed = performance.now(); new MutationObserver((m, o) => { if (document.querySelectorAll("
       "'#results .report').length > 2) { window.firstDone = performance.now() - window.pressed; o.disconnect(); } })"
       ".observe(document.getElementById('results'), {childList: true});")
    js("document.getElementById('compute').click(); document.getElementById('compute').click();")
    wait_until(lambda: shown("busy") or len(report_texts()) > 2, what="the busy note")
    check("the busy indicator shows", shown("busy"))
    wait_for_reports(4)
    gaps = js("clearInterval(window.ticking); return window.gaps")
    check("the second press was queued, not lost", len(report_texts()) == 4)
    print("heavy input 0 1 1001 989.3 in %s: report after %.2f s; longest pause of the page's timer %.0f ms"
          % (browser.name, js("return window.firstDone") / 1000, max(gaps)))
    heavy = report_texts()[2].split("\n")
    check("the heavy report", heavy == desktop_report(["0", "1", "1001", "989.3"], "Patient A"))
    check_picture(2, heavy, ["0", "1", "1001", "989.3"])

    # "Ergebnis löschen": the text goes, and the pictures with it; the next
    # reports start the text, without a divider. Six inputs, typed, against
    # the native program's figures.
    click("clear-results")
    check("Ergebnis löschen takes the pictures away", js("return document.querySelectorAll('#results svg').length") == 0)
    SIX = [["100", "15", "20", "70"], ["50", "10", "5", "50"], ["0", "1", "3", "-3"], ["100", "15", "20", "130"],
           ["10", "3", "999", "10.001"], ["-2.5", "0.75", "12", "-4.1"]]
    for n, entries in enumerate(SIX, 1):
        click("return")
        set_entries(entries)
        click("compute")
        wait_for_reports(n)
        report = report_texts()[-1].split("\n")
        check("input %s: the desktop's report" % " ".join(entries), report == desktop_report(entries, "Patient A"),
              "\n" + "\n".join(report))
        check("input %s: the desktop's picture" % " ".join(entries),
              picture_texts(n - 1) == desktop_picture_texts(entries), picture_texts(n - 1))
        check("input %s: its results are in view" % " ".join(entries), result_block_in_view())
    check("after Ergebnis löschen the first report has no divider",
          js("return document.querySelector('#results').firstElementChild.className") == "report")
    check("and each its own picture", pictures() == [1] * 6)

    # Print to PDF: each report whole on a page, its picture with it.
    if browser.can_print_pdf:
        for paper in ("A4", "Letter"):
            path = os.path.join(SHOTS or downloads, "page-%s-%s.pdf" % (ENGINE, paper))
            browser.print_pdf(path, paper)
            pages = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, check=True)
            pages = unicodedata.normalize("NFKC", pages.stdout.decode("utf-8")).split("\f")  # no ligatures
            whole = [p.count(" EINGABEN:") == p.count("Höheres 95%-Konfidenzintervall") ==
                     p.count("95%-Konfidenzintervall:") for p in pages]
            check("printed on %s: no report and no picture split from it (%d pages)" % (paper, len(pages)),
                  all(whole) and sum(p.count(" EINGABEN:") for p in pages) == 6, whole)

    # A phone and a tablet: each line one line, the results in view, the
    # title whole; with touch, targets of 44 px and the keypad's comma.
    for extra, (label, width, height) in enumerate((("phone", 390, 844), ("narrow", 360, 740), ("tablet", 768, 1024)), 1):
        if browser.can_emulate_touch:
            browser.emulate_phone(width, height)
        else:
            browser.resize(width, height)
        click("return")
        check("%s: the title is whole" % label, title_whole())
        if browser.can_emulate_touch:
            check("%s: the page sees a touch screen" % label,
                  js("return matchMedia('(hover: none) and (pointer: coarse)').matches"))
            check("%s: every target at least 44 by 44 px" % label, small_targets() == [], small_targets())
            click("entry4")
            js("document.getElementById('entry4').select()")
            type_keys("24,5")
            check("%s: the keypad's comma goes in as the point" % label, value_of("entry4") == "24.5", value_of("entry4"))
            type_keys("a")
            check("%s: the typing rules still refuse a letter" % label, "numerische Daten" in close_box())
        else:
            set_entries(["100", "15", "20", "24.5"])
        shot(label + "-worksheet")
        click("compute")
        wait_for_reports(6 + extra)
        check("%s: the new report's results are in view" % label, result_block_in_view())
        check("%s: each report line is one line" % label, lines_unbroken())
        check("%s: the figures' lines fit without scrolling sideways" % label, js(
            "const t = [...document.querySelectorAll('#results .report-result')].at(-1).firstChild;"
            "const end = t.data.indexOf('\\n', t.data.indexOf(' Höheres')); const r = document.createRange();"
            "r.setStart(t, end - 1); r.setEnd(t, end);"
            "return r.getBoundingClientRect().right <= document.getElementById('results').getBoundingClientRect().right"))
        check("%s: the results scroll sideways" % label,
              js("const r = document.getElementById('results'); return r.scrollWidth > r.clientWidth") or width > 500)
        if browser.can_emulate_touch:
            check("%s: every target at least 44 by 44 px on the results" % label, small_targets() == [], small_targets())
        shot(label + "-results")
        if browser.can_emulate_touch:
            browser.end_phone()
    browser.resize(900, 760)

    # After a reload the sample is back; "Daten löschen" removes it.
    kept = [value_of("entry%d" % k) for k in range(1, 4)]
    open_page()
    values = [value_of("entry%d" % k) for k in range(1, 5)]
    check("after a reload the sample is back", values == kept + [""], values)
    check("the focus is on the score", active_id() == "entry4")
    shot("worksheet")
    click("clear-data")
    check("Daten löschen empties the rows", all(value_of("entry%d" % k) == "" for k in range(1, 5)))
    check("and puts the focus on row 1", active_id() == "entry1")
    open_page()
    check("after a reload nothing is kept", value_of("entry1") == "" and active_id() == "entry1")

    # Ende, answered No, leaves the worksheet as it was.
    click("exit")
    check("Ende asks", close_box("No") == "Programm beenden?")
    check("No keeps the worksheet", attribute("worksheet", "hidden") is None)

    more_analyses()
    two_tasks()

    # Nothing was fetched, and the console is clean.
    requests = js("return performance.getEntriesByType('resource').map(e => e.name)")
    check("the page fetched nothing", requests == [], requests)
    problems = browser.console_errors()
    check("no errors in the console", problems == [], problems)
finally:
    browser.quit()
    shutil.rmtree(downloads, ignore_errors=True)

finish()
