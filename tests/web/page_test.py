#!/usr/bin/python3
"""The page in a real headless Chromium, used as a person uses it: keys, Tab,
the buttons, the message boxes, a reload, the download, the picture under each
report as it is seen, heard by a screen reader and printed.

    page_test.py PAGE_HTML NATIVE_REPORT [SCREENSHOT_DIR]

The browser's language is German, so the report shows the decimal comma. The
reports are compared with tavelkor-report's (the desktop's report code) with
the comma put in where a German desktop shows it, the pictures' texts with
those of tavelkor-report --plot likewise, and the saved file with the bytes
the desktop writes: Windows-1252 with CR LF.
"""
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

from checks import check, finish

PAGE, NATIVE = os.path.abspath(sys.argv[1]), sys.argv[2]
SHOTS = sys.argv[3] if len(sys.argv) > 3 else None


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
profile = tempfile.mkdtemp()
options = webdriver.ChromeOptions()
for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--lang=de-DE", "--window-size=900,760", "--user-data-dir=" + profile):
    options.add_argument(argument)
options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
options.add_experimental_option("prefs", {"intl.accept_languages": "de-DE,de",
                                          "download.default_directory": downloads,
                                          "download.prompt_for_download": False})
options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)
wait = WebDriverWait(driver, 30)


def js(script, *args):
    return driver.execute_script(script, *args)


def element(id_):
    return driver.find_element(By.ID, id_)


def active_id():
    return js("return document.activeElement && document.activeElement.id")


def selected_whole(id_):
    return js("const f = document.getElementById(arguments[0]);"
              "return f.value.length > 0 && f.selectionStart === 0 && f.selectionEnd === f.value.length;", id_)


def type_keys(*keys):
    driver.switch_to.active_element.send_keys(*keys)


def box_text():
    wait.until(lambda d: not element("box-backdrop").get_attribute("hidden"))
    return element("box-text").text


def close_box(button="OK"):
    text = box_text()
    check("box has the alert role", element("box-text").get_attribute("role") == "alert")
    for b in element("box-buttons").find_elements(By.TAG_NAME, "button"):
        if b.text == button:
            b.click()
    wait.until(lambda d: element("box-backdrop").get_attribute("hidden"))
    return text


def open_page():
    driver.get("file://" + PAGE)
    wait.until(lambda d: js("return document.body.dataset.ready === 'true'"))


def report_texts():
    return js("return [...document.querySelectorAll('#results .report-text')].map(p => p.textContent)")


def wait_for_reports(n):
    wait.until(lambda d: len(report_texts()) == n and element("worksheet").get_attribute("hidden"))


def pictures():
    """Each report's pictures, in the order of the reports."""
    return js("return [...document.querySelectorAll('#results .report')].map(s => s.querySelectorAll('svg').length)")


def picture(k):
    return driver.find_elements(By.CSS_SELECTOR, "#results .report")[k].find_element(By.CSS_SELECTOR, ".report-extras svg")


def picture_texts(k):
    return js("return [...arguments[0].querySelectorAll('text')].map(t => t.textContent)", picture(k))


def check_picture(k, report, entries):
    """Report k's picture: under its text, the core's drawing with the page's
    decimal comma, and named for a screen reader by its own title, which
    states the report's figures, and its description."""
    svg = picture(k)
    check("report %d: its picture stands under its text" % (k + 1),
          js("const s = arguments[0].closest('.report');"
             "return s.querySelector('.report-text').compareDocumentPosition(arguments[0]) === 4", svg))
    check("report %d: the picture is drawn" % (k + 1), svg.size["height"] > 150 and svg.size["width"] > 300, svg.size)
    check("report %d: the picture is the core's, with the decimal comma" % (k + 1),
          picture_texts(k) == desktop_picture_texts(entries), picture_texts(k))
    below, lower, upper = report_figures(report)
    title = js("const ids = arguments[0].getAttribute('aria-labelledby').split(' ');"
               "return ids.map(id => document.getElementById(id)).filter(e => e && arguments[0].contains(e))"
               ".map(e => e.localName)", svg)
    check("report %d: the picture is named by its own title and description" % (k + 1), title == ["title", "desc"], title)
    name = svg.accessible_name
    check("report %d: the picture's name states the report's figures" % (k + 1),
          name.startswith("Testergebnis %s im Vergleich zur Kontrollgruppe: geschätzt %s der Bevölkerung darunter, "
                          "95%%-Konfidenzintervall %s bis %s Glockenkurve" % (german(entries[3]), below, lower, upper)),
          name)

