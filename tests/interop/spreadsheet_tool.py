"""An independent reader and writer of spreadsheets for the import and
export tests: openpyxl for .xlsx, Python's csv module for CSV (GBK).

  spreadsheet_tool.py make-xlsx OUT   writes the import fixture workbook
  spreadsheet_tool.py read-xlsx PATH  prints the first sheet as JSON
  spreadsheet_tool.py read-csv PATH   prints the rows of a GBK CSV as JSON
"""
import csv
import datetime
import json
import sys

import openpyxl


def make_xlsx(out):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "订单"
    sheet.append(["序号", "运单号", "收件人", "备注"])
    # A 14-digit number stored as a number, shown as digits.
    sheet.append([1, 75286210300457, "王五", "急件"])
    # Stored as text: all 20 digits.
    sheet.append([2, "73100012345678901234", None, "易碎"])
    # Stored as a number in a zero-padded format: the user sees 000012345678.
    sheet.append([3, 12345678, "赵六", None])
    sheet.cell(row=4, column=2).number_format = "000000000000"
    # A date comes back as the user sees it.
    sheet.append([4, "SF1234567890", datetime.date(2024, 5, 1), None])
    sheet.cell(row=5, column=3).number_format = "yyyy-mm-dd"
    # Not a number: too short, Chinese, or with "&".
    sheet.append([5, "YT12&34", "孙七", "含&号"])
    sheet.append([6, "合计", None, None])
    # Already listed in the same file: skipped, its remark fills the empty one.
    sheet.append([7, "SF1234567890", None, "第二行备注"])
    other = book.create_sheet("其他")
    other.append(["NOTFROMSECONDSHEET1"])
    book.save(out)


def colour_of(cell):
    colour = cell.font.color
    if colour is None or colour.type != "rgb":
        return None
    return colour.rgb


def read_xlsx(path):
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    rows = []
    for row in sheet.iter_rows():
        rows.append([{
            "value": cell.value,
            "type": type(cell.value).__name__,
            "bold": bool(cell.font.b),
            "colour": colour_of(cell),
            "wrap": bool(cell.alignment.wrap_text),
            "format": cell.number_format,
        } for cell in row])
    widths = {key: dim.width for key, dim in sheet.column_dimensions.items()}
    print(json.dumps({"sheets": len(book.worksheets), "freeze": sheet.freeze_panes,
                      "rows": rows, "widths": widths}, ensure_ascii=False, default=str))


def read_csv(path):
    with open(path, encoding="gbk", newline="") as f:
        print(json.dumps(list(csv.reader(f)), ensure_ascii=False))


if __name__ == "__main__":
    {"make-xlsx": make_xlsx, "read-xlsx": read_xlsx, "read-csv": read_csv}[sys.argv[1]](sys.argv[2])
