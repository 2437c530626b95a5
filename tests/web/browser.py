"""The page in a real browser: Debian's chromium, headless, driven through
chromium-driver by Selenium, on a fresh profile that fetches nothing of its
own; and what the tests read back from it (the page's JavaScript face, the
network log, the processor time, pictures as PNG).

Run with /usr/bin/python3, where Debian's python3-selenium is.
"""
import base64
import json
import os
import shutil
import struct
import tempfile
import time
import zlib
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

ROWS, COLUMNS = 25, 80
SCREEN_BYTES = ROWS * COLUMNS * 2
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"


class Browser:
    """One headless chromium; quit() ends it and removes its profile."""

    def __init__(self, width: int = 1320, height: int = 1000):
        self.profile = tempfile.mkdtemp(prefix="languide-chromium-")
        options = webdriver.ChromeOptions()
        for argument in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "--disable-extensions", "--disable-default-apps",
                         f"--window-size={width},{height}", f"--user-data-dir={self.profile}"):
            options.add_argument(argument)
        # Chromium's sandbox refuses to start as root, and only there is it left out.
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)

    def quit(self) -> None:
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def open(self, url: str, timeout: float = 20) -> float:
        """Opens `url` afresh and waits until the program waits for a key or
        ends; the milliseconds from the start of the navigation to then."""
        self.driver.get("about:blank")  # else a new fragment alone loads nothing
        self.driver.get(url)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            state = self.script("return window.languide ? [languide.waiting(), languide.status(),"
                                " performance.now()] : [false, null, 0]")
            if state[0] or state[1] is not None:
                return state[2]
            time.sleep(0.01)
        raise AssertionError(f"{url}: the program never waited for a key; log: {self.console()}")

    def script(self, text: str, *arguments):
        return self.driver.execute_script(text, *arguments)

    def cells(self) -> bytes:
        return bytes(self.script("return Array.from(languide.cells())"))

    def waiting(self) -> bool:
        return self.script("return languide.waiting()")

    def status(self):
        return self.script("return languide.status()")

    def key(self, code: int) -> None:
        self.script("languide.key(arguments[0])", code)

    def wait_for(self, condition: str, timeout: float = 20) -> None:
        wait_until(self.script, condition, timeout, lambda: f"log: {self.console()}")

    def console(self) -> list:
        return self.driver.get_log("browser")

    def requests(self) -> list[str]:
        """The URLs of every request the browser sent since the last call."""
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        return urls

    def task_seconds(self) -> float:
        """The processor time the page's main thread has spent on tasks."""
        self.driver.execute_cdp_cmd("Performance.enable", {})
        metrics = self.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
        return next(m["value"] for m in metrics if m["name"] == "TaskDuration")

    def webassembly(self) -> dict:
        """What the page holds of WebAssembly, found on its heap through the
        DevTools protocol (which collects the garbage first): how many
        instances, and the size of each memory in bytes."""
        def live(prototype: str) -> str:
            found = self.driver.execute_cdp_cmd("Runtime.evaluate", {"expression": prototype})
            return self.driver.execute_cdp_cmd("Runtime.queryObjects", {
                "prototypeObjectId": found["result"]["objectId"]})["objects"]["objectId"]

        def value(objects: str, function: str):
            return self.driver.execute_cdp_cmd("Runtime.callFunctionOn", {
                "objectId": objects, "functionDeclaration": function, "returnByValue": True})["result"]["value"]
        return {"instances": value(live("WebAssembly.Instance.prototype"), "function () { return this.length; }"),
                "memories": value(live("WebAssembly.Memory.prototype"),
                                  "function () { return this.map((m) => m.buffer.byteLength); }")}

    def element_png(self, selector: str) -> bytes:
        return self.driver.find_element("css selector", selector).screenshot_as_png

    def cdp(self, method: str, **params):
        return self.driver.execute_cdp_cmd(method, params)

    def emulate(self, width: int, height: int, ratio: float = 1, touch: bool = False) -> None:
        """The page as a screen of `width` x `height` CSS px at `ratio` device
        pixels each shows it, a phone's (touch, a coarse pointer) or not."""
        self.cdp("Emulation.setDeviceMetricsOverride", width=width, height=height,
                 deviceScaleFactor=ratio, mobile=touch)
        self.cdp("Emulation.setTouchEmulationEnabled", enabled=touch, maxTouchPoints=5 if touch else 1)
        self.cdp("Emulation.setEmulatedMedia", features=[{"name": "pointer", "value": "coarse" if touch else ""}])

    def stop_emulating(self) -> None:
        self.cdp("Emulation.clearDeviceMetricsOverride")
        self.cdp("Emulation.setTouchEmulationEnabled", enabled=False)
        self.cdp("Emulation.setEmulatedMedia", features=[])

    def screenshot(self) -> bytes:
        """The viewport as it shows, in device pixels."""
        return base64.b64decode(self.cdp("Page.captureScreenshot", format="png")["data"])

    def node_id(self, selector: str) -> int:
        root = self.cdp("DOM.getDocument", depth=0)["root"]["nodeId"]
        return self.cdp("DOM.querySelector", nodeId=root, selector=selector)["nodeId"]

    def set_files(self, selector: str, paths: list) -> None:
        """Files chosen in the file input, as the file chooser gives them."""
        self.cdp("DOM.setFileInputFiles", nodeId=self.node_id(selector), files=[str(p) for p in paths])

    def ax_tree(self) -> list[dict]:
        """Chromium's accessibility tree of the page, as a screen reader has it."""
        self.cdp("Accessibility.enable")
        return self.cdp("Accessibility.getFullAXTree")["nodes"]


def wait_until(script, condition: str, timeout: float = 20, more=lambda: "") -> None:
    """Until the page's JavaScript `condition` holds, asked through `script`."""
    deadline = time.monotonic() + timeout
    while not script(f"return Boolean({condition})"):
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {condition}; {more()}")
        time.sleep(0.01)


def decode_png(data: bytes) -> tuple[int, int, list[bytes]]:
    """Width, height and rows of RGB pixels of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, chunks, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, f"PNG of a kind not read here: {header}"
    size = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * size
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - size] if x >= size else 0
            up, corner = previous[x], previous[x - size] if x >= size else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        previous = line
        rows.append(bytes(line[k] for x in range(width) for k in (x * size, x * size + 1, x * size + 2)))
    return width, height, rows


def file_url(path: Path, fragment: str = "") -> str:
    return Path(path).resolve().as_uri() + (f"#{fragment}" if fragment else "")
