"""The page in the two other browser engines: Firefox ESR, driven by
puppeteer-core (from npm) through WebDriver BiDi (firefox_bridge.js), and
WebKitGTK, its MiniBrowser driven through WebKitWebDriver by Selenium under
a virtual X display (Xvfb). Each takes scripts as Selenium's execute_script
does: a function's body, its arguments, its value (awaited) back.

Run with /usr/bin/python3, where Debian's python3-selenium is.
"""
import json
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
NODE_MODULES = os.environ.get("LANGUIDE_NODE_MODULES", "/usr/local/lib/languide-web/node_modules")
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


class Firefox:
    name = "Firefox ESR"

    def __init__(self):
        self.bridge = subprocess.Popen(
            ["node", str(HERE / "firefox_bridge.js")], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            text=True, env={**os.environ, "NODE_PATH": NODE_MODULES})
        self.answer()  # ready

    def answer(self):
        line = self.bridge.stdout.readline()
        if not line:
            raise AssertionError("firefox_bridge.js ended")
        reply = json.loads(line)
        if "error" in reply:
            raise AssertionError(f"Firefox: {reply['error']}")
        return reply["value"]

    def ask(self, **request):
        self.bridge.stdin.write(json.dumps(request) + "\n")
        self.bridge.stdin.flush()
        return self.answer()

    def get(self, url: str) -> None:
        self.ask(goto=url)

    def script(self, body: str, *arguments):
        return self.ask(script=body, args=list(arguments))

    def quit(self) -> None:
        self.bridge.stdin.close()
        try:
            self.bridge.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.bridge.kill()
            self.bridge.wait()
        self.bridge.stdout.close()


class WebKit:
    name = "WebKitGTK"

    def __init__(self):
        import warnings
        from selenium import webdriver
        from selenium.webdriver.webkitgtk.options import Options
        # Selenium 4.8's WebKitGTK driver passes options it has deprecated itself.
        warnings.filterwarnings("ignore", category=DeprecationWarning, module="selenium")
        self.runtime = tempfile.mkdtemp(prefix="languide-webkit-")
        # A display of its own: -displayfd gives a free number.
        read, write = os.pipe()
        self.display = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                         "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        options = Options()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")
        os.environ["DISPLAY"] = f":{number}"
        os.environ.setdefault("XDG_RUNTIME_DIR", self.runtime)
        self.driver = webdriver.WebKitGTK(executable_path=shutil.which("WebKitWebDriver"), options=options)
        self.driver.set_script_timeout(60)

    def get(self, url: str) -> None:
        self.driver.get("about:blank")
        self.driver.get(url)

    def script(self, body: str, *arguments):
        value = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            f" (async function () {{ {body} }}).apply(null, [...arguments].slice(0, -1))"
            ".then((value) => done({ value }), (error) => done({ error: String(error) }));", *arguments)
        if "error" in value:
            raise AssertionError(f"WebKitGTK: {value['error']}")
        return value.get("value")

    def quit(self) -> None:
        try:
            self.driver.quit()
        finally:
            self.display.terminate()
            self.display.wait()
            shutil.rmtree(self.runtime, ignore_errors=True)
