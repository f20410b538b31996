#!/usr/bin/env bash
# Runs page_pdf.bench.ts with the page's own Vitest and Vite set-up.
#   run_page_pdf_bench.sh [ROWS]   (100,000 by default)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../../ui"
QV_BENCH_ROWS=${1:-100000} npx vitest bench --run --root . --dir "$here" --config vite.config.ts
