#!/usr/bin/python3
"""The power planner and the Bayesian choice of "Weitere Auswertungen" in a
real headless Chromium, used as a person uses them: the section opened, the
fields typed, the buttons pressed, the result and the curve read, the progress
note seen and a long run cancelled.

    more_page_test.py PAGE_HTML NATIVE_REPORT [SCREENSHOT_DIR]

The browser's language is German: the page shows the decimal comma. Its
results are compared with tavelkor-report's ("power", "power --plot -",
"bayes") with the comma put in: the same seed gives the same printed figures
in the page as natively. The times of a planner's scan of n = 3 ... 10 000 and
of a Bayesian run of 10^6 draws, as the page takes them, are printed.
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
from selenium.webdriver.support.ui import Select, WebDriverWait

from checks import check, finish

PAGE, NATIVE = os.path.abspath(sys.argv[1]), sys.argv[2]
SHOTS = sys.argv[3] if len(sys.argv) > 3 else None


def german(text):
    """Numbers with the decimal comma, as the German page shows them."""
    return re.sub(r"(\d)\.(\d)", r"\1,\2", text)


def native(*arguments):
    out = subprocess.run([NATIVE] + list(arguments), capture_output=True, check=True)
    return out.stdout.decode("utf-8")


def native_lines(*arguments):
    return [german(line) for line in native(*arguments).split("\n") if line != ""]


profile = tempfile.mkdtemp()
options = webdriver.ChromeOptions()
for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--lang=de-DE", "--window-size=900,1000", "--user-data-dir=" + profile):
    options.add_argument(argument)
options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
options.add_experimental_option("prefs", {"intl.accept_languages": "de-DE,de"})
driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)
wait = WebDriverWait(driver, 120)


def js(script, *args):
    return driver.execute_script(script, *args)


def element(id_):
    return driver.find_element(By.ID, id_)


def open_page():
    driver.get("file://" + PAGE)
    WebDriverWait(driver, 30).until(lambda d: js("return document.body.dataset.ready === 'true'"))
    js("localStorage.clear()")


def open_more():
    more = element("more")
    if more.get_attribute("open") is None:
        more.find_element(By.TAG_NAME, "summary").click()


def fill(id_, text):
    """Types text over what the field holds (selected first, as a
    double-click or Shift+Home would)."""
    field = element(id_)
    field.click()
    js("arguments[0].select()", field)
    field.send_keys(text if text else Keys.BACKSPACE)


def box_text():
    wait.until(lambda d: not element("box-backdrop").get_attribute("hidden"))
    return element("box-text").text


def close_box():
    text = box_text()
    for b in element("box-buttons").find_elements(By.TAG_NAME, "button"):
        if b.text == "OK":
            b.click()
    wait.until(lambda d: element("box-backdrop").get_attribute("hidden"))
    return text


def time_next_click(button, watched):
    """Notes, in the page, when the next click on the button comes and when
    the watched element next changes: the page's own time for the work."""
    js("window.__clicked = window.__changed = null;"
       "document.getElementById(arguments[0]).addEventListener('click',"
       "  () => { window.__clicked = performance.now(); }, { once: true, capture: true });"
       "new MutationObserver((m, o) => { window.__changed = performance.now(); o.disconnect(); })"
       "  .observe(document.getElementById(arguments[1]), { childList: true, subtree: true, characterData: true });",
       button, watched)


def page_seconds():
    return js("return window.__changed !== null && window.__clicked !== null ?"
              " (window.__changed - window.__clicked) / 1000 : null")


def report_texts():
    return js("return [...document.querySelectorAll('#results .report-text')].map(p => p.textContent)")


# ---------------------------------------------------------------------------
# The planner


def plan(mean, sd, score, alpha="0,05", alternative="less", case="random", n=None, target=None, max_n=None,
         press=True):
    fill("plan-mean", mean)
    fill("plan-sd", sd)
    fill("plan-score", score)
    fill("plan-alpha", alpha)
    Select(element("plan-alternative")).select_by_value(alternative)
    Select(element("plan-case")).select_by_value(case)
    if target is None:
        element("plan-mode-n").click()
        fill("plan-n", n)
    else:
        element("plan-mode-target").click()
        fill("plan-target", target)
        fill("plan-max-n", max_n or "10000")
    if press:
        forget_result()
        element("plan-compute").click()


