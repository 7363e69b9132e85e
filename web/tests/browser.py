"""The page served on 127.0.0.1 and opened in headless Chromium through its
driver, for the page's tests and the benchmark. Chromium and chromedriver are
found on PATH, or named by KESTA_CHROMIUM and KESTA_CHROMEDRIVER."""
import functools
import http.server
import os
import shutil
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

try:
    import selenium  # noqa: F401
except ImportError:
    # Debian's python3-selenium, when another Python runs this.
    sys.path.append("/usr/lib/python3/dist-packages")
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

import serve  # noqa: E402


class Server:
    """The page's folder on a free port of 127.0.0.1; every request is kept."""

    def __init__(self, folder):
        self.requests = []
        log = self.requests

        class Handler(serve.Handler):
            def log_message(self, fmt, *args):
                log.append(self.path)

        self.httpd = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        self.httpd.quiet = True
        self.origin = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def find(setting, names):
    named = os.environ.get(setting)
    if named:
        return named
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    raise SystemExit(f"{names[0]} not found: install it (apt-get install chromium chromium-driver) "
                     f"or name it in {setting}")


class Browser:
    """Headless Chromium with a download folder of its own."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="kesta-chromium-")
        self.downloads = tempfile.mkdtemp(prefix="kesta-downloads-")
        options = webdriver.ChromeOptions()
        options.binary_location = find("KESTA_CHROMIUM", ["chromium", "chromium-browser", "google-chrome"])
        # This machine's network is closed: Chromium's own connections are turned off.
        for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-default-apps", "--window-size=1280,900",
                     "--user-data-dir=" + self.profile):
            options.add_argument(flag)
        # Chromium refuses to start as root with its sandbox; users are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.add_experimental_option("prefs", {
            "download.default_directory": self.downloads,
            "download.prompt_for_download": False,
        })
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        service = Service(executable_path=find("KESTA_CHROMEDRIVER", ["chromedriver"]))
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.execute_cdp_cmd("Page.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": self.downloads})

    def open_page(self, url):
        self.driver.get(url)
        WebDriverWait(self.driver, 30).until(
            lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)
        shutil.rmtree(self.downloads, ignore_errors=True)


def page_bytes(folder):
    """The page's own files, which a static host serves."""
    names = ["index.html", "page.js", "page.css", "kesta.js", "kesta.wasm", "favicon.svg"]
    return sum(os.path.getsize(os.path.join(folder, n)) for n in names if os.path.exists(os.path.join(folder, n)))
