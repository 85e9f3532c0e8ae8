"""The page's test drives three browser engines through one small interface:

    Chromium   Selenium and chromedriver, headless
    WebKitGTK  Selenium and WebKitWebDriver (MiniBrowser), on an X display
    Firefox    WebDriver BiDi, which Firefox speaks itself on its remote port,
               through the short client below (no geckodriver is needed)

Scripts are function bodies that see their arguments as `arguments`, as in
Selenium; elements are named by CSS selectors. Pointer and keys go through
the engines' input actions, as a person's would; coordinates are CSS pixels
of the viewport. Every engine gets a German browser language.
"""
import asyncio
import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

# WebDriver's codes for keys that are not characters (Selenium's Keys).
TAB, ENTER, ESCAPE, CONTROL, SHIFT, BACKSPACE = "\ue004", "\ue007", "\ue00c", "\ue009", "\ue008", "\ue003"
MODIFIERS = (CONTROL, SHIFT)

CENTER = ("const e = document.querySelector(arguments[0]); e.scrollIntoView({block: 'nearest'});"
          "const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]")


class Browser:
    name = ""
    # Return and Space on a focused control activate it. Firefox's BiDi keys
    # move the focus (Tab) and type, but a control does not act on them.
    keys_activate = True
    # Shift+Tab reaches the page as Shift and Tab (WebKitWebDriver sends GTK's
    # left tab, which the page sees as an unidentified key).
    shift_tab = True
    can_print_pdf = False
    can_emulate_touch = False
    can_name_elements = False  # the accessible name as the engine computes it

    def click(self, selector):
        x, y = self.js(CENTER, selector)
        self.pointer([("move", x, y), ("down",), ("up",)])

    def drag(self, x1, y1, x2, y2):
        """Presses the mouse at one point, moves it in steps to the other, and lets go."""
        steps = [("move", x1, y1), ("down",)]
        for k in range(1, 6):
            steps.append(("move", x1 + (x2 - x1) * k / 5, y1 + (y2 - y1) * k / 5))
        steps.append(("up",))
        self.pointer(steps)


class SeleniumBrowser(Browser):
    def __init__(self, driver):
        from selenium.webdriver.common.action_chains import ActionChains
        self.driver = driver
        self.ActionChains = ActionChains

    def open(self, url):
        self.driver.get(url)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def keys(self, *keys):
        self.driver.switch_to.active_element.send_keys(*keys)

    def pointer(self, steps):
        chain = self.ActionChains(self.driver)
        action = chain.w3c_actions.pointer_action
        for step in steps:
            if step[0] == "move":
                action.move_to_location(int(round(step[1])), int(round(step[2])))
            elif step[0] == "down":
                action.pointer_down()
            else:
                action.pointer_up()
        chain.perform()

    def accessible_name(self, selector):
        from selenium.webdriver.common.by import By
        return self.driver.find_element(By.CSS_SELECTOR, selector).accessible_name

    def screenshot(self, path):
        self.driver.save_screenshot(path)

    def resize(self, width, height):
        self.driver.set_window_size(width, height)

    def console_errors(self):
        return []

    def quit(self):
        self.driver.quit()