CONTROLS = ["101,5", "98", "104,25", "", "95,5", "110", "99,75", "102", "97,5", "106", "100,25", "93", "108,5"]


def two_tasks():
    """Zwei Aufgaben: type both tasks' values, r and n with Tab between the
    fields (a German decimal comma in r), press the button, and read the
    report and its picture; then paste the raw scores of both tasks with a
    pair that misses a value."""
    open_page()
    element("clear-data").click()
    element("more").find_element(By.TAG_NAME, "summary").click()
    element("two-a-mean").click()
    type_keys("100", Keys.TAB, "15", Keys.TAB, "60", Keys.TAB, "100", Keys.TAB, "15", Keys.TAB, "105",
              Keys.TAB, "0,5", Keys.TAB, "30")
    check("two tasks: Tab runs through the fields in order", active_id() == "two-n", active_id())
    if SHOTS:
        element("two-tasks").screenshot(os.path.join(SHOTS, "page-two-tasks.png"))
    before = len(report_texts())
    element("two-compute").click()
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
    check("two tasks: the picture is named by its figures", "klassische Dissoziation" in picture(k).accessible_name)
    if SHOTS:
        js("arguments[0].scrollIntoView()", picture(k))
        picture(k).screenshot(os.path.join(SHOTS, "page-two-tasks-picture.png"))
        driver.save_screenshot(os.path.join(SHOTS, "page-two-tasks-results.png"))

    # Raw scores pasted: the typed means, SDs, r and n give way.
    element("return").click()
    element("two-controls").click()
    driver.execute_cdp_cmd("Input.insertText", {"text": "Gedächtnis\tBenennen\r\n1\t2\r\n2\t1\r\n3\t4\r\n4\t3\r\n5\t5\r\n6\t\r\n"})
    check("two tasks: pasted scores stand for mean, SD, r and n", not element("two-r").is_enabled())
    element("two-a-score").clear()
    element("two-a-score").send_keys("-2")
    element("two-b-score").clear()
    element("two-b-score").send_keys("4")
    before = len(report_texts())
    element("two-compute").click()
    wait_for_reports(before + 1)
    report = report_texts()[-1]
    check("two tasks: the pairs used and left out",
          "Spalten Gedächtnis und Benennen: 5 vollständige Paare, 1 mit fehlendem Wert ausgelassen" in report, report)
    check("two tasks: r of the pasted scores", " Korrelation der beiden Aufgaben in der Kontrollgruppe: r = 0,8" in report,
          report)

    # A refusal names the input and keeps the worksheet.
    element("return").click()
    element("two-controls").clear()
    element("two-controls").send_keys(" ")
    element("two-controls").clear()
    js("document.getElementById('two-controls').dispatchEvent(new Event('input'))")
    element("two-r").clear()
    element("two-r").send_keys("1")
    element("two-compute").click()
    check("two tasks: r = 1 is refused by name", close_box().startswith("Die Korrelation r = 1 ist nicht auswertbar"))
    check("two tasks: the worksheet stays", not element("worksheet").get_attribute("hidden"))