def forget_result():
    """Hides the last result, so that the next one is seen to come."""
    js("document.getElementById('plan-result').hidden = true")


def plan_done():
    wait.until(lambda d: element("plan-compute").is_enabled() and
               (not element("plan-result").get_attribute("hidden") or element("plan-status").text))


def plan_result():
    return element("plan-result").get_attribute("textContent").split("\n")


def curve_texts():
    return js("return [...document.querySelectorAll('#plan-curve svg text')].map(t => t.textContent)")


def native_curve_texts(*arguments):
    svg = native("power", *arguments, "--plot", "-")
    return [german(html.unescape(t)) for t in re.findall(r"<text[^>]*>([^<]*)</text>", svg)]


def planner():
    open_page()
    open_more()
    planner_box = element("planner")
    check("planner: in the section, below its other inputs",
          planner_box.location["y"] > element("more-controls").location["y"], planner_box.location)

    # One n: the power, the heading of the command line, and the curve with
    # that n marked, with the decimal comma.
    plan("100", "15", "70", alpha="0,1", n="10")
    plan_done()
    result = [line for line in plan_result() if line != ""]
    expected = native_lines("power", "--mean", "100", "--sd", "15", "--score", "70", "--n", "10", "--alpha", "0.1")
    check("planner: one n gives the command line's text, with the comma", result == expected, (result, expected))
    check("planner: the power is there", any(line.startswith(" Power bei n = 10: 0,") for line in result), result)
    texts = curve_texts()
    native_texts = native_curve_texts("--mean", "100", "--sd", "15", "--score", "70", "--n", "10", "--alpha", "0.1")
    check("planner: the curve is the core's, with the comma", texts == native_texts, (texts, native_texts))
    svg = element("plan-curve").find_element(By.TAG_NAME, "svg")
    check("planner: the curve is drawn", svg.size["width"] > 300 and svg.size["height"] > 150, svg.size)
    check("planner: the curve is named for a screen reader",
          js("const s = arguments[0]; const ids = (s.getAttribute('aria-labelledby') || '').split(' ');"
             "return ids.length > 0 && ids.every(id => document.getElementById(id));", svg))

    # A target in the non-monotone fixed case: n = 8 reaches 0.3.
    plan("0", "1", "-1,6", case="fixed", target="0,3")
    plan_done()
    result = [line for line in plan_result() if line != ""]
    expected = native_lines("power", "--mean", "0", "--sd", "1", "--score", "-1.6", "--case", "fixed",
                            "--target-power", "0.3")
    check("planner: the n needed, as the command line finds it", result == expected, (result, expected))
    check("planner: n = 8 for d = -1.6, target 0.3",
          any("Power von mindestens 0,3: n = 8" in line for line in result), result)
    texts = curve_texts()
    native_texts = native_curve_texts("--mean", "0", "--sd", "1", "--score", "-1.6", "--case", "fixed",
                                      "--target-power", "0.3")
    check("planner: the target's curve is the core's", texts == native_texts, (texts, native_texts))
    if SHOTS:
        driver.set_window_size(900, 2000)
        element("planner").screenshot(os.path.join(SHOTS, "page-planner.png"))
        driver.set_window_size(900, 1000)

    # Return in a field computes, as the button does.
    plan("100", "15", "70", n="12", press=False)
    forget_result()
    element("plan-n").send_keys(Keys.RETURN)
    plan_done()
    check("planner: Return in a field computes", " Power bei n = 12: " + native_lines(
        "power", "--mean", "100", "--sd", "15", "--score", "70", "--n", "12")[-1].split(": ")[1] in plan_result(),
        plan_result())

    # The scan of n = 3 ... 10 000 (a target never reached): a progress note
    # while it runs, the highest power at the end, and its time.
    plan("0", "1", "-1,6", case="fixed", target="0,9", press=False)
    time_next_click("plan-compute", "plan-result")
    start = time.monotonic()
    element("plan-compute").click()
    notes = set()
    while not (element("plan-compute").is_enabled() and not element("plan-status").text):
        notes.add(element("plan-status").text)
        if time.monotonic() - start > 120:
            break
        time.sleep(0.02)
    seconds = time.monotonic() - start
    print("planner: the scan of n = 3 ... 10 000 took %.2f s in Chromium (the page's own time: %s s)"
          % (seconds, page_seconds()))
    result = plan_result()
    check("planner: an unreached target says so, with the highest power",
          any("wird für kein n von 3 bis 10000 erreicht" in line for line in result), result)
    check("planner: a long scan shows the n reached",
          any(re.match(r"Berechnung läuft … n = \d+ von 10000", t) for t in notes) or seconds < 0.3, notes)
    check("planner: the button is usable again", element("plan-compute").is_enabled())

    # A very long scan (up to n = 10^6) holds up nothing: "Berechnen" gives
    # its report meanwhile; and "Abbrechen" ends it, leaving the planner ready.
    plan("0", "1", "-1,6", case="fixed", target="0,9", max_n="1000000")
    wait.until(lambda d: re.match(r"Berechnung läuft … n = \d+ von 1000000", element("plan-status").text))
    check("planner: a cancel button while it runs", element("plan-cancel").is_displayed())
    enter_worksheet(["100", "15", "20", "70"])
    element("compute").click()
    wait.until(lambda d: len(report_texts()) == 1)
    check("planner: Berechnen gives its report during a long scan", "ERGEBNIS" in report_texts()[0])
    element("return").click()
    open_more()
    check("planner: the scan still runs", element("plan-cancel").is_displayed() and
          not element("plan-compute").is_enabled())
    element("plan-cancel").click()
    wait.until(lambda d: element("plan-compute").is_enabled())
    check("planner: cancelled, and said so", element("plan-status").text == "Abgebrochen." and
          not element("plan-cancel").is_displayed(), element("plan-status").text)
    check("planner: the focus back on its button", js("return document.activeElement.id") == "plan-compute")
    plan("100", "15", "70", alpha="0,1", n="10")
    plan_done()
    check("planner: computes again after a cancel", " Power bei n = 10: 0,703903272" in plan_result(), plan_result())

    # Refused inputs: the core's message naming the input and its range, and
    # the field to put right gets the focus; nothing is computed.
    cases = [
        (dict(mean="100", sd="0", score="70", n="10"), "plan-sd",
         "Standardabweichung: Die Standardabweichung 0 ist nicht erlaubt: sie muss größer als 0"),
        (dict(mean="100", sd="15", score="70", alpha="0,6", n="10"), "plan-alpha",
         "höchstens 0,5 sein"),
        (dict(mean="100", sd="15", score="70", n="2"), "plan-n", "von 3 bis 1000000"),
        (dict(mean="100", sd="15", score="70", target="1"), "plan-target", "kleiner als 1"),
        (dict(mean="100", sd="15", score="70", target="0,8", max_n="2000000"), "plan-max-n", "von 3 bis 1000000"),
        (dict(mean="1.000", sd="15", score="70", n="10"), "plan-mean", "ist keine Zahl"),
    ]
    element("plan-result").get_attribute("textContent")
    for values, field, message in cases:
        js("document.getElementById('plan-result').textContent = ''")
        plan(**values)
        status = element("plan-status").text
        check("planner: refused %s" % field, message in status and js(
            "return document.getElementById('plan-status').classList.contains('refused')"), status)
        check("planner: the focus on %s" % field, js("return document.activeElement.id") == field,
              js("return document.activeElement.id"))
        check("planner: nothing computed for %s" % field, element("plan-result").get_attribute("textContent") == "")


