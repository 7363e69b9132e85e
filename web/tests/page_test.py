#!/usr/bin/env python3
"""The browser page in headless Chromium, against the programs of a native
build: what the page downloads is compared byte for byte with what kesta,
kesta-set and their like give for the same work.

    page_test.py --page build-web --build build [--shots build-web-cmake]
"""
import argparse
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing cached in the source tree
import browser  # noqa: E402
from selenium.common.exceptions import TimeoutException  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

ARGS = None


def header_free(text):
    """A data file without the two header lines that name its source and its time."""
    return re.sub(rb"REM\t(OUTPUT DATA FROM|CREATED AT)\t[^\n]*\n", b"", text)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kesta-page-test-")
        cls.kesta = os.path.join(ARGS.build, "kesta")
        cls.sample = os.path.join(cls.work, "VGABIOS.BIN")
        shutil.copyfile(os.path.join(ARGS.build, "VGABIOS.BIN"), cls.sample)
        cls.server = browser.Server(ARGS.page)
        cls.browser = browser.Browser()
        cls.driver = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    # ---------------------------------------------------------------- helpers

    def setUp(self):
        self.browser.open_page(self.server.origin + "/index.html")
        for name in os.listdir(self.browser.downloads):
            os.remove(os.path.join(self.browser.downloads, name))

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def wait(self, condition, what, timeout=20):
        try:
            return WebDriverWait(self.driver, timeout).until(lambda d: condition())
        except TimeoutException:
            self.fail("the page never showed " + what)

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def run_native(self, argv, ok=(0,)):
        result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.work)
        self.assertIn(result.returncode, ok, result.stdout.decode(errors="replace") +
                      result.stderr.decode(errors="replace"))
        return result

    def open_bios(self, path):
        self.find("input#bios-file").send_keys(path)
        name = os.path.basename(path)
        self.wait(lambda: self.find("#opened").text.startswith(name) or self.find("#message").text,
                  "the opened file or a message")

    def downloaded(self, name):
        path = os.path.join(self.browser.downloads, name)
        self.wait(lambda: os.path.exists(path) and not os.path.exists(path + ".crdownload")
                  and os.path.getsize(path) > 0, "the download of " + name)
        time.sleep(0.2)
        data = self.read(path)
        os.remove(path)
        return data

    def exported(self, bios):
        out = os.path.join(self.work, "native.txt")
        if os.path.exists(out):
            os.remove(out)
        self.run_native([self.kesta, "-ba", out, bios])
        return self.read(out)

    def import_in_page(self, path):
        before = len(self.find("#history").find_elements(By.TAG_NAME, "li"))
        self.find("input#data-file").send_keys(path)
        self.wait(lambda: self.find("#import-report").text != "", "the import's report")
        return before

    def history_length(self):
        return len(self.find("#history").find_elements(By.TAG_NAME, "li"))

    def row(self, setting):
        """A setting's row; the list draws only the rows in sight, so the filter finds it first."""
        found = self.driver.find_elements(By.CSS_SELECTOR, f'[data-setting="{setting}"]')
        if found:
            return found[0]
        self.driver.execute_script(
            "const f = document.getElementById('settings-filter'); f.value = arguments[0];"
            "f.dispatchEvent(new Event('input'))", setting)
        self.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, f'[data-setting="{setting}"]'),
                  "the row of " + setting)
        return self.find(f'[data-setting="{setting}"]')

    def edit(self, setting, value):
        """Types a value into a setting's input as a user does, Enter storing it."""
        row = self.row(setting)
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", row)
        field = row.find_element(By.TAG_NAME, "input")
        steps = self.history_length()
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(value, Keys.ENTER)
        self.wait(lambda: self.history_length() > steps or row.find_element(By.CSS_SELECTOR, ".why").text,
                  "the setting stored or refused: " + setting)
        return row

    def native_set(self, edits):
        native = self.write("SET.BIN", self.read(self.sample))
        self.run_native([os.path.join(ARGS.build, "kesta-set"), "--write", native] + edits)
        return self.read(native)

    # ---------------------------------------------------------------- tests

    def test_sample_opens_with_summary_and_screenshot(self):
        self.open_bios(self.sample)
        self.assertEqual(self.find("#message").text, "")
        summary = self.find("#summary").text
        native = self.run_native([os.path.join(ARGS.build, "kesta-info"), self.sample]).stdout
        self.assertEqual(summary.strip(), native.decode().strip())
        if ARGS.shots:
            os.makedirs(ARGS.shots, exist_ok=True)
            size = self.driver.get_window_size()
            self.driver.set_window_size(1280, 2000)
            self.driver.save_screenshot(os.path.join(ARGS.shots, "page.png"))
            self.driver.set_window_size(size["width"], size["height"])

    def test_data_file_download_is_the_export(self):
        self.open_bios(self.sample)
        self.find("button#download-data").click()
        page = self.downloaded("VGABIOS.TXT")
        self.assertEqual(header_free(page), header_free(self.exported(self.sample)))

    def test_import_gives_the_bytes_of_kesta_i(self):
        self.open_bios(self.sample)
        text = self.exported(self.sample)
        edited = text.replace(b"USER_OPTION_1=[0a]", b"USER_OPTION_1=[3c]")
        edited = edited.replace(b"MOVARA_SIGN_ON_ROW=[02]", b"MOVARA_SIGN_ON_ROW=[07]")
        self.assertNotEqual(edited, text)
        data = self.write("EDITED.TXT", edited)
        self.import_in_page(data)
        self.assertIn("successfully", self.find("#import-report").text)
        self.assertEqual(self.history_length(), 1)
        native = self.write("NATIVE.BIN", self.read(self.sample))
        self.run_native([self.kesta, "-i", data, native])
        self.find("button#download-bios").click()
        self.assertEqual(self.downloaded("VGABIOS.BIN"), self.read(native))
        self.assertIn("USER_OPTION_1", self.find("#changes").text)
        # Undo brings the image as opened back.
        self.find("#undo").click()
        self.wait(lambda: self.find("#changes").text == "No changes.", "no changes after undo")
        self.find("button#download-bios").click()
        self.assertEqual(self.downloaded("VGABIOS.BIN"), self.read(self.sample))

    def test_import_warnings_are_kestas(self):
        self.open_bios(self.sample)
        text = self.exported(self.sample)
        data = self.write("SLIP.TXT", text.replace(b"MOVARA_SIGN_ON_ROW=[02]", b"MOVARA_SIGN_ON_ROW=[2a]"))
        self.import_in_page(data)
        native = self.write("SLIP.BIN", self.read(self.sample))
        result = self.run_native([self.kesta, "-i", "SLIP.TXT", native])
        warnings = result.stderr.decode().strip()
        self.assertIn("warning:", warnings)
        self.assertIn(warnings, self.find("#import-report").text)
        self.assertIn(warnings, self.find("#message").text)
        self.find("button#download-bios").click()
        self.assertEqual(self.downloaded("VGABIOS.BIN"), self.read(native))

    def test_refused_import_shows_message_and_line(self):
        self.open_bios(self.sample)
        text = self.exported(self.sample)
        data = self.write("BAD.TXT", text.replace(b"USER_OPTION_1=[0a]", b"USER_OPTION_1=[zz]"))
        self.import_in_page(data)
        report = self.find("#import-report").text
        self.assertIn("Error: Invalid hexadecimal data value", report)
        self.assertRegex(report, r"Line #\d+: USER_OPTION_1=\[zz\]")
        self.assertEqual(self.history_length(), 0)
        self.assertTrue(self.find("#message").text.startswith("BAD.TXT is not imported: nothing has changed."))
        self.assertIn(report, self.find("#message").text)
        # A BIOS chosen as the data file.
        self.import_in_page(self.write("SECOND.BIN", self.read(self.sample)))
        self.wait(lambda: "SECOND.BIN is a BIOS" in self.find("#message").text, "the swapped file's message")
        self.assertIn('"BIOS binary file" box', self.find("#message").text)
        self.assertNotIn("kesta -i", self.find("#message").text)
        self.assertEqual(self.history_length(), 0)

    def test_refused_files_show_kestas_message_only(self):
        cases = [
            ("NOTBIOS.BIN", b"\x00" * 4096, "Not a valid BIOS binary."),
            ("NOMAKER.BIN", b"\x55\xaa\x40" + b"\x00" * 32765, "Not a valid Movara BIOS."),
            ("TINY.BIN", b"\x55\xaa\x01", "BIOS binary file read error."),
        ]
        for name, data, message in cases:
            with self.subTest(name=name):
                self.setUp()
                self.open_bios(self.sample)  # a good one first: the refused one replaces it
                self.open_bios(self.write(name, data))
                shown = self.find("#message").text
                self.assertIn("Error: " + message, shown)
                self.assertTrue(self.find("#summary-section").get_attribute("hidden"))

    def test_hostile_texts_show_as_text(self):
        self.open_bios(self.sample)
        text = self.exported(self.sample)
        hostile = b'<img src=x onerror="document.title=1"><b>bold</b>\x1b[31m'
        start = text.index(b"BEGIN\r\n") + len(b"BEGIN\r\n")
        end = text.index(b"END\r\n", start)
        edited = text[:start] + hostile + b"\r\n" + text[end:]
        data = self.write("<img src=x onerror=alert(1)>.TXT", edited)
        self.import_in_page(data)
        self.assertIn("successfully", self.find("#import-report").text)
        # kesta-diff shows the text as kesta-get lists it: the escape byte as \x1b, the line end as \n.
        self.assertIn('<img src=x onerror="document.title=1"><b>bold</b>\\x1b[31m\\n', self.find("#changes").text)
        shown = self.row("CUSTOMER_SIGN_ON_MSG").find_element(By.TAG_NAME, "code").get_attribute("textContent")
        self.assertTrue(shown.startswith('<img src=x onerror="document.title=1"><b>bold</b>'), shown)
        name = "<b>NAME<b>.BIN"
        self.open_bios(self.write(name, self.read(self.sample)))
        self.assertTrue(self.find("#opened").text.startswith(name))
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "main img, main b, main i"), [])
        self.assertNotEqual(self.driver.title, "1")

    def test_settings_of_each_kind_give_the_bytes_of_kesta_set(self):
        self.open_bios(self.sample)
        edits = [
            ("READ_DIP_SWITCH", "[0000-0011]"),          # binary byte
            ("OTHER_BIN_WORD_01", "[0101-0001 0000-1000]"),  # binary word
            ("MOVARA_SIGN_ON_ROW", "[07]"),              # decimal byte
            ("OTHER_DEC_WORD_01", "[1024]"),             # decimal word
            ("USER_OPTION_1", "[3c]"),                   # hexadecimal byte
            ("OTHER_HEX_WORD_01", "[1234]"),             # hexadecimal word
            ("MOVARA_SIGN_ON_YN", "[N]"),                # Y or N
            ("CUSTOMER_SIGN_ON_MSG", "Made in the browser\\nLine two"),  # a STRING
            ("PANEL/1/ER31", "[1111-0000]"),             # a register
            ("PARM/mode0/SR02", "[0f]"),                 # a parameter
            ("FONT_8X8/41h", "[11111111,10000001,10000001,10000001,10000001,10000001,10000001,11111111]"),
        ]
        for setting, value in edits:
            row = self.edit(setting, value)
            self.assertEqual(row.find_element(By.CSS_SELECTOR, ".why").text, "", setting)
        self.assertEqual(self.history_length(), len(edits))
        self.find("button#download-bios").click()
        expected = self.native_set([f"{s}={v}" for s, v in edits])
        self.assertEqual(self.downloaded("VGABIOS.BIN"), expected)
        native = self.write("SET.BIN", expected)
        listed = self.run_native([os.path.join(ARGS.build, "kesta-get"), native] + [s for s, _ in edits]).stdout
        for line in listed.decode().splitlines():
            setting, value = line.split("=", 1)
            self.assertEqual(self.row(setting).find_element(By.CSS_SELECTOR, "code").get_attribute("textContent"),
                             value)
        changes = self.find("#changes").text
        for setting, _ in edits:
            self.assertIn(setting.split("/")[-1], changes)

    def test_any_change_is_undone_alone(self):
        self.open_bios(self.sample)
        self.edit("USER_OPTION_1", "[3c]")
        self.edit("MOVARA_SIGN_ON_ROW", "[07]")
        self.edit("PANEL/2/ER31", "[1010-1010]")
        self.assertRegex(self.find("#changes").text, r"USER_OPTION_1 +0a +-> +3c")
        self.assertIn("what kesta -i would store", self.find("#changes").text)
        first = self.find("#history").find_elements(By.CSS_SELECTOR, "button.undo-one")[0]
        first.click()
        self.wait(lambda: self.history_length() == 2, "two changes left")
        self.assertNotIn("USER_OPTION_1", self.find("#changes").text)
        self.find("button#download-bios").click()
        self.assertEqual(self.downloaded("VGABIOS.BIN"),
                         self.native_set(["MOVARA_SIGN_ON_ROW=[07]", "PANEL/2/ER31=[1010-1010]"]))

    def test_refused_settings_say_why_at_the_row(self):
        self.open_bios(self.sample)
        for setting, value, reason in [
            ("MOVARA_SIGN_ON_ROW", "[300]", "a decimal byte holds 0 to 255"),
            ("USER_OPTION_1", "[zz]", "two hexadecimal digits"),
            ("OTHER_STRING_01", "x" * 40, ""),
        ]:
            with self.subTest(setting=setting):
                row = self.edit(setting, value)
                why = row.find_element(By.CSS_SELECTOR, ".why").text
                self.assertIn(setting, why)
                self.assertIn(reason, why)
                self.assertEqual(row.find_element(By.TAG_NAME, "input").get_attribute("aria-invalid"), "true")
        self.assertEqual(self.history_length(), 0)
        self.find("button#download-bios").click()
        self.assertEqual(self.downloaded("VGABIOS.BIN"), self.read(self.sample))
        # While typing, before Enter: checked, not stored.
        row = self.row("AFTER_POST_ROW")
        field = row.find_element(By.TAG_NAME, "input")
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys("[999]")
        self.wait(lambda: "AFTER_POST_ROW" in row.find_element(By.CSS_SELECTOR, ".why").text, "the check while typing")
        self.assertEqual(self.history_length(), 0)

    def test_filter_finds_settings_by_name(self):
        self.open_bios(self.sample)
        listed = self.run_native([os.path.join(ARGS.build, "kesta-get"), self.sample]).stdout.decode()
        names = [line.split("=", 1)[0] for line in listed.splitlines()]
        self.assertEqual(self.find("#settings-count").text, f"{len(names)} of {len(names)} settings")
        # Only the rows in sight are drawn.
        drawn = len(self.driver.find_elements(By.CSS_SELECTOR, "[data-setting]"))
        self.assertLess(drawn, len(names))
        self.find("#settings-filter").send_keys("er31")
        self.wait(lambda: self.find("#settings-count").text.startswith(
            f"{sum('ER31' in n.upper() for n in names)} of"), "the filter's count")
        shown = self.driver.execute_script(
            "return [...document.querySelectorAll('[data-setting]')]"
            ".filter(r => r.getClientRects().length > 0).map(r => r.dataset.setting)")
        self.assertEqual(shown, [n for n in names if "ER31" in n.upper()])

    def test_fonts_draw_and_a_glyph_is_edited_pixel_by_pixel(self):
        self.open_bios(self.sample)
        canvases = self.driver.find_elements(By.CSS_SELECTOR, "#fonts canvas")
        listed = self.run_native([os.path.join(ARGS.build, "kesta-get"), self.sample]).stdout.decode()
        fonts = sorted({line.split("/", 1)[0] for line in listed.splitlines() if line.startswith("FONT_")})
        self.assertEqual(sorted(c.get_attribute("data-font") for c in canvases), fonts)
        sheet = next(c for c in canvases if c.get_attribute("data-font") == "FONT_8X8")
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", sheet)
        sheet.click()
        # The keyboard: the first character marked, then the one right of it, opened.
        ActionChains(self.driver).send_keys(Keys.HOME).perform()
        sheet.send_keys(Keys.ARROW_LEFT, Keys.ARROW_RIGHT, Keys.ENTER)
        self.wait(lambda: self.find("#glyph-editor").is_displayed(), "the glyph editor")
        setting = self.find("#glyph-title").text
        self.assertRegex(setting, r"^FONT_8X8/[0-9a-f]{2}h$")
        pixels = self.driver.find_elements(By.CSS_SELECTOR, "#glyph-grid .pixel")
        self.assertEqual(len(pixels), 8 * 8)
        pixels[0].send_keys(Keys.SPACE)          # row 1, column 1
        pixels[0].send_keys(Keys.ARROW_DOWN)
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)  # row 2, column 1
        steps = self.history_length()
        self.find("#glyph-store").click()
        self.wait(lambda: self.history_length() > steps, "the glyph stored")
        old = next(line for line in listed.splitlines() if line.startswith(setting + "="))
        rows = old.split("=[", 1)[1].rstrip("]").split(",")
        rows[0] = ("0" if rows[0][0] == "1" else "1") + rows[0][1:]
        rows[1] = ("0" if rows[1][0] == "1" else "1") + rows[1][1:]
        self.find("button#download-bios").click()
        self.assertEqual(self.downloaded("VGABIOS.BIN"), self.native_set([f"{setting}=[{','.join(rows)}]"]))

    def test_font_file_loads_as_kesta_fonts_loads_it(self):
        glyphs = bytes((code * 7 + row) & 0xFF for code in range(256) for row in range(16))
        # PSF and BDF files as kesta-fonts writes them, of a BIOS whose "A" is a box.
        box = "[" + ",".join(["11111111"] + ["10000001"] * 14 + ["11111111"]) + "]"
        edited = self.native_set([f"FONT_8X16N/41h={box}"])
        source = self.write("BOXED.BIN", edited)
        files = [("RAW.F16", glyphs), ("RAW.F16.gz", gzip.compress(glyphs))]
        for form in ("psf", "bdf"):
            out = os.path.join(self.work, "BOXED." + form)
            self.run_native([os.path.join(ARGS.build, "kesta-fonts"), "--as", form, "--font", "8X16N",
                             "-o", out, source])
            files.append(("BOXED." + form.upper(), self.read(out)))
        for name, data in files:
            with self.subTest(name=name):
                self.setUp()
                self.open_bios(self.sample)
                font_file = self.write(name, data)
                Select(self.find("#font-target")).select_by_value("FONT_8X16N")
                steps = self.history_length()
                self.find("#font-file").send_keys(font_file)
                self.wait(lambda: self.history_length() > steps or "error" in self.find("#message").get_attribute("class"),
                          "the font loaded")
                self.assertEqual(self.history_length(), steps + 1, self.find("#message").text)
                native = self.write("FONT.BIN", self.read(self.sample))
                self.run_native([os.path.join(ARGS.build, "kesta-fonts"), "--load", font_file, "--font", "8X16N",
                                 "--write", native])
                self.find("button#download-bios").click()
                self.assertEqual(self.downloaded("VGABIOS.BIN"), self.read(native))

    def test_names_that_read_as_arguments_open_edit_and_download(self):
        # The page's files go to the programs under names of its own: a name that reads as a
        # setting or an option on a command line is a name like any other.
        expected = self.native_set(["USER_OPTION_1=[3c]"])
        for name in ("a=b.BIN", "-x.BIN"):
            with self.subTest(name=name):
                self.setUp()
                self.open_bios(self.write(name, self.read(self.sample)))
                self.assertEqual(self.find("#message").text, "")
                self.assertTrue(self.find("#opened").text.startswith(name))
                self.assertTrue(self.find("#summary").text.startswith(name + ": BIOS binary file"))
                row = self.edit("USER_OPTION_1", "[3c]")
                self.assertEqual(row.find_element(By.CSS_SELECTOR, ".why").text, "")
                self.find("button#download-bios").click()
                self.assertEqual(self.downloaded(name), expected)
                self.find("button#download-data").click()
                stem = name.rsplit(".", 1)[0]
                data = self.downloaded(stem + ".TXT")
                self.assertTrue(b"OUTPUT DATA FROM\t: " + name.upper().encode() + b"\r\n" in data, data[:700])
                self.assertTrue(b"USER_OPTION_1=[3c]" in data)

    def test_crafted_images_open_without_freezing(self):
        maker = os.path.join(ARGS.build, "bench", "make_crafted_images")
        if not os.path.exists(maker):
            self.skipTest("the benchmarks' image maker is not built")
        folder = os.path.join(self.work, "crafted")
        os.makedirs(folder, exist_ok=True)
        self.run_native([maker, folder])
        bound = os.path.join(folder, "BOUND.BIN")
        listed = self.run_native([os.path.join(ARGS.build, "kesta-get"), bound]).stdout.decode().splitlines()
        start = time.perf_counter()
        self.find("input#bios-file").send_keys(bound)
        self.wait(lambda: self.find("body").get_attribute("data-open-ms"), "BOUND.BIN opened", timeout=60)
        opened = time.perf_counter() - start
        self.assertEqual(self.find("#settings-count").text, f"{len(listed)} of {len(listed)} settings")
        self.assertLess(opened, 5.0, "BOUND.BIN took %.1f s to open" % opened)
        # A setting deep in the list. The image's tables overlap, so kesta-set may refuse an
        # edit of one setting whose bytes others share: stored or refused, the page answers as
        # kesta-set does, and in time.
        setting, value = listed[len(listed) // 2].split("=", 1)
        new = "[" + "".join("1" if c == "0" else "0" if c == "1" else c for c in value.strip("[]")) + "]"
        stored = self.run_native([os.path.join(ARGS.build, "kesta-set"), bound, f"{setting}={new}"],
                                 ok=(1, 2)).returncode == 1
        row = self.row(setting)
        field = row.find_element(By.TAG_NAME, "input")
        field.send_keys(Keys.CONTROL, "a")
        start = time.perf_counter()
        field.send_keys(new, Keys.ENTER)
        self.wait(lambda: self.history_length() == 1 or row.find_element(By.CSS_SELECTOR, ".why").text,
                  "the edit of " + setting, timeout=60)
        took = time.perf_counter() - start
        why = row.find_element(By.CSS_SELECTOR, ".why").text
        if stored:
            self.assertEqual(why, "")
            self.assertEqual(self.row(setting).find_element(By.TAG_NAME, "code").text, new)
        else:
            self.assertTrue(why.startswith(setting + ": the value typed"), why)
            self.assertEqual(self.history_length(), 0)
        self.assertLess(took, 2.0, "an edit of BOUND.BIN took %.1f s" % took)
        # The largest image opens, or is refused with the reason; the page goes on either way.
        self.setUp()
        self.find("input#bios-file").send_keys(os.path.join(folder, "LARGEST.BIN"))
        self.wait(lambda: self.find("body").get_attribute("data-open-ms") or self.find("#message").text,
                  "LARGEST.BIN opened or refused", timeout=120)
        self.assertNotIn("Aborted", self.find("#message").text)
        if self.find("#message").text:
            self.assertIn("LARGEST.BIN", self.find("#message").text)
        self.open_bios(self.sample)
        self.assertEqual(self.find("#message").text, "")

    def test_gzip_fonts_bounded_and_padding_read(self):
        glyphs = bytes((code * 5 + row) & 0xFF for code in range(256) for row in range(16))
        raw = self.write("PLAIN.F16", glyphs)
        native = self.write("FONT.BIN", self.read(self.sample))
        self.run_native([os.path.join(ARGS.build, "kesta-fonts"), "--load", raw, "--font", "8X16N",
                         "--write", native])
        cases = [("PADDED.F16.gz", gzip.compress(glyphs) + b"\0" * 7, None),
                 ("BOMB.F16.gz", gzip.compress(b"\0" * (17 << 20)), "more than 16 MB")]
        for name, data, refusal in cases:
            with self.subTest(name=name):
                self.setUp()
                self.open_bios(self.sample)
                Select(self.find("#font-target")).select_by_value("FONT_8X16N")
                self.find("#font-file").send_keys(self.write(name, data))
                self.wait(lambda: self.history_length() > 0 or self.find("#message").text, "the font loaded")
                if refusal:
                    message = self.find("#message").text
                    self.assertIn(name + " is not loaded into FONT_8X16N", message)
                    self.assertIn(refusal, message)
                    self.assertEqual(self.history_length(), 0)
                    # The page goes on: the same font unpacked loads.
                    self.find("#font-file").send_keys(raw)
                    self.wait(lambda: self.history_length() > 0, "the plain font loaded")
                self.find("button#download-bios").click()
                self.assertEqual(self.downloaded("VGABIOS.BIN"), self.read(native))

    def test_messages_say_which_box_and_what_to_type(self):
        data = self.write("VGABIOS.TXT", self.exported(self.sample))
        self.open_bios(data)
        message = self.find("#message").text
        self.assertIn("VGABIOS.TXT is a data file, not a BIOS binary file", message)
        self.assertIn('"BIOS binary file" box', message)
        self.assertIn('"Import a data file"', message)
        self.assertNotIn("kesta -ba", message)
        self.open_bios(self.sample)
        row = self.edit("USER_OPTION_1", "300")
        why = row.find_element(By.CSS_SELECTOR, ".why").text
        self.assertTrue(why.startswith('USER_OPTION_1: the value typed, "300", is not taken: '), why)
        self.assertIn("Type a value of the form the setting shows now, [0a]", why)
        for command_line in ("kesta-set", "page-", "kesta's code"):
            self.assertNotIn(command_line, why)
        # What was typed stays with the file it was typed for.
        self.open_bios(self.write("OTHER.BIN", self.read(self.sample)))
        self.wait(lambda: self.find("#opened").text.startswith("OTHER.BIN"), "the second file")
        row = self.row("USER_OPTION_1")
        self.assertEqual(row.find_element(By.CSS_SELECTOR, ".why").text, "")
        self.assertEqual(row.find_element(By.TAG_NAME, "input").get_attribute("value"), "[0a]")

    def test_settings_list_applies_as_kesta_set_from(self):
        listing = "# from kesta-get\nUSER_OPTION_1=[3c]\nPANEL/1/ER31=[1111-0000]\nMOVARA_SIGN_ON_ROW=[07]\n"
        path = self.write("LIST.txt", listing.encode())
        self.open_bios(self.sample)
        self.find("#settings-list").send_keys(path)
        self.wait(lambda: self.history_length() == 1 or self.find("#message").text, "the list applied")
        self.assertEqual(self.history_length(), 1, self.find("#message").text)
        native = self.write("LIST.BIN", self.read(self.sample))
        self.run_native([os.path.join(ARGS.build, "kesta-set"), "--write", native, "--from", path])
        self.find("button#download-bios").click()
        self.assertEqual(self.downloaded("VGABIOS.BIN"), self.read(native))
        # A list with a refused line stores none of it.
        self.find("#settings-list").send_keys(self.write("BAD.txt", b"USER_OPTION_1=[zz]\nMOVARA_SIGN_ON_ROW=[08]\n"))
        self.wait(lambda: self.find("#message").text, "the refusal")
        self.assertIn("The settings of BAD.txt are not stored", self.find("#message").text)
        self.assertIn("USER_OPTION_1", self.find("#message").text)
        self.assertEqual(self.history_length(), 1)

    def test_sign_on_message_is_the_first_thing_to_edit(self):
        self.open_bios(self.sample)
        listed = self.run_native([os.path.join(ARGS.build, "kesta-get"), self.sample,
                                  "CUSTOMER_SIGN_ON_MSG"]).stdout.decode().strip()
        value = listed.split("=", 1)[1]
        box = self.find("#sign-on-text")
        self.assertEqual(box.get_attribute("value"), value.replace("\\n", "\n"))
        first = self.driver.execute_script(
            "return [...document.querySelectorAll('main input[type=text], main textarea')][0].id")
        self.assertEqual(first, "sign-on-text")
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys("Made in the browser", Keys.ENTER, "Line two")
        self.find("#sign-on-store").click()
        self.wait(lambda: self.history_length() == 1, "the message stored")
        self.find("button#download-bios").click()
        self.assertEqual(self.downloaded("VGABIOS.BIN"),
                         self.native_set(["CUSTOMER_SIGN_ON_MSG=Made in the browser\\nLine two"]))

    def test_font_sheet_places_each_glyph_at_its_code(self):
        self.open_bios(self.sample)
        sheet = self.find('#fonts canvas[data-font="FONT_8X8H"]')
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", sheet)
        # FONT_8X8H holds 80h to FFh: its rows of the sheet are 8x to Fx, the codes along the edges.
        width, height = sheet.size["width"], sheet.size["height"]
        canvas_w = int(sheet.get_attribute("width"))
        canvas_h = int(sheet.get_attribute("height"))
        ruler, cell_w, cell_h = 22, 18, 18
        self.assertEqual(canvas_w, ruler + 16 * cell_w + 1)
        self.assertEqual(canvas_h, ruler + 8 * cell_h + 1)
        x = (ruler + 0x1 * cell_w + cell_w / 2) * width / canvas_w - width / 2
        y = (ruler + (0xC - 8) * cell_h + cell_h / 2) * height / canvas_h - height / 2
        ActionChains(self.driver).move_to_element_with_offset(sheet, x, y).click().perform()
        self.wait(lambda: self.find("#glyph-editor").is_displayed(), "the glyph editor")
        self.assertEqual(self.find("#glyph-title").text, "FONT_8X8H/c1h")

    def screen_dots(self):
        """The sign-on preview's dots, 720 x 400, each its red value."""
        return self.driver.execute_script(
            "const c = document.getElementById('sign-on-screen');"
            "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            "const out = []; for (let i = 0; i < d.length; i += 4) out.push(d[i]); return out;")

    def test_sign_on_preview_redraws_as_the_message_is_typed(self):
        self.open_bios(self.sample)
        canvas = self.find("#sign-on-screen")
        self.wait(lambda: canvas.get_attribute("data-drawn"), "the sign-on screen")
        # The sample's message is switched off, its row and column chosen at boot.
        caption = self.find("#sign-on-caption").text
        self.assertIn("switched off", caption)
        before = canvas.get_attribute("data-drawn")
        box = self.find("#sign-on-text")
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys("AB")
        self.wait(lambda: canvas.get_attribute("data-drawn") != before, "the picture redrawn")
        self.assertEqual(self.history_length(), 0)  # typing is not storing
        dots = self.screen_dots()
        listed = dict(line.split("=", 1) for line in self.run_native(
            [os.path.join(ARGS.build, "kesta-get"), self.sample, "FONT_8X16N/41h", "FONT_8X16N/42h"]
        ).stdout.decode().splitlines())
        # Row 0, column 0 on: each character's cell of 9 x 16 dots holds the rows of its glyph.
        for column, setting in enumerate(["FONT_8X16N/41h", "FONT_8X16N/42h"]):
            rows = listed[setting].strip("[]").split(",")
            for y, bits in enumerate(rows):
                for x, bit in enumerate(bits):
                    lit = dots[y * 720 + column * 9 + x] != 0
                    self.assertEqual(lit, bit == "1", (setting, x, y))
        self.assertTrue(all(d == 0 for d in dots[2 * 9:720]))  # the rest of row 0 is paper
        # A message too long for its room is said, and the picture keeps the stored one.
        box.send_keys("x" * 400)
        self.wait(lambda: self.find("#sign-on-why").text, "the message's refusal")
        self.assertIn("cannot be stored", self.find("#sign-on-why").text)

    def test_modes_show_their_timing_and_mark_what_cannot_work(self):
        self.open_bios(self.sample)
        native = json.loads(self.run_native([os.path.join(ARGS.build, "kesta-info"), "--modes", "--json",
                                             self.sample]).stdout)
        shown = [m for m in native["modes"] if not m["unused"]]
        items = self.driver.find_elements(By.CSS_SELECTOR, "#modes li")
        self.assertEqual([i.get_attribute("data-mode") for i in items], [m["label"] for m in shown])
        mode12 = self.find('#modes li[data-mode="mode 12"]').text
        self.assertIn("graphics, 640x480", mode12)
        self.assertIn("25.175 MHz, 31.47 kHz, 59.94 Hz", mode12)
        self.assertIn("the standard 640x480 at 59.94 Hz", mode12)
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#modes li.impossible"), [])
        # A vertical total cut to 13 lines: marked, with each reason kesta-info gives.
        broken = self.write("BROKEN.BIN", self.read(self.sample))
        setter = [os.path.join(ARGS.build, "kesta-set"), "--write", broken, "PARM/mode12/CR07=[1e]"]
        if self.run_native(setter, ok=(0, 2)).returncode == 2:
            self.run_native(setter[:2] + ["--force"] + setter[2:])
        self.open_bios(broken)
        native = json.loads(self.run_native([os.path.join(ARGS.build, "kesta-info"), "--modes", "--json",
                                             broken]).stdout)
        warnings = next(m["warnings"] for m in native["modes"] if m["label"] == "mode 12")
        self.assertTrue(warnings)
        marked = self.driver.find_elements(By.CSS_SELECTOR, "#modes li.impossible")
        self.assertEqual([m.get_attribute("data-mode") for m in marked], ["mode 12"])
        for w in warnings:
            self.assertIn(w["register"] + ": " + w["text"], marked[0].text)

    def test_parameter_registers_are_explained_beside_their_rows(self):
        self.open_bios(self.sample)
        row = self.row("PARM/mode2-3plus/CR09")
        self.assertEqual(row.find_element(By.CSS_SELECTOR, ".explain").text,
                         "Maximum Scan Line: double scan 0, line compare bit 9 1, vertical blank start bit 9 0, "
                         "maximum scan line 15")
        # The explanation follows the value stored.
        self.edit("PARM/mode2-3plus/CR09", "[cf]")
        self.assertIn("double scan 1", self.row("PARM/mode2-3plus/CR09").find_element(By.CSS_SELECTOR, ".explain").text)
        # Values no public reference describes are not explained.
        self.assertEqual(self.row("USER_OPTION_1").find_element(By.CSS_SELECTOR, ".explain").text, "")

    def test_compare_with_a_second_bios(self):
        other = self.write("OTHER.BIN", self.read(self.sample))
        text = self.exported(self.sample)
        data = self.write("OTHER.TXT", text.replace(b"USER_OPTION_1=[0a]", b"USER_OPTION_1=[55]"))
        self.run_native([self.kesta, "-i", data, other])
        self.open_bios(self.sample)
        self.find("input#compare-file").send_keys(other)
        self.wait(lambda: self.find("#compare-report").text != "", "the comparison")
        native = self.run_native([os.path.join(ARGS.build, "kesta-diff"), self.sample, other],
                                 ok=(1,)).stdout.decode()
        shown = self.find("#compare-report").text
        self.assertIn("USER_OPTION_1", shown)
        self.assertEqual(shown.replace("compare/", "").strip(), native.strip())

    def test_nothing_leaves_the_origin(self):
        self.open_bios(self.sample)
        self.find("button#download-data").click()
        self.downloaded("VGABIOS.TXT")
        policy = self.find('meta[http-equiv="Content-Security-Policy"]').get_attribute("content")
        self.assertIn("default-src 'none'", policy)
        resources = self.driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name)")
        origin = self.server.origin + "/"
        self.assertTrue(resources)
        for url in resources:
            self.assertTrue(url.startswith(origin), url)
        for entry in self.driver.get_log("browser"):
            self.assertNotIn("Content Security Policy", entry["message"])
            self.assertNotEqual(entry["level"], "SEVERE", entry["message"])

    def test_a_dropped_file_opens(self):
        data = list(self.read(self.sample))
        self.driver.execute_script("""
            const transfer = new DataTransfer();
            transfer.items.add(new File([new Uint8Array(arguments[0])], 'DROPPED.BIN'));
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true,
                                                               cancelable: true}));""", data)
        self.wait(lambda: self.find("#opened").text.startswith("DROPPED.BIN"), "the dropped file opened")
        self.assertIn("DROPPED.BIN: BIOS binary file", self.find("#summary").text)

    def test_readable_on_a_phone(self):
        size = self.driver.get_window_size()
        try:
            self.driver.set_window_size(390, 844)
            self.open_bios(self.sample)
            widths = self.driver.execute_script(
                "return [document.documentElement.scrollWidth, document.documentElement.clientWidth,"
                " parseFloat(getComputedStyle(document.body).fontSize)]")
            self.assertLessEqual(widths[0], widths[1])
            self.assertGreaterEqual(widths[2], 14)
        finally:
            self.driver.set_window_size(size["width"], size["height"])

    def test_keyboard_reaches_the_controls(self):
        self.open_bios(self.sample)
        reached = set()
        for _ in range(60):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            reached.add(self.driver.switch_to.active_element.get_attribute("id"))
        for control in ("bios-file", "download-bios", "download-data", "data-file", "compare-file",
                        "settings-filter"):
            self.assertIn(control, reached)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--page", required=True, help="the folder of make web")
    parser.add_argument("--build", required=True, help="the native build with kesta and VGABIOS.BIN")
    parser.add_argument("--shots", help="where the screenshot of the loaded page goes")
    ARGS, rest = parser.parse_known_args()
    ARGS.page = os.path.abspath(ARGS.page)
    ARGS.build = os.path.abspath(ARGS.build)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