class Chromium(SeleniumBrowser):
    name = "Chromium"
    can_print_pdf = True
    can_emulate_touch = True
    can_name_elements = True

    def __init__(self, downloads):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        self.profile = tempfile.mkdtemp()
        options = webdriver.ChromeOptions()
        for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         "--lang=de-DE", "--window-size=900,760", "--user-data-dir=" + self.profile):
            options.add_argument(argument)
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        options.add_experimental_option("prefs", {"intl.accept_languages": "de-DE,de",
                                                  "download.default_directory": downloads,
                                                  "download.prompt_for_download": False})
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
        super().__init__(webdriver.Chrome(service=service, options=options))

    def resize(self, width, height):
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.driver.set_window_size(width, height)

    def emulate_phone(self, width, height, touch=True):
        """A phone's screen, a touch screen as its only pointer, and German."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 2, "mobile": True})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [
            {"name": "pointer", "value": "coarse" if touch else "fine"},
            {"name": "hover", "value": "none" if touch else "hover"}]})
        self.driver.execute_cdp_cmd("Emulation.setLocaleOverride", {"locale": "de-DE"})

    def end_phone(self):
        for command in ("Emulation.clearDeviceMetricsOverride", "Emulation.setLocaleOverride"):
            self.driver.execute_cdp_cmd(command, {})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    def print_pdf(self, path, paper):
        width, height = {"A4": (21.0, 29.7), "Letter": (21.59, 27.94)}[paper]
        answer = self.driver.execute_cdp_cmd("Page.printToPDF", {
            "paperWidth": width / 2.54, "paperHeight": height / 2.54, "preferCSSPageSize": True,
            "printBackground": False})
        with open(path, "wb") as f:
            f.write(base64.b64decode(answer["data"]))

    def console_errors(self):
        return [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]

    def quit(self):
        super().quit()
        shutil.rmtree(self.profile, ignore_errors=True)


class WebKitGTK(SeleniumBrowser):
    """WebKitWebDriver starts MiniBrowser, which needs an X display (DISPLAY)."""
    name = "WebKitGTK"
    shift_tab = False

    def __init__(self, downloads):
        from selenium import webdriver
        options = webdriver.WebKitGTKOptions()
        options.binary_location = self.minibrowser()
        options.add_argument("--automation")
        # The driver and the browser it starts take the language from the environment.
        before = {k: os.environ.get(k) for k in ("LANG", "LANGUAGE")}
        os.environ.update(LANG="de_DE.UTF-8", LANGUAGE="de_DE:de")
        try:
            driver = webdriver.WebKitGTK(executable_path=shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver",
                                         options=options)
        finally:
            for k, v in before.items():
                if v is None:
                    os.environ.pop(k, None)
                else:
                    os.environ[k] = v
        super().__init__(driver)
        self.resize(900, 760)

    def keys(self, *keys):
        # Keys through input actions: the element's own send-keys does not
        # always reach WebKit's focus navigation from a non-editable element.
        chain, held = self.ActionChains(self.driver), []
        for key in keys:
            for ch in key:
                if ch in MODIFIERS:
                    chain.key_down(ch)
                    held.append(ch)
                else:
                    chain.key_down(ch).key_up(ch)
        for ch in reversed(held):
            chain.key_up(ch)
        chain.perform()

    @staticmethod
    def minibrowser():
        for folder in ("webkit2gtk-4.1", "webkit2gtk-4.0", "webkitgtk-6.0"):
            path = os.path.join("/usr/lib/x86_64-linux-gnu", folder, "MiniBrowser")
            if os.path.exists(path):
                return path
        raise RuntimeError("MiniBrowser is missing (package webkit2gtk-driver)")


class BiDiError(RuntimeError):
    pass


class Firefox(Browser):
    """Firefox ESR driven over WebDriver BiDi on its own remote port."""
    name = "Firefox"
    can_print_pdf = True
    keys_activate = False

    def __init__(self, downloads):
        import websockets
        self.profile = tempfile.mkdtemp()
        prefs = {"intl.accept_languages": "de-DE, de", "intl.locale.requested": "de-DE",
                 "browser.download.dir": downloads, "browser.download.folderList": 2,
                 "browser.download.useDownloadDir": True, "browser.download.always_ask_before_handling_new_types": False,
                 "browser.shell.checkDefaultBrowser": False, "datareporting.policy.dataSubmissionEnabled": False,
                 "app.update.auto": False, "browser.startup.page": 0, "network.proxy.type": 0,
                 "toolkit.telemetry.reportingpolicy.firstRun": False, "browser.aboutwelcome.enabled": False}
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for key, value in prefs.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(key), json.dumps(value)))
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        binary = shutil.which("firefox-esr") or shutil.which("firefox")
        self.log = open(os.path.join(self.profile, "firefox.log"), "w")
        self.process = subprocess.Popen([binary, "--headless", "--no-remote", "--profile", self.profile,
                                         "--remote-debugging-port=%d" % port, "about:blank"],
                                        stdout=self.log, stderr=subprocess.STDOUT,
                                        env=dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1", LANG="de_DE.UTF-8"))
        self.loop = asyncio.new_event_loop()
        asyncio.set_event_loop(self.loop)
        self.next_id = 0
        self.events = []
        deadline = time.time() + 60
        while True:
            try:
                self.socket = self.loop.run_until_complete(self.connect(websockets, port))
                break
            except (OSError, websockets.exceptions.InvalidHandshake):
                if time.time() > deadline or self.process.poll() is not None:
                    raise RuntimeError("Firefox did not open its remote port")
                time.sleep(0.2)
        self.command("session.new", {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": False}}})
        self.command("session.subscribe", {"events": ["log.entryAdded"]})
        self.context = self.command("browsingContext.getTree", {})["contexts"][0]["context"]
        self.resize(900, 760)

    @staticmethod
    async def connect(websockets, port):
        return await websockets.connect("ws://127.0.0.1:%d/session" % port, max_size=None, max_queue=None)

    def command(self, method, params):
        self.next_id += 1
        ident = self.next_id

        async def exchange():
            await self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
            while True:
                message = json.loads(await asyncio.wait_for(self.socket.recv(), 120))
                if message.get("id") == ident:
                    return message
                if message.get("type") == "event":
                    self.events.append(message)

        message = self.loop.run_until_complete(exchange())
        if message.get("type") == "error":
            raise BiDiError("%s: %s %s" % (method, message.get("error"), message.get("message")))
        return message["result"]

    def open(self, url):
        self.command("browsingContext.navigate", {"context": self.context, "url": url, "wait": "complete"})

    @staticmethod
    def value(remote):
        kind = remote.get("type")
        if kind in ("undefined", "null"):
            return None
        if kind in ("string", "boolean"):
            return remote["value"]
        if kind == "number":
            v = remote["value"]
            return v if not isinstance(v, str) else float(v.replace("Infinity", "inf"))
        if kind == "array":
            return [Firefox.value(v) for v in remote.get("value", [])]
        if kind == "object":
            return {k: Firefox.value(v) for k, v in remote.get("value", [])}
        return remote

    def js(self, script, *args):
        arguments = [{"type": "array", "value": [self.local(a) for a in args]}]
        answer = self.command("script.callFunction", {
            "functionDeclaration": "async function (args) { return await (function () {\n%s\n}).apply(null, args); }" % script,
            "arguments": arguments, "target": {"context": self.context}, "awaitPromise": True,
            "resultOwnership": "none"})
        if answer["type"] == "exception":
            raise BiDiError(answer["exceptionDetails"].get("text"))
        return self.value(answer["result"])

    @staticmethod
    def local(v):
        if v is None:
            return {"type": "null"}
        if isinstance(v, bool):
            return {"type": "boolean", "value": v}
        if isinstance(v, (int, float)):
            return {"type": "number", "value": v}
        if isinstance(v, str):
            return {"type": "string", "value": v}
        return {"type": "array", "value": [Firefox.local(x) for x in v]}

    def keys(self, *keys):
        actions, held = [], []
        for key in keys:
            for ch in key:
                if ch in MODIFIERS:
                    actions.append({"type": "keyDown", "value": ch})
                    held.append(ch)
                else:
                    actions += [{"type": "keyDown", "value": ch}, {"type": "keyUp", "value": ch}]
        actions += [{"type": "keyUp", "value": ch} for ch in reversed(held)]
        self.command("input.performActions", {"context": self.context, "actions": [
            {"type": "key", "id": "keyboard", "actions": actions}]})

    def pointer(self, steps):
        actions = []
        for step in steps:
            if step[0] == "move":
                actions.append({"type": "pointerMove", "x": int(round(step[1])), "y": int(round(step[2])),
                                "origin": "viewport", "duration": 20})
            else:
                actions.append({"type": "pointerDown" if step[0] == "down" else "pointerUp", "button": 0})
        self.command("input.performActions", {"context": self.context, "actions": [
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": actions}]})
        self.command("input.releaseActions", {"context": self.context})

    def accessible_name(self, selector):
        return None

    def screenshot(self, path):
        answer = self.command("browsingContext.captureScreenshot", {"context": self.context})
        with open(path, "wb") as f:
            f.write(base64.b64decode(answer["data"]))

    def print_pdf(self, path, paper):
        width, height = {"A4": (21.0, 29.7), "Letter": (21.59, 27.94)}[paper]
        answer = self.command("browsingContext.print", {"context": self.context, "page": {"width": width, "height": height}})
        with open(path, "wb") as f:
            f.write(base64.b64decode(answer["data"]))

    def resize(self, width, height):
        self.command("browsingContext.setViewport", {"context": self.context,
                                                      "viewport": {"width": width, "height": height}})

    def console_errors(self):
        return [e["params"] for e in self.events
                if e.get("method") == "log.entryAdded" and e["params"].get("level") == "error"]

    def quit(self):
        try:
            self.command("session.end", {})
        except Exception:
            pass
        try:
            self.loop.run_until_complete(self.socket.close())
        except Exception:
            pass
        self.process.terminate()
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


ENGINES = {"chromium": Chromium, "webkitgtk": WebKitGTK, "firefox": Firefox}