# ---------------------------------------------------------------------------
# The Bayesian choice


def enter_worksheet(values):
    for k, text in enumerate(values, start=1):
        fill("entry%d" % k, text)


def bayes():
    open_page()
    open_more()
    check("bayes: frequentist at first", element("method-frequentist").is_selected() and
          element("bayes-options").get_attribute("hidden") is not None)
    element("method-bayes").click()
    check("bayes: its draws and seed are shown", element("bayes-options").is_displayed())
    check("bayes: one-sided is not offered", not element("more-one-sided").is_enabled())
    values = ["100", "15", "20", "70"]
    enter_worksheet(values)
    if SHOTS:
        driver.set_window_size(900, 2000)
        element("worksheet").screenshot(os.path.join(SHOTS, "page-bayes-choice.png"))
        driver.set_window_size(900, 1000)

    # 10^6 draws (the default): the progress note, then the command line's
    # report with the same seed, with the comma.
    time_next_click("compute", "results")
    start = time.monotonic()
    element("compute").click()
    while not element("worksheet").get_attribute("hidden"):
        if time.monotonic() - start > 120:
            break
        time.sleep(0.02)
    seconds = time.monotonic() - start
    print("bayes: 10^6 draws took %.2f s in Chromium, Berechnen to the report (the page's own time: %s s)"
          % (seconds, page_seconds()))
    reports = report_texts()
    expected = native_lines("bayes", *values)
    got = [line for line in reports[-1].split("\n") if line != ""] if reports else []
    check("bayes: the report is the command line's, same seed, same figures", got == expected, (got, expected))
    check("bayes: the report states seed and draws", any("1000000 Ziehungen, Startwert 20250611" in line
                                                          for line in got), got)
    if SHOTS:
        driver.save_screenshot(os.path.join(SHOTS, "page-bayes.png"))

    # Another seed, level and direction: again the command line's figures.
    element("return").click()
    open_more()
    Select(element("more-level")).select_by_value("0.9")
    Select(element("more-alternative")).select_by_value("greater")
    fill("bayes-draws", "1e5")
    fill("bayes-seed", "7")
    enter_worksheet(["100", "15", "20", "130"])
    element("compute").click()
    wait.until(lambda d: len(report_texts()) == 2 and element("worksheet").get_attribute("hidden"))
    got = [line for line in report_texts()[-1].split("\n") if line != ""]
    expected = native_lines("bayes", "--level", "0.9", "--alternative", "greater", "--seed", "7", "--draws", "1e5",
                            "100", "15", "20", "130")
    check("bayes: seed 7, 90%, greater: the command line's figures", got == expected, (got, expected))

    # A refused number of draws: the core's message, the focus on the field.
    element("return").click()
    open_more()
    fill("bayes-draws", "5000")
    element("compute").click()
    text = close_box()
    check("bayes: too few draws refused with the range", "10000 (1e4) bis 100000000 (1e8)" in text, text)
    check("bayes: the focus on the draws", js("return document.activeElement.id") == "bayes-draws")
    fill("bayes-seed", "-1")
    fill("bayes-draws", "1e6")
    element("compute").click()
    text = close_box()
    check("bayes: a negative seed refused", "Startwert" in text, text)

    # A long run (10^8 draws) cancelled: the page is as before, at once.
    fill("bayes-seed", "20250611")
    fill("bayes-draws", "1e8")
    element("compute").click()
    wait.until(lambda d: element("busy-cancel").is_displayed() and
               re.match(r"Ziehungen: \d+ %", element("busy-text").text))
    check("bayes: a long run shows its progress and a cancel button", True)
    element("busy-cancel").click()
    start = time.monotonic()
    wait.until(lambda d: not element("busy").is_displayed())
    print("bayes: cancelled after %.2f s" % (time.monotonic() - start))
    check("bayes: after the cancel, the worksheet stays, no report",
          element("results-view").get_attribute("hidden") is not None and len(report_texts()) == 2)
    check("bayes: the focus back on Berechnen", js("return document.activeElement.id") == "compute")
    # Usable again: the frequentist analysis at once.
    element("method-frequentist").click()
    element("compute").click()
    wait.until(lambda d: len(report_texts()) == 3)
    check("bayes: after a cancel the page computes again", "Bayes" not in report_texts()[-1]
          and "ERGEBNIS" in report_texts()[-1])


try:
    planner()
    bayes()
finally:
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)
finish()
