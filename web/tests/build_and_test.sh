#!/bin/sh
# Builds the page with emscripten and tests it in headless Chromium against a
# native build's programs:
#     build_and_test.sh SOURCE_DIR NATIVE_BUILD_DIR WEB_BUILD_DIR PAGE_DIR
# Ends with 77 (skipped) when emscripten is missing, and after the build when
# Chromium, chromedriver or Selenium is.
set -eu
source_dir=$1 native=$2 web_build=$3 page=$4
# Debian's emscripten runs on the machine's Node.js with Debian's modules.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs:/usr/lib/nodejs"
command -v emcmake >/dev/null 2>&1 || { echo "emscripten is not installed: skipped"; exit 77; }
mkdir -p "$web_build"
emcmake cmake -S "$source_dir" -B "$web_build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DKESTA_WEB_OUTPUT="$page" > "$web_build/configure.log"
cmake --build "$web_build" --target kesta_web -j 4
if ! command -v chromium >/dev/null 2>&1 || ! command -v chromedriver >/dev/null 2>&1 ||
   ! { python3 -c 'import selenium' 2>/dev/null || [ -d /usr/lib/python3/dist-packages/selenium ]; }; then
    echo "Chromium, chromedriver or python3-selenium is not installed: the page is built, not tested"
    exit 77
fi
exec python3 "$source_dir/web/tests/page_test.py" --page "$page" --build "$native" --shots "$web_build"
