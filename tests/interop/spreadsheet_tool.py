"""An independent reader and writer of spreadsheets for the import and
export tests: openpyxl for .xlsx, Python's csv module for CSV (GBK).

  spreadsheet_tool.py make-xlsx OUT   writes the import fixture workbook
  spreadsheet_tool.py read-xlsx PATH  prints the first sheet as JSON
  spreadsheet_tool.py read-csv PATH   prints the rows of a GBK CSV as JSON
  spreadsheet_tool.py read-sheets PATH  prints every sheet's values as JSON
  spreadsheet_tool.py read-values PATH  prints the first sheet's shown values as JSON
  spreadsheet_tool.py make-sellers OUT   a seller's order sheet (titles, header in row 3)
  spreadsheet_tool.py make-part-xlsx KIND OUT [COUNT]   a hand-made workbook, see PARTS
"""
import csv
import datetime
import json
import sys

import openpyxl
import zipfile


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


def read_values(path):
    """The first sheet's cell values as a spreadsheet shows them (formula
    results, not formulas) and their types, as JSON."""
    book = openpyxl.load_workbook(path, data_only=True)
    print(json.dumps([[{"value": cell.value, "type": type(cell.value).__name__} for cell in row]
                      for row in book.worksheets[0].iter_rows()],
                     ensure_ascii=False, default=str))


def read_sheets(path):
    """Every sheet's cell values, sheet by sheet, as JSON."""
    book = openpyxl.load_workbook(path)
    print(json.dumps([[[cell.value for cell in row] for row in sheet.iter_rows()]
                      for sheet in book.worksheets], ensure_ascii=False, default=str))


def read_csv(path):
    with open(path, encoding="gbk", newline="") as f:
        print(json.dumps(list(csv.reader(f)), ensure_ascii=False))


