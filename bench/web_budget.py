"""The browser page's budget, for bench/run: its files' size, and the time from choosing the
sample in headless Chromium to its settings shown."""
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

WEB_PAGE_LIMIT = 1 << 20
WEB_SHOWN_LIMIT = 1.0


def budget(page, sample, rounds=5):
    """The browser page's budget: its files' size, and the time from choosing the sample in
    headless Chromium to its settings shown (the summary where the build lists no settings)."""
    if not os.path.exists(os.path.join(page, "kesta.wasm")):
        print("browser page: not measured (make web, or the test web_page, builds it)\n")
        return []
    sys.path.insert(0, os.path.join(ROOT, "web", "tests"))
    try:
        import browser
        from selenium.webdriver.common.by import By
    except (ImportError, SystemExit) as e:
        print(f"browser page: not measured ({e})\n")
        return []
    size = browser.page_bytes(page)
    server = browser.Server(page)
    chromium = browser.Browser()
    times, in_page = [], []
    try:
        driver = chromium.driver
        body = driver.find_element
        for _ in range(rounds):
            chromium.open_page(server.origin + "/index.html")
            start = time.perf_counter()
            driver.find_element(By.ID, "bios-file").send_keys(os.path.abspath(sample))
            # The page notes the time from the choice to the settings drawn once they are.
            while not body(By.TAG_NAME, "body").get_attribute("data-open-ms"):
                if time.perf_counter() - start > 30:
                    break
                time.sleep(0.005)
            times.append(time.perf_counter() - start)
            in_page.append(float(body(By.TAG_NAME, "body").get_attribute("data-open-ms") or "nan"))
            # The list draws only the rows in sight; its count line says how many there are.
            settings = int((body(By.ID, "settings-count").text.split(" ") or ["0"])[0] or 0)
    finally:
        chromium.close()
        server.close()
    took = statistics.median(times)
    print(f"browser page: {size:,} bytes in its files; sample to its {settings:,} settings shown "
          f"{took * 1000:.0f} ms through the browser's driver, {statistics.median(in_page):.0f} ms in the page "
          f"(medians of {rounds})\n")
    return [(size <= WEB_PAGE_LIMIT, f"browser page files {size:,} bytes <= {WEB_PAGE_LIMIT:,}"),
            (took <= WEB_SHOWN_LIMIT,
             f"browser page: sample to settings shown {took * 1000:.0f} ms <= {WEB_SHOWN_LIMIT * 1000:.0f} ms")]


def measure(root, build_dir):
    """The page of make web, or else the one the test web_page built in the build folder."""
    pages = [os.path.join(root, "build-web"), os.path.join(build_dir, "web")]
    page = next((p for p in pages if os.path.exists(os.path.join(p, "kesta.wasm"))), pages[0])
    return budget(page, os.path.join(build_dir, "VGABIOS.BIN"))