def more_analyses():
    """Weitere Auswertungen: open the section, paste 12 control scores copied
    from a German spreadsheet (decimal commas, CR LF, one empty cell), choose
    90% and "less" with a one-sided interval, and read the report and the
    picture."""
    from selenium.webdriver.support.ui import Select

    open_page()
    element("clear-data").click()
    more = element("more")
    check("more: the section is closed at first", more.get_attribute("open") is None)
    check("more: it stands below the worksheet's buttons",
          more.location["y"] > element("compute").location["y"] + element("compute").size["height"], more.location)
    more.find_element(By.TAG_NAME, "summary").click()
    check("more: a click opens it", more.get_attribute("open") is not None)

    element("more-controls").click()
    driver.execute_cdp_cmd("Input.insertText", {"text": "\r\n".join(CONTROLS) + "\r\n"})
    native = subprocess.run([NATIVE, "--controls", "-", "85"], input="\r\n".join(CONTROLS).encode(),
                            capture_output=True, check=True).stdout.decode("utf-8").split("\n")
    used = [line.split("= ")[1] for line in native if line.startswith(" ") and "= " in line][:3]
    values = [element("entry%d" % k).get_attribute("value") for k in range(1, 4)]
    check("more: the scores fill mean, SD and n", values == used, (values, used))
    check("more: those rows are read-only", all(element("entry%d" % k).get_attribute("readonly") for k in range(1, 4)))
    status = element("more-status").text
    check("more: their count is shown", status.startswith("12 Kontrollwerte gelesen, 1 leere Zelle übersprungen"), status)

    Select(element("more-level")).select_by_value("0.9")
    check("more: one-sided waits for a direction", not element("more-one-sided").is_enabled())
    Select(element("more-alternative")).select_by_value("less")
    element("more-one-sided").click()
    element("entry4").click()
    type_keys("85")
    if SHOTS:
        driver.save_screenshot(os.path.join(SHOTS, "page-more.png"))
    element("compute").click()
    wait.until(lambda d: element("worksheet").get_attribute("hidden"))
    report = report_texts()[-1].split("\n")
    expected = [german(line) if i >= native.index(" ERGEBNIS:") else line for i, line in enumerate(native)]
    check("more: the report shows the controls' mean, SD and n",
          all(line in report for line in expected[native.index(" EINGABEN:"):native.index(" ERGEBNIS:")]), report)
    check("more: the test is the worksheet's",
          all(line in report for line in expected if line.startswith((" und der", " Einseitiger", " Zweiseitiger"))))
    check("more: the p of the stated direction",
          " Hypothese less (vorab festgelegt): p  = " + expected[native.index(" ERGEBNIS:") + 3].split("= ")[1] in report,
          report)
    upper = [line for line in report if "Konfidenzintervall" in line]
    check("more: one limit, named by its level, one-sided",
          len(upper) == 1 and upper[0].startswith(" Höheres 90%-Konfidenzintervall (einseitig) = "), upper)
    limit = upper[0].split("= ")[1]
    texts = picture_texts(len(report_texts()) - 1)
    check("more: the picture's caption names the one-sided band", "90%-Konfidenzintervall (einseitig): bis " + limit in texts,
          texts)
    band = js("const s = arguments[0]; const fill = [...s.querySelectorAll('rect')].find(r => r.getAttribute('fill') === '#f0cf86'"
              " && +r.getAttribute('height') > 100); return [+fill.getAttribute('x'), +fill.getAttribute('width')]",
              picture(len(report_texts()) - 1))
    check("more: the band runs from the left edge to the limit", band[0] == 20 and 0 < band[1] < 200, band)
    check("more: the picture is named by its figures",
          "90%-Konfidenzintervall (einseitig) bis " + limit in picture(len(report_texts()) - 1).accessible_name)
    if SHOTS:
        js("arguments[0].scrollIntoView({block: 'center'})", picture(len(report_texts()) - 1))
        picture(len(report_texts()) - 1).screenshot(os.path.join(SHOTS, "page-more-picture.png"))
        driver.save_screenshot(os.path.join(SHOTS, "page-more-results.png"))
    element("return").click()
    element("clear-data").click()
    check("more: Daten löschen empties the scores and frees the rows",
          element("more-controls").get_attribute("value") == "" and not element("entry1").get_attribute("readonly"))


