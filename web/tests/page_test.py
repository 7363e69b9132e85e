#!/usr/bin/env python3
"""The browser page in headless Chromium, against the programs of a native
build: what the page downloads is compared byte for byte with what kesta,
kesta-set and their like give for the same work.

    page_test.py --page build-web --build build [--shots build-web-cmake]
"""
import argparse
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
from selenium.webdriver.support.ui import WebDriverWait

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

    # ---------------------------------------------------------------- tests

    def test_sample_opens_with_summary_and_screenshot(self):
        self.open_bios(self.sample)
        self.assertEqual(self.find("#message").text, "")
        summary = self.find("#summary").text
        native = self.run_native([os.path.join(ARGS.build, "kesta-info"), self.sample]).stdout
        self.assertEqual(summary.strip(), native.decode().strip())
        if ARGS.shots:
            os.makedirs(ARGS.shots, exist_ok=True)
            self.driver.save_screenshot(os.path.join(ARGS.shots, "page.png"))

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

    def test_refused_files_show_kestas_message_only(self):
        cases = [
            ("NOTBIOS.BIN", b"\x00" * 4096, "Not a valid BIOS binary."),
            ("NOMAKER.BIN", b"\x55\xaa\x40" + b"\x00" * 32765, "Not a valid Movara BIOS."),
            ("TINY.BIN", b"\x55\xaa\x01", "BIOS binary file read error."),
        ]
        for name, data, message in cases:
            with self.subTest(name=name):
                self.setUp()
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
        self.assertIn('<img src=x onerror=\\"document.title=1\\"><b>bold</b>', self.find("#changes").text)
        name = "<b>NAME<b>.BIN"
        self.open_bios(self.write(name, self.read(self.sample)))
        self.assertTrue(self.find("#opened").text.startswith(name))
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "main img, main b, main i"), [])
        self.assertNotEqual(self.driver.title, "1")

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

    def test_keyboard_reaches_the_controls(self):
        self.open_bios(self.sample)
        reached = set()
        for _ in range(60):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            reached.add(self.driver.switch_to.active_element.get_attribute("id"))
        for control in ("bios-file", "download-bios", "download-data", "data-file", "compare-file"):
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
