#!/usr/bin/python3
"""languide.html in headless chromium, opened from file://.

The journeys are the DOS program's (tests/dos/run_journeys.py), run through
the page's JavaScript face and through the in-memory backend
(memory_journey): every screen, as the program waits for each key and at
the end, must be the same cell for cell. At the end the page shows what the
PC would: the screen the program left with its standard output written on
it from the top left corner. The journey's diskette reaches the page as a
zip archive (made by zip) or a FAT image (made by mtools) through its file
input; the example diskette is the one inside the page.

  test_page.py --page languide.html --memory-journey memory_journey
               --diskette DIR --examples DIR --font PSF --work DIR
"""
import argparse
import base64
import functools
import gzip
import http.server
import re
import shutil
import struct
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE), str(HERE.parent / "dos"), str(HERE.parent / "support"),
                str(HERE.parent / "diskette")]
sys.dont_write_bytecode = True

import names_table  # noqa: E402
import pc_keys as keys  # noqa: E402
import run_journeys as dos  # noqa: E402
from browser import COLUMNS, ROWS, Browser, decode_png, file_url  # noqa: E402

ARGS = None
BROWSER = None
# The PC's colours by colour number.
PALETTE = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
           (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
           (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
           (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
PAGE_BYTES_TARGET = 200 * 1024
# How soon the start-up box must show once the page is asked for.
START_UP_MS = 1000
# The page's budget: its module's memory at most (src/web/CMakeLists.txt).
PAGE_MEMORY = 256 * 1024 * 1024
# How long a hostile archive may take to open or to end the program, with
# room to spare on a busy machine (each takes a few seconds at most).
HOSTILE_SECONDS = 30


def teletype(screen: bytes, output: bytes) -> bytes:
    """`output` written on `screen` as the BIOS's teletype does from the top
    left corner, each LF as the DOS program's CR LF; BEL shows nothing."""
    cells = bytearray(screen)
    row = column = 0

    def next_row():
        nonlocal row, column
        column, row = 0, row + 1
        if row == ROWS:
            cells[:] = cells[COLUMNS * 2:] + b"\x20\x07" * COLUMNS
            row = ROWS - 1

    for byte in output:
        if byte == 0x0A:
            next_row()
        elif byte == 0x0D:
            column = 0
        elif byte == 0x08:
            column = max(0, column - 1)
        elif byte != 0x07:
            cells[2 * (row * COLUMNS + column)] = byte
            column += 1
            if column == COLUMNS:
                next_row()
    return bytes(cells)


def memory_run(journey, diskette: Path, name: str) -> tuple[Path, list[bytes], int | None]:
    """The journey on the in-memory backend in a copy of `diskette` made
    for it (its folder): the screens it saw, and its status (None while it
    waits)."""
    folder, out = ARGS.work / name, ARGS.work / f"{name}.OUT"
    for old in (folder, out):
        shutil.rmtree(old, ignore_errors=True)
    dos.prepare(diskette, folder, journey)
    out.mkdir()
    subprocess.run([str(ARGS.memory_journey), "3", "KEYS.BIN", str(out)], cwd=folder, check=True,
                   timeout=60)
    (folder / "KEYS.BIN").unlink()
    screens, status, output = dos.results(out)
    if int(status) == dos.KEYS_RAN_OUT:
        return folder, screens, None
    screens[-1] = teletype(screens[-1], output)
    return folder, screens, int(status)


def send_source(path: Path) -> None:
    """Hands a diskette folder to the page's directory picker, an image or
    an archive to its file input. The page may read it later: the notice
    is marked first, so that the test can wait for the page to say
    something of its own."""
    BROWSER.script("document.getElementById('notice').textContent = 'not yet'")
    BROWSER.driver.find_element("css selector", "#folder" if path.is_dir() else "#file").send_keys(str(path))


def open_source(path: Path) -> None:
    """Opens a diskette source through the page, and waits until the program
    runs on it."""
    send_source(path)
    BROWSER.wait_for("languide.waiting() && document.getElementById('notice').textContent === ''")


def zipped(folder: Path) -> Path:
    archive = folder.with_suffix(".ZIP")
    archive.unlink(missing_ok=True)
    subprocess.run(["zip", "-q", "-r", "-X", str(archive), "."], cwd=folder, check=True)
    return archive


def imaged(folder: Path) -> Path:
    """A 1.44 MB FAT12 image holding `folder`, made by mtools."""
    image = folder.with_suffix(".IMG")
    image.unlink(missing_ok=True)
    subprocess.run(["mformat", "-C", "-f", "1440", "-i", str(image), "::"], check=True)
    files = sorted(folder.iterdir())
    subprocess.run(["mcopy", "-s", "-i", str(image), *map(str, files), "::"], check=True)
    return image


def nested_folders(path: Path, entries: int = 65535, depth: int = 440) -> None:
    """A zip of `entries` central records that all point at one local
    header, each naming a chain of `depth` folders of its own (61 MB)."""
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, 0, 0, 0, 1, 0) + b"F"
    central = bytearray()
    for k in range(entries):
        name = b"%04x/" % k + b"a/" * (depth - 1) + b"F"
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0, 0, 0, 0,
                               len(name), 0, 0, 0, 0, 0, 0) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, entries, entries, len(central), len(local), 0)
    path.write_bytes(local + central + end)


def many_members(path: Path, entries: int = 65535) -> None:
    """A zip of `entries` deflated members of one byte at its top and no
    MAINMENU.TXT (5.8 MB)."""
    import zipfile
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for k in range(entries):
            archive.writestr(f"{k:05d}", b"x")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *arguments) -> None:
        pass