try:
    open_page()
    check("labels are tied to the fields",
          all(element("entry%d" % k).accessible_name == element("label%d" % k).text for k in range(1, 5)))
    check("first start: focus on row 1", active_id() == "entry1", active_id())

    # Typing rules: a refused key, and a seventh character.
    type_keys("1a")
    check("a letter is refused with the numeric-data warning",
          close_box() == "EINGABE FEHLER\n\nBitte geben Sie nur numerische Daten ein.")
    check("the refused letter is not in the field", element("entry1").get_attribute("value") == "1")
    check("the focus is back in the field", active_id() == "entry1")
    type_keys("234567")
    check("a seventh character brings the length warning", close_box() == "Maximum length of input is 6 characters.")
    check("the field keeps six characters, all selected",
          element("entry1").get_attribute("value") == "123456" and selected_whole("entry1"))
    type_keys(Keys.CONTROL, "v")
    check("Ctrl+V is refused as the desktop refuses it", "Bitte geben Sie nur numerische Daten ein." in close_box())
    # Pasted text: every character must pass, or none is taken.
    js("const f = document.getElementById('entry2'); f.focus(); f.value = '';"
       "f.dispatchEvent(new InputEvent('beforeinput', {inputType: 'insertFromPaste', bubbles: true}));"
       "f.value = '12a'; f.dispatchEvent(new InputEvent('input', {inputType: 'insertFromPaste', bubbles: true}));")
    close_box()
    check("refused paste leaves the field as it was", element("entry2").get_attribute("value") == "")
    js("document.getElementById('entry1').value = ''; document.getElementById('entry1').focus();")

    # The first analysis: 100 Tab 15 Tab 20 Tab 70, a note, and "Berechnen".
    type_keys("100", Keys.TAB, "15", Keys.TAB, "20", Keys.TAB, "70", Keys.TAB)
    check("Tab goes from the score to the note", active_id() == "note")
    type_keys("Patient A", Keys.TAB)
    check("and from the note to Berechnen", active_id() == "compute")
    element("compute").click()
    wait_for_reports(1)
    first = report_texts()[0].split("\n")
    check("the report is the desktop's, with the decimal comma", first == desktop_report(["100", "15", "20", "70"], "Patient A"),
          "\n" + "\n".join(first))
    check("German figures", " und der Kontrollgruppe: t = -1,952" in first and " Testergebnis fällt  = 3,29%" in first)
    check("the focus is on the way back", active_id() == "return")
    check_picture(0, first, ["100", "15", "20", "70"])
    if SHOTS:
        driver.save_screenshot(os.path.join(SHOTS, "page-results.png"))
        js("arguments[0].scrollIntoView({block: 'end'})", picture(0))
        driver.save_screenshot(os.path.join(SHOTS, "page-picture.png"))

    # Back, the next person's score, and the report appended below a divider.
    element("return").click()
    check("back on the worksheet: the score has the focus, selected", active_id() == "entry4" and selected_whole("entry4"))
    type_keys("85")
    element("compute").click()
    wait_for_reports(2)
    dividers = js("return [...document.querySelectorAll('#results .report-divider')].map(p => p.textContent)")
    check("the second report stands below one divider", dividers == ["-" * 70])
    second = report_texts()[1].split("\n")
    check("the second report", second == desktop_report(["100", "15", "20", "85"], "Patient A"))
    check("each report has one picture of its own", pictures() == [1, 1], pictures())
    check_picture(1, second, ["100", "15", "20", "85"])
    check("the ids of the page stay unique",
          js("const ids = [...document.querySelectorAll('[id]')].map(e => e.id); return new Set(ids).size === ids.length"))

    # Printing prints the results with their pictures, and nothing else.
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    shown = js("return [...document.querySelectorAll('#results svg')].map(s => s.getBoundingClientRect().width)")
    check("printed: both pictures, 14 cm wide", len(shown) == 2 and all(abs(w - 14 / 2.54 * 96) < 2 for w in shown), shown)
    check("printed: no buttons", not element("save-results").is_displayed() and not element("worksheet").is_displayed())
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})

    # The saved file: the desktop's bytes.
    element("save-results").click()
    saved = os.path.join(downloads, "results.txt")
    wait.until(lambda d: os.path.exists(saved) and os.path.getsize(saved) > 0)
    time.sleep(0.5)
    expected = desktop_report(["100", "15", "20", "70"], "Patient A") + ["-" * 70] + \
        desktop_report(["100", "15", "20", "85"], "Patient A")
    with open(saved, "rb") as f:
        data = f.read()
    check("the saved file is Windows-1252 with CR LF, as the desktop's",
          data == "".join(line + "\r\n" for line in expected).encode("cp1252"))

    # A refusal: SD 0, its message, and the focus on the field, selected.
    element("return").click()
    element("entry2").click()
    js("document.getElementById('entry2').select()")
    type_keys("0")
    element("compute").click()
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
       " const now = performance.now(); window.gaps.push(now - last); last = now; }, 20);")
    started = time.time()
    js("document.getElementById('compute').click(); document.getElementById('compute').click();")
    wait.until(lambda d: not element("busy").get_attribute("hidden") or len(report_texts()) > 2)
    check("the busy indicator shows", not element("busy").get_attribute("hidden"))
    wait_for_reports(3)
    first_done = time.time() - started
    wait.until(lambda d: len(report_texts()) == 4)
    gaps = js("clearInterval(window.ticking); return window.gaps")
    check("the second press was queued, not lost", len(report_texts()) == 4)
    print("heavy input 0 1 1001 989.3: report after %.2f s; longest pause of the page's timer %.0f ms"
          % (first_done, max(gaps)))
    heavy = report_texts()[2].split("\n")
    check("the heavy report", heavy == desktop_report(["0", "1", "1001", "989.3"], "Patient A"))
    check_picture(2, heavy, ["0", "1", "1001", "989.3"])

    # "Auswahl drucken" without a selection warns and prints nothing.
    js("window.getSelection().removeAllRanges()")
    driver.find_element(By.CSS_SELECTOR, "#print-menu summary").click()
    element("print-selection").click()
    check("printing no selection warns", close_box() == "You have not selected any text.")
    # "Ergebnis löschen": the text goes, and the pictures with it; the next
    # report starts the text, without a divider.
    element("clear-results").click()
    check("Ergebnis löschen takes the pictures away", js("return document.querySelectorAll('#results svg').length") == 0)
    element("return").click()
    js("document.getElementById('entry4').value = '70'")
    element("compute").click()
    wait_for_reports(1)
    check("after Ergebnis löschen the report has no divider",
          js("return document.querySelectorAll('#results .report-divider').length") == 0)
    check("and its own picture", pictures() == [1])

    # After a reload the sample is back; "Daten löschen" removes it.
    open_page()
    values = [element("entry%d" % k).get_attribute("value") for k in range(1, 5)]
    check("after a reload the sample is back", values == ["0", "1", "1001", ""], values)
    check("the focus is on the score", active_id() == "entry4")
    if SHOTS:
        driver.save_screenshot(os.path.join(SHOTS, "page-worksheet.png"))
    element("clear-data").click()
    check("Daten löschen empties the rows", all(element("entry%d" % k).get_attribute("value") == "" for k in range(1, 5)))
    check("and puts the focus on row 1", active_id() == "entry1")
    open_page()
    check("after a reload nothing is kept", element("entry1").get_attribute("value") == "" and active_id() == "entry1")

    # Ende, answered No, leaves the worksheet as it was.
    element("exit").click()
    check("Ende asks", close_box("No") == "Programm beenden?")
    check("No keeps the worksheet", not element("worksheet").get_attribute("hidden"))

    more_analyses()
    two_tasks()

    # Nothing was fetched, and the console is clean.
    requests = js("return performance.getEntriesByType('resource').map(e => e.name)")
    check("the page fetched nothing", requests == [], requests)
    problems = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
    check("no errors in the console", problems == [], problems)
finally:
    driver.quit()
    shutil.rmtree(downloads, ignore_errors=True)
    shutil.rmtree(profile, ignore_errors=True)

finish()