def make_sellers(out):
    """A seller's order sheet as shops hand it out: a merged title, a note,
    the header in row 3 with the waybill number in column 7, order ids and
    phones stored as numbers, a blank row, merged order cells, totals."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "发货明细"
    sheet.append(["2024年5月发货明细"])
    sheet.merge_cells("A1:H1")
    sheet.append(["制表：小李", None, None, None, None, None, None, "日期：2024-05-01"])
    sheet.append(["序号", "订单编号", "买家昵称", "收件人", "手机", "快递公司", "运单号", "备注"])
    sheet.append([1, 2024050112345678901, "小王", "张伟", 13812345678, "圆通",
                  "YT1234567890123", "急件"])
    # The waybill number stored as a number.
    sheet.append([2, 2024050112345678902, "阿芳", "王芳", 13912345678, "中通",
                  75286210300457, None])
    # Two parcels of one order: the order cells are merged over both rows.
    sheet.append([3, 2024050112345678903, "老赵", "赵六", 13712345678, "顺丰",
                  "SF1400012345678", "第一箱"])
    sheet.append([None, None, None, None, None, "顺丰", "SF1400012345679", "第二箱"])
    for column in "ABCDE":
        sheet.merge_cells(f"{column}6:{column}7")
    sheet.append([])
    sheet.append([4, 2024050112345678904, "小孙", "孙七", 13612345678, "申通", None,
                  "未发货"])
    sheet.append(["合计", None, None, None, None, None, "共4单", None])
    book.save(out)


CONTENT_TYPES = ('<?xml version="1.0" encoding="UTF-8"?>'
                 '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="xml" ContentType="application/xml"/></Types>')
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL_NS = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"'
DOC_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def rels(items):
    return (f'<?xml version="1.0" encoding="UTF-8"?><Relationships {REL_NS}>' +
            "".join(f'<Relationship Id="{i}" Type="{DOC_REL}/{t}" Target="{target}"/>'
                    for i, t, target in items) + "</Relationships>")


def workbook_parts(sheet, shared=None, styles=None, folder="xl", workbook="workbook.xml"):
    """The parts of a one-sheet workbook at folder/workbook."""
    parts = {
        "[Content_Types].xml": CONTENT_TYPES,
        "_rels/.rels": rels([("rId1", "officeDocument", f"{folder}/{workbook}")]),
        f"{folder}/{workbook}": (f'<workbook {NS} xmlns:r="{DOC_REL}"><sheets>'
                                 '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>'),
        f"{folder}/_rels/{workbook}.rels": rels(
            [("rId1", "worksheet", "sheets/first.xml"),
             ("rId2", "sharedStrings", "strings.xml"),
             ("rId3", "styles", "styles.xml")]),
        f"{folder}/sheets/first.xml": f"<worksheet {NS}><sheetData>{sheet}</sheetData></worksheet>",
    }
    if shared is not None:
        parts[f"{folder}/strings.xml"] = shared
    if styles is not None:
        parts[f"{folder}/styles.xml"] = styles
    return parts


def shared_cells(count):
    return "".join(f'<row r="{r}"><c r="A{r}" t="s"><v>0</v></c></row>'
                   for r in range(1, count + 1))


def make_part_xlsx(kind, out, count):
    """Hand-made workbooks: the odd ones real files are, and hostile ones
    whose size grows with COUNT."""
    header = '<row r="1"><c r="A1" t="inlineStr"><is><t>运单号</t></is></c></row>'
    number = '<row r="2"><c r="A2" t="inlineStr"><is><t>YT1234567890</t></is></c></row>'
    if kind == "moved":
        # The workbook where only the package relations say.
        parts = workbook_parts(header + number, folder="book", workbook="main.xml")
    elif kind == "escapes":
        parts = workbook_parts(
            header + '<row r="2"><c r="A2" t="s"><v>0</v></c><c r="B2" t="s"><v>1</v></c></row>',
            shared=(f'<sst {NS}><si><t>YT_x0031_234567890</t></si>'
                    '<si><t>a_x000D_b_x005F_x0031_</t></si></sst>'))
    elif kind == "broken-strings":
        parts = workbook_parts(header + shared_cells(1).replace('r="1"', 'r="2"')
                               .replace('"A1"', '"A2"'),
                               shared=f'<sst {NS}><si><t>YT1234567890</t></si><si><t>oops</sst>')
    elif kind == "broken-sheet":
        parts = workbook_parts(header + number + '<row r="3"><c r="A3"><v>1</v></row>')
    elif kind == "big-string":
        # One shared string of COUNT characters, used by 64 cells.
        parts = workbook_parts(shared_cells(64),
                               shared=f'<sst {NS}><si><t>{"x" * count}</t></si></sst>')
    elif kind == "many-strings":
        parts = workbook_parts(number, shared=f'<sst {NS}>{"<si/>" * count}</sst>')
    elif kind == "many-styles":
        parts = workbook_parts(number, styles=(f'<styleSheet {NS}><cellXfs>{"<xf/>" * count}'
                                               '</cellXfs></styleSheet>'))
    elif kind == "entities":
        # One internal entity of 4 000 characters referenced COUNT times.
        entity = ('<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY e "' + "y" * 4000 + '">]>'
                  f'<sst {NS}><si><t>{"&e;" * count}</t></si></sst>')
        parts = workbook_parts(shared_cells(1), shared=entity)
    elif kind == "deep":
        # COUNT elements nested inside one cell: a few KB packed.
        parts = workbook_parts(header + '<row r="2"><c r="A2">' + "<x>" * count +
                               "</x>" * count + "</c></row>")
    elif kind == "strings-missing":
        # A shared-string cell in a workbook without the shared-strings part.
        parts = workbook_parts(header + number + shared_cells(1).replace('r="1"', 'r="3"')
                               .replace('"A1"', '"A3"'))
    elif kind == "string-past-end":
        parts = workbook_parts(header + '<row r="2"><c r="A2" t="s"><v>0</v></c></row>'
                               '<row r="3"><c r="A3" t="s"><v>1</v></c></row>',
                               shared=f'<sst {NS}><si><t>YT1234567890</t></si></sst>')
    elif kind == "rows":
        # COUNT rows of a number and a remark, in shared strings.
        strings = "".join(f"<si><t>YT{r:012d}</t></si><si><t>备注{r}</t></si>"
                          for r in range(count))
        sheet = "".join(f'<row r="{r + 2}"><c r="A{r + 2}" t="s"><v>{2 * r}</v></c>'
                        f'<c r="B{r + 2}" t="s"><v>{2 * r + 1}</v></c></row>'
                        for r in range(count))
        parts = workbook_parts(
            '<row r="1"><c r="A1" t="inlineStr"><is><t>运单号</t></is></c>'
            '<c r="B1" t="inlineStr"><is><t>备注</t></is></c></row>' + sheet,
            shared=f'<sst {NS}>{strings}</sst>')
    else:
        raise SystemExit(f"unknown kind {kind}")
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode("utf-8"))


if __name__ == "__main__":
    if sys.argv[1] == "make-part-xlsx":
        make_part_xlsx(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 0)
    else:
        {"make-xlsx": make_xlsx, "read-xlsx": read_xlsx, "read-csv": read_csv,
         "read-values": read_values, "read-sheets": read_sheets,
         "make-sellers": make_sellers}[sys.argv[1]](sys.argv[2])
