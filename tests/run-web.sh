#!/usr/bin/env bash
# The browser page's tests: builds the page (build-web, with Emscripten) and
# the command-line programs it is compared with (build-web-native), installs
# playwright-core and axe-core as tests/web/package-lock.json pins them, and runs
# tests/web/page.test.mjs in Debian's headless Chromium. Where Chromium is
# not installed (tests/install-deps.sh --all installs it), it says so and
# skips.
#   tests/run-web.sh [node --test options]
#   tests/run-web.sh --screenshot     draws docs/web-page.png instead
set -euo pipefail
cd "$(dirname "$0")/.."

chromium=/usr/bin/chromium
if [ ! -x "$chromium" ]; then
    echo "SKIPPED: the browser tests need Chromium at $chromium (Debian: chromium;" \
        "tests/install-deps.sh --all installs it)"
    exit 0
fi

# The page is built as the README says.
web_build=$(bash tests/readme-block.sh "web build" README.md)
echo "+ $web_build"
bash -euo pipefail -c "$web_build"
cmake -S . -B build-web-native -DZORVANEL_TESTS=OFF >/dev/null
cmake --build build-web-native -j4

# The pinned playwright-core and axe-core, once; it never downloads a
# browser.
version() { node -p "require('./$1').${2:-}version" 2>/dev/null || true; }
for package in playwright-core axe-core; do
    if [ "$(cd tests/web && version "node_modules/$package/package.json")" != \
        "$(cd tests/web && version package-lock.json "packages['node_modules/$package'].")" ]; then
        (cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
        break
    fi
done

export ZORVANEL_PAGE=$PWD/build-web/zorvanel.html
export ZORVANEL_BIN=$PWD/build-web-native
if [ "${1:-}" = --screenshot ]; then
    (cd tests/web && node screenshot.mjs "$ZORVANEL_PAGE" ../../docs/web-page.png)
    exit
fi
cd tests/web
exec node --test --test-concurrency=1 "$@" page.test.mjs bombs.test.mjs