def imagedisk(folder: Path) -> Path:
    """`folder` on a 1.44 MB image (imaged) written as an ImageDisk file by
    libdsk's dsktrans."""
    image = folder.with_suffix(".IMD")
    image.unlink(missing_ok=True)
    subprocess.run(["dsktrans", "-itype", "raw", "-otype", "imd", str(imaged(folder)), str(image)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return image


def three_diskettes(examples: Path) -> tuple[Path, Path]:
    """A folder of DISK1, DISK2 and DISK3 (DISK2 the example diskette, the
    others it with their name before its first main menu entry's text),
    and a zip of them made by Python's zipfile."""
    import zipfile
    holder, archive = ARGS.work / "three", ARGS.work / "THREE.ZIP"
    shutil.rmtree(holder, ignore_errors=True)
    for name in ("DISK1", "DISK2", "DISK3"):
        shutil.copytree(examples, holder / name)
        if name != "DISK2":
            menu = holder / name / "MAINMENU.TXT"
            menu.write_bytes(name.encode() + b" " + menu.read_bytes())
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as out:
        for file in sorted(holder.rglob("*")):
            if file.is_file():
                out.write(file, file.relative_to(holder).as_posix())
    return holder, archive


class Page(unittest.TestCase):
    def compare_journey(self, journey, diskette: Path, source=None) -> None:
        """Runs `journey` on the page (the diskette inside it, or `source`
        through the file input) and on the in-memory backend on `diskette`."""
        folder, expected, status = memory_run(journey, diskette, re.sub(r"\W+", "-", journey.name)[:48])
        BROWSER.open(file_url(ARGS.page))
        if source is not None:
            open_source(source(folder))
        for k, code in enumerate(journey.keys):
            self.assertTrue(BROWSER.waiting(), f"{journey.name}: the page does not wait at key {k}")
            self.assert_screen(BROWSER.cells(), expected[k], f"{journey.name}, screen {k}")
            BROWSER.key(code)
        self.assertEqual(BROWSER.status(), status, journey.name)
        self.assertEqual(BROWSER.waiting(), status is None, journey.name)
        self.assert_screen(BROWSER.cells(), expected[-1], f"{journey.name}, the last screen")

    def assert_screen(self, page: bytes, memory: bytes, what: str) -> None:
        if page != memory:
            self.fail(f"{what}: {dos.first_difference(page, memory)} (page, then memory)")

    def test_journeys_on_a_zip_and_an_image_through_the_file_input(self):
        for source in (zipped, imaged):
            for journey in dos.JOURNEYS:
                if "colour" in journey.modes and journey.diskette is None:
                    with self.subTest(f"{journey.name}, {source.__name__}"):
                        self.compare_journey(journey, ARGS.diskette, source)

    def test_every_entry_of_the_example_diskette_inside_the_page(self):
        journey = dos.Journey("the example diskette, every entry", dos.every_entry(ARGS.examples), 0)
        self.compare_journey(journey, ARGS.examples)

    def test_a_folder_picked_a_zip_with_a_folder_an_image_and_a_zip_of_images(self):
        def in_a_folder(folder: Path) -> Path:
            inner = folder.with_name(folder.name + "-zip")
            shutil.rmtree(inner, ignore_errors=True)
            shutil.copytree(folder, inner / "DRIVER")
            (inner / "AAA").mkdir()  # before DRIVER in name order, without MAINMENU.TXT
            return zipped(inner)
        journey = dos.Journey("a help file and the exit question",
                              [dos.SPACE, dos.DOWN, dos.ENTER, dos.PGDN, dos.ESC, dos.ESC, dos.ENTER], 0)
        def images_in_a_zip(folder: Path) -> Path:
            inner = folder.with_name(folder.name + "-images")
            shutil.rmtree(inner, ignore_errors=True)
            inner.mkdir()
            (inner / "0NOTE.TXT").write_bytes(b"not an image\r\n")
            empty = inner / "1EMPTY"  # an image without MAINMENU.TXT, before the diskette's
            empty.mkdir()
            (empty / "OTHER.TXT").write_bytes(b"another diskette\r\n")
            imaged(empty).rename(inner / "1EMPTY.IMG")
            shutil.rmtree(empty)
            imaged(folder).rename(inner / "2DRIVER.IMG")
            return zipped(inner)
        def picked(folder: Path) -> Path:
            return folder
        for source in (picked, in_a_folder, imaged, images_in_a_zip):
            with self.subTest(source.__name__):
                self.compare_journey(journey, ARGS.diskette, source)

    def test_the_table_of_names_on_a_folder_an_image_and_a_zip(self):
        """The table of names (tests/diskette/names_table.py) that the
        terminal program runs through --print: each row's entry, opened from
        the menu, shows the file that the row names for that kind of source,
        and no other, or the notice for a help file that cannot be opened."""
        rows_script = "return [...document.querySelectorAll('#rows > div')].map((r) => r.textContent)"
        for kind, source in names_table.sources(ARGS.work / "names-table").items():
            BROWSER.open(file_url(ARGS.page))
            open_source(source)
            BROWSER.key(dos.SPACE)
            for line, finds in names_table.ROWS:
                BROWSER.key(dos.ENTER)
                shown = "\n".join(BROWSER.script(rows_script))
                notice = "file not found" in shown
                # Back to the menu from what shows, whatever it is, and on.
                for code in (dos.ESC,) * (2 if notice else 1) + (dos.DOWN,):
                    BROWSER.key(code)
                with self.subTest(kind=kind, line=line):
                    found = [tag for tag in names_table.TAGS if tag in shown]
                    self.assertEqual(found, [finds[kind]] if finds[kind] else [], shown)
                    self.assertEqual(notice, finds[kind] is None)

    def test_real_keys_and_touch_buttons_give_the_bios_codes(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        journey = dos.Journey("keys", [dos.SPACE, dos.DOWN, dos.ENTER, dos.PGDN, dos.ESC, dos.ESC,
                                       dos.RIGHT, dos.LOWER_Y, dos.ENTER], 0)
        _, expected, status = memory_run(journey, ARGS.examples, "keys")
        BROWSER.open(file_url(ARGS.page))
        canvas = BROWSER.driver.find_element("css selector", "#screen")
        typed = [Keys.SPACE, Keys.ARROW_DOWN, Keys.ENTER, Keys.PAGE_DOWN, Keys.ESCAPE]
        touched = ["Esc", "→", "y", "Enter"]  # "y" typed: there is no button for it
        for k, key in enumerate(typed + touched):
            self.assert_screen(BROWSER.cells(), expected[k], f"screen {k}")
            if k < len(typed) or key == "y":
                ActionChains(BROWSER.driver).send_keys_to_element(canvas, key).perform()
            else:
                BROWSER.script("[...document.querySelectorAll('#touch button')]"
                               ".find((b) => b.textContent === arguments[0]).click()", key)
        self.assertEqual(BROWSER.status(), status)
        self.assert_screen(BROWSER.cells(), expected[-1], "the last screen")
        self.assertFalse(BROWSER.driver.find_element("css selector", "#again").get_attribute("hidden"))

    def test_each_key_of_the_keyboard_gives_its_bios_code(self):
        """Real key presses (chromedriver's), each code as the page hands it
        to languide.key."""
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        # The codes as src/pc/pc.h states them (pc_keys), not as the page does.
        table = [
            *((c, [], keys.typed(c)) for c in "aAy1/~"), (Keys.ENTER, [], keys.ENTER),
            (Keys.ESCAPE, [], keys.ESC), (Keys.SPACE, [], keys.SPACE), (Keys.BACKSPACE, [], keys.BACKSPACE),
            (Keys.ARROW_UP, [], keys.UP), (Keys.ARROW_DOWN, [], keys.DOWN),
            (Keys.ARROW_LEFT, [], keys.LEFT), (Keys.ARROW_RIGHT, [], keys.RIGHT),
            (Keys.PAGE_UP, [], keys.PGUP), (Keys.PAGE_DOWN, [], keys.PGDN),
            (Keys.HOME, [], keys.HOME), (Keys.END, [], keys.END), (Keys.INSERT, [], keys.INSERT),
            (Keys.DELETE, [], keys.DELETE), (Keys.F1, [], keys.function_key(1)),
            (Keys.F10, [], keys.function_key(10)), (Keys.F11, [], keys.function_key(11)),
            (Keys.F12, [], keys.function_key(12)), ("a", [Keys.CONTROL], keys.control("a")),
            ("s", [Keys.CONTROL], keys.control("s")), ("x", [Keys.ALT], keys.alt("x")),
            # NumLock on: the Up key's scan code with the digit.
            (Keys.NUMPAD8, [], keys.key_code(keys.constant("kScanUp"), ord("8"))),
            ("é", [], keys.UNKNOWN),
        ]
        BROWSER.open(file_url(ARGS.page))
        BROWSER.script("window.keysGiven = []; languide.key = (code) => { keysGiven.push(code); return true; }")
        canvas = BROWSER.driver.find_element("css selector", "#screen")
        for key, held, code in table:
            chain = ActionChains(BROWSER.driver).click(canvas)
            for modifier in held:
                chain = chain.key_down(modifier)
            chain = chain.send_keys(key)
            for modifier in held:
                chain = chain.key_up(modifier)
            chain.perform()
            given = BROWSER.script("return keysGiven.splice(0)")
            self.assertEqual([f"{c:04X}" for c in given], [f"{code:04X}"], f"{key!r} with {held}")
        # Tab and Shift-Tab, which no screen uses, move the focus instead.
        for held in ([], [Keys.SHIFT]):
            chain = ActionChains(BROWSER.driver).click(canvas)
            for modifier in held:
                chain = chain.key_down(modifier)
            chain = chain.send_keys(Keys.TAB)
            for modifier in held:
                chain = chain.key_up(modifier)
            chain.perform()
            self.assertEqual(BROWSER.script("return keysGiven.splice(0)"), [], f"Tab with {held}")
            self.assertNotEqual(BROWSER.script("return document.activeElement.id"), "screen")

    def test_an_imagedisk_image_opens(self):
        journey = dos.Journey("an ImageDisk image, its main menu", [dos.SPACE], None)
        self.compare_journey(journey, ARGS.examples, imagedisk)

    def test_a_zip_of_three_diskettes_offers_them_in_a_list(self):
        """The first opens; the list beside the screen names the three and
        says how many; choosing DISK2 from the keyboard opens it, the focus
        staying on the list."""
        holder, archive = three_diskettes(ARGS.examples)
        first = dos.Journey("three diskettes, the first", [dos.SPACE], None)
        _, first_screens, _ = memory_run(first, holder / "DISK1", "three-DISK1")
        second = dos.Journey("three diskettes, DISK2", [dos.SPACE, dos.DOWN, dos.ENTER, dos.ESC, dos.ESC,
                                                        dos.ENTER], 0)
        _, second_screens, status = memory_run(second, holder / "DISK2", "three-DISK2")
        BROWSER.open(file_url(ARGS.page))
        self.assertTrue(BROWSER.script("return document.getElementById('diskettes').parentElement.hidden"),
                        "the list, for the example diskette alone")
        opened = BROWSER.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            languide.open("THREE.ZIP", bytes).then(done);
        """, base64.b64encode(archive.read_bytes()).decode("ascii"))
        self.assertTrue(opened)
        BROWSER.wait_for("languide.waiting()")
        listed = BROWSER.script("""
            const list = document.getElementById("diskettes");
            return [list.parentElement.hidden, [...list.options].map((o) => o.value), list.value,
                    document.getElementById("diskettes-count").textContent];
        """)
        self.assertEqual(listed, [False, ["DISK1", "DISK2", "DISK3"], "DISK1",
                                  "THREE.ZIP holds 3 diskettes:"])
        # To a screen reader: a list box named by its count, its value the diskette open.
        boxes = [(node.get("name", {}).get("value"), node.get("value", {}).get("value"))
                 for node in BROWSER.ax_tree() if node.get("role", {}).get("value") == "combobox"]
        self.assertIn(("THREE.ZIP holds 3 diskettes:", "DISK1"), boxes)
        for k, code in enumerate(first.keys):
            self.assert_screen(BROWSER.cells(), first_screens[k], f"DISK1, screen {k}")
            BROWSER.key(code)
        self.assert_screen(BROWSER.cells(), first_screens[-1], "DISK1, its main menu")
        BROWSER.script("document.getElementById('notice').textContent = 'not yet'")
        # Out of the screen with Shift+Tab to the list, and Down in it.
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        BROWSER.script("document.getElementById('screen').focus()")
        for _ in range(8):
            ActionChains(BROWSER.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
            if BROWSER.script("return document.activeElement.id") == "diskettes":
                break
        self.assertEqual(BROWSER.script("return document.activeElement.id"), "diskettes")
        self.assert_screen(BROWSER.cells(), first_screens[-1], "DISK1, with the focus on the list")
        BROWSER.script("""window.announced = 0;
            new MutationObserver((records) => { window.announced += records.length; })
              .observe(document.getElementById("speech"), { childList: true, characterData: true, subtree: true });""")
        ActionChains(BROWSER.driver).send_keys(Keys.ARROW_DOWN).perform()
        BROWSER.wait_for("languide.waiting() && document.getElementById('notice').textContent === ''")
        self.assertEqual(BROWSER.script("return window.announced"), 1, "announcements at the choice")
        self.assertEqual(BROWSER.script("return [document.activeElement.id, document.getElementById('diskettes').value]"),
                         ["diskettes", "DISK2"])
        for k, code in enumerate(second.keys):
            self.assert_screen(BROWSER.cells(), second_screens[k], f"DISK2, screen {k}")
            BROWSER.key(code)
        self.assertEqual(BROWSER.status(), status)
        self.assert_screen(BROWSER.cells(), second_screens[-1], "DISK2, the last screen")

    def test_a_zip_dropped_on_the_page_opens(self):
        journey = dos.Journey("dropped", [dos.SPACE, dos.DOWN, dos.ENTER, dos.ESC, dos.ESC, dos.ENTER], 0)
        folder, expected, status = memory_run(journey, ARGS.diskette, "dropped")
        data = base64.b64encode(zipped(folder).read_bytes()).decode("ascii")
        BROWSER.open(file_url(ARGS.page))
        BROWSER.script("""
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            const dropped = new DataTransfer();
            dropped.items.add(new File([bytes], "DRIVER.ZIP"));
            document.getElementById("screen").dispatchEvent(
                new DragEvent("drop", { dataTransfer: dropped, bubbles: true, cancelable: true }));
        """, data)
        BROWSER.wait_for("languide.waiting() && document.getElementById('notice').textContent === ''")
        for k, code in enumerate(journey.keys):
            self.assert_screen(BROWSER.cells(), expected[k], f"screen {k}")
            BROWSER.key(code)
        self.assertEqual(BROWSER.status(), status)

    def test_a_fatal_error_stays_on_the_screen_and_the_page_starts_again(self):
        folder = ARGS.work / "no-filepath"
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(ARGS.examples, folder, ignore=shutil.ignore_patterns("*.md", "FILEPATH.LST"))
        BROWSER.open(file_url(ARGS.page))
        open_source(zipped(folder))
        for code in (dos.SPACE, dos.DOWN, dos.ENTER):
            BROWSER.key(code)
        self.assertEqual(BROWSER.status(), 3)
        rows = BROWSER.script("return [...document.querySelectorAll('#rows > div')].map((r) => r.textContent)")
        self.assertEqual(rows[:3], [" FILEPATH.LST not found,", " Create it corresponding to MAINMENU.TXT !", ""])
        self.assertIn("status 3", BROWSER.script("return document.getElementById('notice').textContent"))
        # The cursor blinks under the message, on its scan lines 13 and 14, in
        # the light grey of attribute 07h.
        seen = set()
        for _ in range(20):
            seen.add(tuple(BROWSER.script(
                "return Array.from(document.getElementById('screen').getContext('2d')"
                ".getImageData(3, 2 * 16 + arguments[0], 1, 1).data.slice(0, 3))", 13)))
            time.sleep(0.05)
        self.assertEqual(seen, {PALETTE[7], PALETTE[0]}, "the cursor's pixels over a second")
        self.assertEqual(BROWSER.script("return Array.from(document.getElementById('screen')"
                                        ".getContext('2d').getImageData(3, 2 * 16 + 12, 1, 1).data"
                                        ".slice(0, 3))"), list(PALETTE[0]), "above the cursor")
        BROWSER.driver.find_element("css selector", "#again").click()
        BROWSER.wait_for("languide.waiting()")
        self.assertIsNone(BROWSER.status())
        self.assertIn("LanGuide", BROWSER.script("return document.querySelector('#rows > div').textContent"))

    def test_the_rows_as_text_follow_the_screen(self):
        """Row by row the characters of the cells, by code page 437's table
        (its graphics below 20h left out here), blanks at the end cut."""
        def shown(code: int) -> str | None:
            if code in (0x00, 0xFF):
                return " "
            return bytes([code]).decode("cp437") if code >= 0x20 and code != 0x7F else None
        BROWSER.open(file_url(ARGS.page))
        for code in (None, dos.SPACE, dos.ENTER):
            if code is not None:
                BROWSER.key(code)
            cells = BROWSER.cells()
            rows = BROWSER.script("return [...document.querySelectorAll('#rows > div')]"
                                  ".map((r) => r.textContent)")
            for row in range(ROWS):
                expected = [shown(cells[2 * (row * COLUMNS + c)]) for c in range(COLUMNS)]
                while expected and expected[-1] == " ":
                    expected.pop()
                self.assertEqual(len(rows[row]), len(expected), f"row {row}: {rows[row]!r}")
                for column, (got, want) in enumerate(zip(rows[row], expected)):
                    if want is not None:
                        self.assertEqual(got, want, f"row {row}, column {column}")
        # Read whole on request, not spoken at every key: #speech is.
        self.assertIsNone(BROWSER.script("return document.getElementById('rows').getAttribute('aria-live')"))
        self.assertEqual(BROWSER.script("return document.getElementById('speech')"
                                        ".getAttribute('aria-live')"), "polite")

    def test_no_request_leaves_the_page(self):
        BROWSER.requests()
        BROWSER.open(file_url(ARGS.page))
        for code in (dos.SPACE, dos.ENTER, dos.PGDN, dos.ESC):
            BROWSER.key(code)
        urls = BROWSER.requests()
        page = file_url(ARGS.page).split("#")[0]
        self.assertEqual([url for url in urls if url != page], [])
        self.assertEqual(BROWSER.script("return performance.getEntriesByType('resource').length"), 0)

    def test_a_named_diskette_is_fetched_only_from_the_same_site(self):
        BROWSER.driver.get("about:blank")
        BROWSER.driver.get(file_url(ARGS.page, "diskette=https://elsewhere.example/DRIVER.ZIP"))
        BROWSER.wait_for("document.getElementById('notice').textContent.includes('not on this site')")
        self.assertIsNone(BROWSER.status())
        self.assertEqual([url for url in BROWSER.requests() if url.startswith("http")], [])

    def test_served_the_page_opens_the_diskette_its_address_names(self):
        """From a web server on this machine: DRIVER.ZIP beside the page,
        fetched because the address names it, and nothing else asked for."""
        site = ARGS.work / "site"
        shutil.rmtree(site, ignore_errors=True)
        site.mkdir()
        shutil.copy(ARGS.page, site / "languide.html")
        journey = dos.Journey("served", [dos.SPACE, dos.DOWN, dos.ENTER, dos.ESC, dos.ESC, dos.ENTER], 0)
        folder, expected, status = memory_run(journey, ARGS.diskette, "served")
        shutil.copy(zipped(folder), site / "DRIVER.ZIP")
        handler = functools.partial(QuietHandler, directory=str(site))
        with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
            threading.Thread(target=server.serve_forever, daemon=True).start()
            base = f"http://127.0.0.1:{server.server_address[1]}/"
            BROWSER.requests()
            BROWSER.open(base + "languide.html#diskette=DRIVER.ZIP")
            for k, code in enumerate(journey.keys):
                self.assert_screen(BROWSER.cells(), expected[k], f"screen {k}")
                BROWSER.key(code)
            self.assertEqual(BROWSER.status(), status)
            self.assertEqual(sorted(set(BROWSER.requests()) - {"about:blank"}),
                             [base + "DRIVER.ZIP", base + "languide.html"])
            server.shutdown()

    def test_damaged_archives_and_images_lose_only_their_damaged_files(self):
        """Each damage leaves the archive's other files readable, or gives a
        clear message; the page never hangs or stops. MAINMENU.TXT damaged:
        fatal error 2 at the first key, as without it. (The image reader has
        tests and a fuzz target of its own.)"""
        folder = ARGS.work / "damaged"
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(ARGS.examples, folder, ignore=shutil.ignore_patterns("*.md"))
        whole = zipped(folder).read_bytes()
        local = whole.rindex(b"PK\x03\x04", 0, whole.index(b"MAINMENU.TXT"))
        central = whole.rindex(b"PK\x01\x02", 0, whole.rindex(b"MAINMENU.TXT"))
        data = local + 30 + int.from_bytes(whole[local + 26:local + 28], "little") + \
            int.from_bytes(whole[local + 28:local + 30], "little")

        def patched(at: int, part: bytes) -> bytes:
            return whole[:at] + part + whole[at + len(part):]
        cases = [
            ("cut short", whole[:len(whole) // 2], None),
            ("not an archive", b"PK\x03\x04" + b"\xFF" * 600, None),
            ("MAINMENU.TXT's bytes changed", patched(data + 4, b"\x00\x00\x00\x00"), 2),
            ("MAINMENU.TXT encrypted", patched(central + 8, b"\x01"), 2),
            ("an image without its boot sector", b"\x00" * 512 + imaged(folder).read_bytes()[512:], None),
        ]
        for k, (name, archive, fatal) in enumerate(cases):
            with self.subTest(name):
                path = ARGS.work / f"damaged-{k}.zip"
                path.write_bytes(archive)
                BROWSER.open(file_url(ARGS.page))
                send_source(path)
                if fatal is None:
                    BROWSER.wait_for("document.getElementById('notice').textContent"
                                     ".startsWith('The diskette cannot be read')")
                    self.assertTrue(BROWSER.waiting(), "the example diskette still runs")
                else:
                    BROWSER.wait_for("languide.waiting() && document.getElementById('notice')"
                                     ".textContent === ''")
                    BROWSER.key(dos.SPACE)
                    self.assertEqual(BROWSER.status(), fatal)

    def test_hostile_zips_keep_to_the_pages_memory_and_time(self):
        """Zips that once took the tab's renderer to gigabytes (folders held
        outside any budget) or froze it for seconds (each member unpacked in
        turn to be tried as an image), handed to one page one after the
        other: each opens, or ends the program past the page's memory with
        status 6 as the terminal program does, within HOSTILE_SECONDS; the
        page holds one WebAssembly instance and one memory, within its
        budget, its JavaScript heap small."""
        rows_script = "return [...document.querySelectorAll('#rows > div')].map((r) => r.textContent).join('\\n')"
        cases = [
            ("nested-folders", nested_folders, [], 6, "Not enough memory to hold the text !"),
            ("many-members", many_members, [dos.SPACE], 2, "MAINMENU.TXT or FILEPATH.LST not found"),
        ]
        BROWSER.open(file_url(ARGS.page))
        for name, make, keys, status, shows in cases:
            with self.subTest(name):
                path = ARGS.work / f"{name}.zip"
                make(path)
                started = time.monotonic()
                send_source(path)
                BROWSER.wait_for("!['not yet', 'Reading the diskette...']"
                                 ".includes(document.getElementById('notice').textContent)", HOSTILE_SECONDS)
                took = time.monotonic() - started
                for code in keys:
                    BROWSER.key(code)
                self.assertEqual(BROWSER.status(), status)
                self.assertIn(shows, BROWSER.script(rows_script))
                held = BROWSER.webassembly()
                BROWSER.driver.execute_cdp_cmd("Performance.enable", {})
                metrics = BROWSER.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
                heap = next(m["value"] for m in metrics if m["name"] == "JSHeapUsedSize")
                print(f"\n{name}.zip ({path.stat().st_size} bytes): status {status} after {took:.1f} s,"
                      f" {held['instances']} instance, memory {held['memories']} bytes,"
                      f" JavaScript heap {heap / 1e6:.1f} MB", file=sys.stderr)
                self.assertEqual(held["instances"], 1)
                self.assertEqual(len(held["memories"]), 1)
                self.assertLessEqual(held["memories"][0], PAGE_MEMORY)
                self.assertLess(heap, 64e6, "bytes of the JavaScript heap")

    def test_the_zip_reader_survives_damaged_archives(self):
        """The module's zip reader, as the page hands it an archive, on
        hundreds of damaged copies of a real archive (bytes changed, fields
        overwritten with extremes, cut short): each gives a diskette or a
        clear Error, and soon, never a fault of the module, and no file of the
        diskette has other bytes than in the archive whole. The damaged copies
        are made by a seeded generator, so a failure comes back."""
        folder = ARGS.work / "mutated"
        shutil.rmtree(folder, ignore_errors=True)
        (folder / "DOS").mkdir(parents=True)  # a few files: each is inflated anew in every copy
        for name in ("MAINMENU.TXT", "FILEPATH.LST", "README.TXT"):
            shutil.copy(ARGS.diskette / name, folder / name)
        (folder / "DOS" / "EMPTY.TXT").write_bytes(b"")
        data = base64.b64encode(zipped(folder).read_bytes()).decode("ascii")
        BROWSER.open(file_url(ARGS.page))
        BROWSER.driver.set_script_timeout(120)
        result = BROWSER.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const whole = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            const COPIES = arguments[1], NAMES = arguments[2];
            let seed = 25;  // xorshift32
            const next = (n) => {
              seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5;
              return (seed >>> 0) % n;
            };
            const extremes = [0x00, 0xFF, 0x7F, 0x80];
            // The files that the names find on the diskette the module opens,
            // by their bytes; an Error when it opens none.
            const filesOf = async (machine, bytes) => {
              const run = new Run(machine, () => {}, () => {});
              await run.load({ bytes });
              const found = new Map();
              for (const name of NAMES) {
                const at = run.room(new TextEncoder().encode(name + "\\0")), size = run.room(new Uint8Array(4));
                const file = run.exports.languide_find(at, size);
                const length = new Uint32Array(run.exports.memory.buffer, size, 1)[0];
                if (file !== 0) found.set(name, run.bytes(file, length).slice());
              }
              return found;
            };
            const same = (a, b) => a.length === b.length && a.every((byte, k) => byte === b[k]);
            (async () => {
              const module = await WebAssembly.compile(FromBase64(document.getElementById("module").textContent.trim()));
              const machine = new Machine(module);
              const original = await filesOf(machine, whole);
              const faults = original.size === NAMES.length ? [] : [`the archive whole: ${[...original.keys()]}`];
              let opened = 0, refused = 0, slowest = 0;
              for (let k = 0; k < COPIES; ++k) {
                let bytes = whole.slice();
                const changes = 1 + next(8);
                for (let c = 0; c < changes; ++c) {
                  const at = next(bytes.length);
                  if (next(2)) bytes[at] = next(256);
                  else bytes.fill(extremes[next(4)], at, Math.min(bytes.length, at + 1 + next(4)));
                }
                if (next(8) === 0) bytes = bytes.subarray(0, next(bytes.length));
                const started = performance.now();
                try {
                  // A file that keeps its name keeps its bytes, or is left out.
                  for (const [name, got] of await filesOf(machine, bytes)) {
                    if (!same(got, original.get(name))) faults.push(`copy ${k}: ${name} changed`);
                  }
                  ++opened;
                } catch (error) {
                  if (!(error instanceof Error) || error instanceof TypeError || error instanceof RangeError ||
                      error instanceof WebAssembly.RuntimeError)
                    faults.push(`copy ${k}: ${error}`);
                  ++refused;
                }
                slowest = Math.max(slowest, performance.now() - started);
              }
              done({ faults: faults.slice(0, 5), opened, refused, slowest });
            })();
        """, data, 500, ["MAINMENU.TXT", "FILEPATH.LST", "README.TXT", "DOS\\EMPTY.TXT"])
        print(f"\n{result['opened']} damaged archives opened, {result['refused']} refused,"
              f" the slowest in {result['slowest']:.0f} ms", file=sys.stderr)
        self.assertEqual(result["faults"], [])
        self.assertGreater(result["opened"], 0)
        self.assertGreater(result["refused"], 0)
        self.assertLess(result["slowest"], 2000, "ms for one archive")

    def test_an_idle_page_uses_no_processor_time(self):
        """While the program waits for a key, nothing runs: no timer, no
        animation frame is asked for (counted by wrappers put in before the
        page's script), and the page's main thread spends next to no time
        on tasks. A periodic task shows in every window of the measure; a
        one-off (a collection of the pages before) only in one."""
        counting = """
            window.asked = 0;
            for (const name of ["setTimeout", "setInterval", "requestAnimationFrame",
                                "requestIdleCallback", "queueMicrotask"]) {
              const real = window[name].bind(window);
              window[name] = (...args) => { ++window.asked; return real(...args); };
            }"""
        added = BROWSER.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                               {"source": counting})
        try:
            BROWSER.open(file_url(ARGS.page))
            BROWSER.key(dos.SPACE)
            time.sleep(0.5)
            asked = BROWSER.script("return window.asked")
            windows = []
            for _ in range(3):
                before = BROWSER.task_seconds()
                time.sleep(1.5)
                windows.append(BROWSER.task_seconds() - before)
            self.assertEqual(BROWSER.script("return window.asked"), asked, "timers asked for while waiting")
            # Reading the metrics is a task of its own, of a millisecond or so.
            self.assertLess(min(windows), 0.01, f"ms of tasks in windows of 1.5 s of waiting: "
                                                f"{[round(w * 1000, 1) for w in windows]}")
        finally:
            BROWSER.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                           {"identifier": added["identifier"]})

    def test_the_canvas_shows_the_pc_palette_and_font(self):
        BROWSER.open(file_url(ARGS.page))
        BROWSER.key(dos.SPACE)
        cells = BROWSER.cells()
        width, height, pixels = decode_png(BROWSER.element_png("#screen"))
        scale = width // (COLUMNS * 8)
        self.assertGreaterEqual(scale, 1)
        self.assertEqual((width, height), (COLUMNS * 8 * scale, ROWS * 16 * scale), "whole pixels")
        data = gzip.decompress(ARGS.font.read_bytes()) if ARGS.font.suffix == ".gz" else ARGS.font.read_bytes()
        font = data[4:4 + 256 * 16]
        checked = set()
        for cell in range(0, ROWS * COLUMNS, 7):
            ch, attrib = cells[2 * cell], cells[2 * cell + 1]
            row, column = divmod(cell, COLUMNS)
            for y in range(16):
                bits = font[ch * 16 + y]
                for x in range(8):
                    on = bits & (0x80 >> x) != 0
                    colour = PALETTE[attrib & 0x0F] if on else PALETTE[attrib >> 4 & 0x07]
                    px = (column * 8 + x) * scale + scale // 2
                    py = (row * 16 + y) * scale + scale // 2
                    got = tuple(pixels[py][3 * px:3 * px + 3])
                    self.assertEqual(got, colour, f"cell {row},{column} ({ch:02X}h in {attrib:02X}h),"
                                                  f" pixel {x},{y}")
                    checked.add(colour)
        self.assertGreaterEqual(len(checked), 5, "colours seen")

    def test_the_whole_screen_at_every_size(self):
        """From a phone in portrait to a 4K monitor: the canvas whole inside
        the viewport, no sideways scroll, whole device pixels per font pixel
        where one fits, the touch keys (on a phone) beside or below it and
        in view. The screenshots stay in the build folder."""
        sizes = [("320x640", 320, 640, 1, True), ("390x844-ratio3", 390, 844, 3, True),
                 ("844x390-ratio3", 844, 390, 3, True), ("500x700", 500, 700, 1, False),
                 ("1366x768", 1366, 768, 1, False), ("2560x1440", 2560, 1440, 1, False)]
        ARGS.screenshots.mkdir(parents=True, exist_ok=True)
        try:
            for name, width, height, ratio, touch in sizes:
                with self.subTest(name):
                    BROWSER.emulate(width, height, ratio, touch)
                    BROWSER.open(file_url(ARGS.page))
                    BROWSER.key(dos.SPACE)
                    time.sleep(0.1)  # the resize's layout
                    box = BROWSER.script("""
                        const r = document.getElementById("screen").getBoundingClientRect();
                        const touch = [...document.querySelectorAll("#touch button")].map((b) => b.getBoundingClientRect())
                          .filter((b) => b.width > 0).map((b) => [b.left, b.top, b.right, b.bottom]);
                        const stage = document.getElementById("stage");
                        return { canvas: [r.left, r.top, r.right, r.bottom], touch,
                                 view: [document.documentElement.clientWidth, innerHeight],
                                 scroll: document.documentElement.scrollWidth, ratio: devicePixelRatio,
                                 room: Math.min(stage.clientWidth * devicePixelRatio / 640,
                                                stage.clientHeight * devicePixelRatio / 400) };""")
                    shot = BROWSER.screenshot()
                    (ARGS.screenshots / f"{name}.png").write_bytes(shot)
                    left, top, right, bottom = box["canvas"]
                    view_width, view_height = box["view"]
                    self.assertEqual(view_width, width, box)
                    self.assertTrue(0 <= left and right <= view_width and 0 <= top and bottom <= view_height,
                                    f"the canvas {box['canvas']} in the viewport {box['view']}")
                    self.assertLessEqual(box["scroll"], view_width, "a sideways scroll")
                    device = round((right - left) * box["ratio"])
                    if box["room"] >= 1:
                        self.assertEqual(device % 640, 0, f"{device} device px: not whole pixels")
                        self.assertEqual(device // 640, int(box["room"]), "not the largest whole scale")
                    else:
                        self.assertGreater(device, 0.95 * 640 * box["room"], "smaller than it need be")
                    self.assertEqual(touch, len(box["touch"]) == 9, f"touch keys: {box['touch']}")
                    for b_left, b_top, b_right, b_bottom in box["touch"]:
                        self.assertTrue(0 <= b_left and b_right <= view_width and 0 <= b_top and
                                        b_bottom <= view_height, "a touch key out of view")
                        self.assertFalse(b_left < right and left < b_right and b_top < bottom and top < b_bottom,
                                         "a touch key over the screen")
                    # The screenshot shows the screen whole: the menu's frame, in
                    # its colours, at the canvas's first and last columns' places.
                    shot_width, shot_height, _ = decode_png(shot)
                    self.assertEqual((shot_width, shot_height), (width * ratio, height * ratio))
                    print(f"\n{name}: {device} x {round((bottom - top) * box['ratio'])} device px,"
                          f" {ARGS.screenshots / (name + '.png')}", file=sys.stderr)
        finally:
            BROWSER.stop_emulating()

    def test_from_the_keyboard_alone(self):
        """No mouse event at all: keys reach the program at once; the open
        control takes the focus and opens a zip through the file chooser
        (intercepted over the DevTools protocol); a journey on it; the focus
        leaves the screen for the page and comes back, and no key is lost."""
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        journey = dos.Journey("from the keyboard", [dos.SPACE, dos.DOWN, dos.ENTER, dos.PGDN, dos.ESC,
                                                    dos.DOWN, dos.ESC, dos.ENTER], 0)
        folder, expected, status = memory_run(journey, ARGS.diskette, "keyboard")
        archive = zipped(folder)
        BROWSER.open(file_url(ARGS.page))
        BROWSER.script("""
            window.mice = 0;
            for (const kind of ["mousedown", "mouseup", "mousemove", "pointerdown", "pointermove", "touchstart"])
              window.addEventListener(kind, () => ++window.mice, true);
            window.chooser = 0;
            document.getElementById("file").addEventListener("click", () => ++window.chooser);""")
        press = lambda *keys: ActionChains(BROWSER.driver).send_keys(*keys).perform()
        focused = lambda: BROWSER.script("return document.activeElement.id")
        # At once, without a click: Space takes the start-up box away.
        self.assertEqual(focused(), "screen")
        press(Keys.SPACE)
        self.assertIn("Main Menu", BROWSER.script("return document.getElementById('rows').textContent"))
        # Out of the screen to the open control, which opens the chooser.
        shifted = lambda key: ActionChains(BROWSER.driver).key_down(Keys.SHIFT).send_keys(key).key_up(Keys.SHIFT).perform()
        for _ in range(8):
            shifted(Keys.TAB)
            if focused() == "open-file":
                break
        self.assertEqual(focused(), "open-file")
        BROWSER.cdp("Page.setInterceptFileChooserDialog", enabled=True)
        try:
            BROWSER.script("document.getElementById('notice').textContent = 'not yet'")
            press(Keys.ENTER)
            self.assertEqual(BROWSER.script("return window.chooser"), 1, "the file chooser was not asked for")
            BROWSER.set_files("#file", [archive])
            BROWSER.wait_for("languide.waiting() && document.getElementById('notice').textContent === ''")
        finally:
            BROWSER.cdp("Page.setInterceptFileChooserDialog", enabled=False)
        self.assertEqual(focused(), "screen", "the focus goes to the screen with the diskette")
        keys_of = {dos.SPACE: Keys.SPACE, dos.DOWN: Keys.ARROW_DOWN, dos.ENTER: Keys.ENTER,
                   dos.PGDN: Keys.PAGE_DOWN, dos.ESC: Keys.ESCAPE}
        for k, code in enumerate(journey.keys):
            self.assert_screen(BROWSER.cells(), expected[k], f"screen {k}")
            if k == 4:
                # Out to the page and back: Shift+Tab leaves, Tab returns.
                shifted(Keys.TAB)
                self.assertNotEqual(focused(), "screen")
                self.assert_screen(BROWSER.cells(), expected[k], "with the focus out")
                press(Keys.TAB)
                self.assertEqual(focused(), "screen")
            press(keys_of[code])
        self.assertEqual(BROWSER.status(), status)
        self.assert_screen(BROWSER.cells(), expected[-1], "the last screen")
        self.assertEqual(BROWSER.script("return window.mice"), 0, "mouse events")
        hint = BROWSER.script("return document.getElementById('hint').textContent")
        self.assertIn("Shift+Tab", hint)

    def test_the_accessibility_tree_says_what_the_screen_shows(self):
        """Chromium's accessibility tree after Space, Down, Down, Enter, PgDn,
        Esc, Esc: the menu a listbox with its selected entry and place, the
        viewer's new lines as text without frame or backdrop, the exit
        question a dialog with its selected button, the key bar a status;
        one announcement per key."""
        BROWSER.open(file_url(ARGS.page))
        BROWSER.script("""
            window.announced = 0;
            new MutationObserver((records) => { window.announced += records.length; })
              .observe(document.getElementById("speech"), { childList: true, characterData: true, subtree: true });""")
        entries = [line.strip() for line in (ARGS.examples / "MAINMENU.TXT").read_text("cp437").splitlines() if line.strip()]
        help_file = (ARGS.examples / (ARGS.examples / "FILEPATH.LST").read_text("cp437").splitlines()[2]).read_text("cp437")
        help_lines = [" ".join(line.split()) for line in help_file.splitlines() if line.strip()]
        frame = re.compile("[\u2500-\u259F]")

        def tree():
            nodes = BROWSER.ax_tree()
            by_id = {node["nodeId"]: node for node in nodes}
            def value(node, key):
                return (node.get(key) or {}).get("value")
            def prop(node, name):
                return next((p["value"].get("value") for p in node.get("properties", []) if p["name"] == name), None)
            def text(node):
                if value(node, "role") in ("StaticText", "InlineTextBox"):
                    return value(node, "name") or ""
                return "".join(text(by_id[c]) for c in node.get("childIds", []) if c in by_id
                               and value(by_id[c], "role") != "InlineTextBox")
            roles = {}
            for node in nodes:
                if not node.get("ignored"):
                    roles.setdefault(value(node, "role"), []).append(node)
            return roles, value, prop, text

        def speech():
            return BROWSER.script("return document.getElementById('speech').textContent")

        def slice_of(lines):
            """Where `lines` run in the help file's lines."""
            for start in range(len(help_lines)):
                if help_lines[start:start + len(lines)] == lines:
                    return start, start + len(lines)
            self.fail(f"not the help file's lines: {lines}")

        said = []
        for k, (code, name) in enumerate([(dos.SPACE, "Space"), (dos.DOWN, "Down"), (dos.DOWN, "Down"),
                                          (dos.ENTER, "Enter"), (dos.PGDN, "PgDn"), (dos.ESC, "Esc"),
                                          (dos.ESC, "Esc")]):
            before = BROWSER.script("return window.announced")
            BROWSER.key(code)
            self.assertEqual(BROWSER.script("return window.announced") - before, 1, f"announcements at {name}")
            roles, value, prop, text = tree()
            said.append(speech())
            self.assertIsNone(frame.search(said[-1]), f"frame or backdrop in {said[-1]!r}")
            canvas = next(node for node in roles["application"])
            self.assertEqual(value(canvas, "description"), " ".join(said[-1].split()), "the screen's description")
            status = roles.get("status", [])
            self.assertEqual(len(status), 1)
            self.assertIn("Esc", text(status[0]))
            with self.subTest(key=k, name=name):
                if k in (0, 1, 2, 5):
                    place = {0: 0, 1: 1, 2: 2, 5: 2}[k]
                    self.assertEqual(said[-1], f"{entries[place]}, {place + 1} of {len(entries)}")
                    listbox = roles["listbox"][0]
                    self.assertEqual(value(listbox, "name"), "Main Menu")
                    selected = [node for node in roles["option"]
                                if prop(node, "selected") and node.get("parentId") == listbox["nodeId"]]
                    self.assertEqual([value(node, "name") for node in selected], [entries[place]])
                    active = next(p["value"] for p in listbox["properties"] if p["name"] == "activedescendant")
                    self.assertEqual(active["relatedNodes"][0]["backendDOMNodeId"], selected[0]["backendDOMNodeId"])
                    # The place: in the tree as the option's description (its
                    # aria-posinset and aria-setsize are not in the protocol's tree).
                    self.assertEqual(value(selected[0], "description"), f"{place + 1} of {len(entries)}")
                    self.assertEqual(BROWSER.script(
                        "const o = document.querySelector('#menu [aria-selected=true]');"
                        " return [o.getAttribute('aria-posinset'), o.getAttribute('aria-setsize')]"),
                        [str(place + 1), str(len(entries))])
                    self.assertNotIn("dialog", roles)
                elif k in (3, 4):
                    self.assertNotIn("listbox", roles)
                    lines = said[-1].split("\n")
                    if k == 3:
                        self.assertEqual(lines[0], "Start of File")
                        first = slice_of(lines[1:])
                        self.assertEqual(first[0], 0)
                    else:
                        self.assertEqual(slice_of(lines)[0], first[1], "PgDn's lines follow the first view's")
                        self.assertGreater(len(lines), 10)
                else:
                    dialog = roles["dialog"][0]
                    self.assertEqual(value(dialog, "name"), "Are you sure you want to exit ?")
                    checked = [value(node, "name") for node in roles["radio"] if prop(node, "checked") == "true"]
                    self.assertEqual(checked, ["Yes"])
                    self.assertEqual(said[-1], "Are you sure you want to exit ? Selected: Yes")
                    self.assertNotIn("listbox", roles)
        # The 25 rows whole, to read on request.
        rows = BROWSER.script("return [...document.querySelectorAll('#rows > div')].map((r) => r.textContent)")
        self.assertEqual(len(rows), ROWS)
        self.assertIn("Are you sure you want to exit ?", "\n".join(rows))
        print("\nannounced: " + " | ".join(text.replace("\n", " / ")[:90] for text in said), file=sys.stderr)

    def test_ends_that_explain_themselves(self):
        """A zip without MAINMENU.TXT, a #diskette= that cannot be fetched,
        a #diskette= changed in an open page; and a site's own diskette
        opened through languide.open, its end told by an event."""
        folder = ARGS.work / "no-menu"
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(ARGS.examples, folder, ignore=shutil.ignore_patterns("*.md", "MAINMENU.TXT"))
        archive = zipped(folder)
        notice = lambda: BROWSER.script("return document.getElementById('notice').textContent")
        shown = lambda selector: not BROWSER.script(f"return document.querySelector('{selector}').hidden")
        with self.subTest("a zip without MAINMENU.TXT"):
            BROWSER.open(file_url(ARGS.page))
            open_source(archive)
            BROWSER.key(dos.SPACE)
            self.assertEqual(BROWSER.status(), 2)
            self.assertIn("The page was given no-menu.ZIP, and looked in it for MAINMENU.TXT", notice())
            self.assertTrue(shown("#example") and shown("#another"))
            self.assertIn("MAINMENU.TXT", BROWSER.script("return document.getElementById('speech').textContent"))
            BROWSER.driver.find_element("css selector", "#example").click()
            BROWSER.wait_for("languide.waiting()")
            self.assertIn("LanGuide", BROWSER.script("return document.querySelector('#rows > div').textContent"))
            self.assertFalse(shown("#example"))
        site = ARGS.work / "ends-site"
        shutil.rmtree(site, ignore_errors=True)
        site.mkdir()
        shutil.copy(ARGS.page, site / "languide.html")
        other = ARGS.work / "other"
        shutil.rmtree(other, ignore_errors=True)
        shutil.copytree(ARGS.diskette, other, ignore=shutil.ignore_patterns(".*", "*.md"))
        shutil.copy(zipped(other), site / "OTHER.ZIP")
        first_entry = (ARGS.diskette / "MAINMENU.TXT").read_text("cp437").splitlines()[0].strip()
        handler = functools.partial(QuietHandler, directory=str(site))
        with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
            threading.Thread(target=server.serve_forever, daemon=True).start()
            base = f"http://127.0.0.1:{server.server_address[1]}/languide.html"
            with self.subTest("a #diskette= that cannot be fetched"):
                BROWSER.driver.get("about:blank")
                BROWSER.driver.get(base + "#diskette=MISSING.ZIP")
                BROWSER.wait_for("document.getElementById('notice').textContent.includes('MISSING.ZIP')")
                self.assertIn("names MISSING.ZIP, which cannot be fetched: 404", notice())
                self.assertIsNone(BROWSER.status())
                self.assertFalse(BROWSER.waiting(), "another diskette opened silently")
                self.assertTrue(shown("#example") and shown("#another"))
            with self.subTest("a #diskette= changed in an open page"):
                BROWSER.open(base)
                BROWSER.script("window.ends = []; addEventListener('languide-end', (e) => ends.push(e.detail.status))")
                BROWSER.script("document.getElementById('notice').textContent = 'not yet';"
                               " location.hash = 'diskette=OTHER.ZIP'")
                BROWSER.wait_for("languide.waiting() && document.getElementById('notice').textContent === ''")
                for code in (dos.SPACE,):
                    BROWSER.key(code)
                self.assertIn(first_entry, BROWSER.script("return document.getElementById('rows').textContent"))
                for code in (dos.ESC, dos.ENTER):
                    BROWSER.key(code)
                self.assertEqual(BROWSER.status(), 0)
                self.assertEqual(BROWSER.script("return ends"), [0], "the end's event")
            server.shutdown()
        with self.subTest("languide.open"):
            data = base64.b64encode(archive.read_bytes()).decode("ascii")
            BROWSER.open(file_url(ARGS.page))
            opened = BROWSER.driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
                addEventListener("languide-end", (e) => done(["ended", e.detail.status]));
                languide.open("SITE.ZIP", bytes).then((ok) => { if (ok) languide.key(arguments[1]); else done(["refused"]); });
            """, data, dos.SPACE)
            self.assertEqual(opened, ["ended", 2])
            self.assertIn("The page was given SITE.ZIP", notice())

    def test_a_diskette_in_code_page_866(self):
        """Opened with #codepage=866: the cells of Cyrillic letters drawn
        with the glyphs of the font that has them (Uni2-VGA16), and the
        text a screen reader has the same as `languide --codepage 866
        --print` writes. The code page chosen in the page draws the cells
        anew."""
        sys.path.insert(0, str(HERE.parent.parent / "src" / "web"))
        import make_page
        folder = ARGS.work / "cp866"
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir()
        lines = ["Установка адаптера в ПК", "", "Выключите ПК и выньте вилку из розетки.",
                 "Вставьте плату в свободный слот PCI: ЁЖЗИЙ ёжзий, ЩЪЫЬЭЮЯ щъыьэюя."]
        (folder / "MAINMENU.TXT").write_bytes("  Прочтите сначала\r\n  Второй пункт\r\n".encode("cp866"))
        (folder / "FILEPATH.LST").write_bytes(b"RUSSIAN.TXT\r\nRUSSIAN.TXT\r\n")
        (folder / "RUSSIAN.TXT").write_bytes("\r\n".join(lines).encode("cp866") + b"\r\n")
        printed = subprocess.run([str(ARGS.languide), "--codepage", "866", "--print", "1"], cwd=folder,
                                 env={"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"}, capture_output=True,
                                 check=True).stdout.decode("utf-8").splitlines()
        self.assertEqual(printed, lines)
        BROWSER.open(file_url(ARGS.page, "codepage=866"))
        open_source(zipped(folder))
        for code in (dos.SPACE,):
            BROWSER.key(code)
        self.assertEqual(BROWSER.script("return document.getElementById('speech').textContent"),
                         "Прочтите сначала, 1 of 2")
        BROWSER.key(dos.ENTER)
        rows = BROWSER.script("return [...document.querySelectorAll('#rows > div')].map((r) => r.textContent)")
        self.assertEqual([row[:78].rstrip() for row in rows[3:3 + len(lines)]], printed)
        said = BROWSER.script("return document.getElementById('speech').textContent").split("\n")
        self.assertEqual(said, ["Start of File", *[line for line in printed if line], "End of File"])
        more = {}
        for font in ARGS.more_fonts:
            for character, glyph in make_page.psf_by_unicode(font).items():
                more.setdefault(character, glyph)
        cells = BROWSER.cells()
        pixels = BROWSER.script("return Array.from(document.getElementById('screen').getContext('2d')"
                                ".getImageData(0, 0, 640, 400).data)")
        sampled = 0
        for row in range(3, 3 + len(lines)):
            for column in range(0, 78, 3):
                code, attrib = cells[2 * (row * COLUMNS + column)], cells[2 * (row * COLUMNS + column) + 1]
                if code < 0x80:
                    continue
                glyph = more[ord(bytes([code]).decode("cp866"))]
                for y in range(16):
                    for x in range(8):
                        on = glyph[y] & (0x80 >> x) != 0
                        at = 4 * ((row * 16 + y) * 640 + column * 8 + x)
                        want = PALETTE[attrib & 0x0F] if on else PALETTE[attrib >> 4 & 0x07]
                        self.assertEqual(tuple(pixels[at:at + 3]), want,
                                         f"cell {row},{column} ({code:02X}h), pixel {x},{y}")
                sampled += 1
        self.assertGreater(sampled, 20, "Cyrillic cells sampled")
        # Chosen in the page, 437 reads the same cells as the PC's own.
        BROWSER.script("const c = document.getElementById('codepage'); c.value = '437';"
                       " c.dispatchEvent(new Event('change'))")
        rows = BROWSER.script("return [...document.querySelectorAll('#rows > div')].map((r) => r.textContent)")
        self.assertEqual(rows[3][:78].rstrip(), lines[0].encode("cp866").decode("cp437"))
        self.assertEqual(BROWSER.script("return [...document.getElementById('codepage').options]"
                                        ".map((o) => Number(o.value))"),
                         [437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869])
        # A code page not known is said, and the diskette opens in 437.
        BROWSER.open(file_url(ARGS.page, "codepage=999"))
        BROWSER.wait_for("document.getElementById('notice').textContent.includes('code page 999')")
        self.assertIn("which the page does not know (it knows 437, 737,",
                      BROWSER.script("return document.getElementById('speech').textContent"))
        self.assertEqual(BROWSER.script("return document.getElementById('codepage').value"), "437")

    def test_the_page_is_one_small_file(self):
        size = ARGS.page.stat().st_size
        print(f"\nlanguide.html: {size} bytes", file=sys.stderr)
        self.assertLess(size, PAGE_BYTES_TARGET)
        text = ARGS.page.read_text(encoding="utf-8")
        for reference in ("src=", "href=", "@import", "url("):
            self.assertNotIn(reference, text)

    def test_the_start_up_box_comes_at_once(self):
        """At once: within the second a person waits without losing the thread, from the
        start of the navigation; the best of three, so that a busy moment of the machine
        does not count."""
        times = [BROWSER.open(file_url(ARGS.page)) for _ in range(3)]
        print(f"\nstart-up box after {min(times):.0f} ms (best of 3: {', '.join(f'{t:.0f}' for t in times)})",
              file=sys.stderr)
        self.assertIn("LanGuide", BROWSER.script("return document.querySelector('#rows > div').textContent"))
        self.assertLess(min(times), START_UP_MS, "ms from the navigation to the start-up box")


def main() -> int:
    global ARGS, BROWSER
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", type=Path, required=True)
    parser.add_argument("--memory-journey", type=Path, required=True)
    parser.add_argument("--diskette", type=Path, required=True)
    parser.add_argument("--examples", type=Path, required=True)
    parser.add_argument("--font", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--screenshots", type=Path, required=True)
    parser.add_argument("--languide", type=Path, required=True)
    parser.add_argument("--more-fonts", type=Path, nargs="+", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.memory_journey = ARGS.memory_journey.resolve()
    shutil.rmtree(ARGS.work, ignore_errors=True)
    ARGS.work.mkdir(parents=True)
    BROWSER = Browser()
    try:
        result = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result
    finally:
        BROWSER.quit()
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
