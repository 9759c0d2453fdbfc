#!/usr/bin/env bash
# Quillo's spreadsheet reading and writing side by side with the libraries a
# user would pick instead, on the same files in the same minute:
#   openpyxl (read-only and write-only modes, python3-openpyxl),
#   Python's csv module, and exceljs' streaming reader and writer (npm).
# The peers are installed here, for this benchmark only (apt for openpyxl,
# npm into a folder of its own for exceljs); the test command never runs it.
#
#   bench/spreadsheet_peers.sh [BUILD_DIR] [ROWS]
#
# Prints each figure and its ratio; exits 1 when Quillo did not read back
# every row it wrote, or a peer did not read as many rows as there are.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rows=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then
  apt-get install -y python3-openpyxl >/dev/null
fi
have_exceljs=0
if command -v npm >/dev/null; then
  peers="${QUILLO_BENCH_NPM_DIR:-$HOME/.cache/quillo-bench-npm}"
  mkdir -p "$peers"
  if [ ! -d "$peers/node_modules/exceljs" ]; then
    (cd "$peers" && npm install --silent --no-audit --no-fund exceljs@4 >/dev/null 2>&1) || true
  fi
  [ -d "$peers/node_modules/exceljs" ] && have_exceljs=1
fi

status=0
echo "== Quillo ($rows rows, own export: routes, remarks, a customer column)"
"$build/bench/spreadsheet_io_bench" "$work" "$rows" | tee "$work/quillo.txt" || status=1
quillo_figure() {  # file, write|read
  sed -n "s/^quillo $1 .* write \([0-9.]*\) s, read back \([0-9.]*\) s.*/\1 \2/p" "$work/quillo.txt" |
    awk -v what="$2" '{print (what == "write") ? $1 : $2}'
}

echo "== peers on the same files"
/usr/bin/python3 - "$work" "$rows" <<'EOF' | tee "$work/peers.txt" || status=1
import csv, sys, time, openpyxl
work, rows = sys.argv[1], int(sys.argv[2])
def timed(f):
    t = time.perf_counter(); n = f(); return time.perf_counter() - t, n
def read_xlsx():
    book = openpyxl.load_workbook(f"{work}/own.xlsx", read_only=True)
    n = sum(1 for _ in book.worksheets[0].iter_rows(values_only=True)); book.close(); return n - 1
def read_csv():
    with open(f"{work}/own.csv", newline="", encoding="utf-8-sig") as f:
        return sum(1 for _ in csv.reader(f)) - 1
def write_xlsx():
    book = openpyxl.Workbook(write_only=True); sheet = book.create_sheet()
    with open(f"{work}/own.csv", newline="", encoding="utf-8-sig") as f:
        for row in csv.reader(f): sheet.append(row[1:])
    book.save(f"{work}/openpyxl.xlsx"); return rows
bad = 0
for name, f in (("openpyxl read-only xlsx read", read_xlsx), ("python csv read", read_csv),
                ("openpyxl write-only xlsx write", write_xlsx)):
    seconds, n = timed(f)
    print(f"{name:34s} {seconds:.3f} s ({n} rows)")
    bad += n != rows
sys.exit(1 if bad else 0)
EOF

if [ "$have_exceljs" = 1 ]; then
  NODE_PATH="$peers/node_modules" node - "$work" "$rows" <<'EOF' | tee -a "$work/peers.txt" || status=1
const ExcelJS = require('exceljs');
const [work, rows] = [process.argv[2], Number(process.argv[3])];
(async () => {
  let t = process.hrtime.bigint(), n = 0;
  const reader = new ExcelJS.stream.xlsx.WorkbookReader(`${work}/own.xlsx`, {});
  for await (const sheet of reader) { for await (const row of sheet) n++; break; }
  const read = Number(process.hrtime.bigint() - t) / 1e9;
  console.log(`${'exceljs streaming xlsx read'.padEnd(34)} ${read.toFixed(3)} s (${n - 1} rows)`);
  t = process.hrtime.bigint();
  const writer = new ExcelJS.stream.xlsx.WorkbookWriter({filename: `${work}/exceljs.xlsx`});
  const sheet = writer.addWorksheet('s');
  const route = '2024-05-06 10:20:00 【北京市】 快件已由 北京朝阳区公司 派件员 张三 派送中\n'.repeat(6);
  for (let i = 0; i < rows; i++) {
    sheet.addRow(['YT' + (7000000000000 + i), '圆通速递', '2024-05-06 10:20:00', '已揽收',
                  '2024-05-06 10:20:00', '派送中', '正在派件中', i % 3 ? '' : '客户急件' + i, route]).commit();
  }
  await writer.commit();
  const write = Number(process.hrtime.bigint() - t) / 1e9;
  console.log(`${'exceljs streaming xlsx write'.padEnd(34)} ${write.toFixed(3)} s (${rows} rows)`);
  process.exit(n - 1 === rows ? 0 : 1);
})();
EOF
else
  echo "exceljs: not measured (npm could not install it here)"
fi

peer() { sed -n "s/^$1 *\([0-9.]*\) s.*/\1/p" "$work/peers.txt"; }
ratio() {  # label, quillo seconds, peer seconds
  [ -n "$2" ] && [ -n "$3" ] && awk -v l="$1" -v q="$2" -v p="$3" \
    'BEGIN {printf "%-44s %.2f x (peer %.3f s / quillo %.3f s)\n", l, p / q, p, q}'
}
echo "== ratios (above 1: Quillo is faster)"
ratio "XLSX read vs exceljs streaming (>= 1.5)" "$(quillo_figure own.xlsx read)" "$(peer 'exceljs streaming xlsx read')"
ratio "XLSX read vs openpyxl read-only" "$(quillo_figure own.xlsx read)" "$(peer 'openpyxl read-only xlsx read')"
ratio "CSV read vs Python csv (>= 2)" "$(quillo_figure own.csv read)" "$(peer 'python csv read')"
ratio "XLSX write vs exceljs streaming (> 1)" "$(quillo_figure own.xlsx write)" "$(peer 'exceljs streaming xlsx write')"
ratio "XLSX write vs openpyxl write-only" "$(quillo_figure own.xlsx write)" "$(peer 'openpyxl write-only xlsx write')"
exit $status
