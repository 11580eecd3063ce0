#!/usr/bin/python3
"""Reads a measurement-table export (.txt, .xml, .xls, .xlsx) on its own and prints it as JSON in one
shape for every format, so tests can compare the formats with each other:

  {"headers": [...], "rows": [[cell, ...], ...], "spectra": [[y, ...], ...]}

Cells that start with a number (decimal comma or point) become that number rounded to 2 decimals,
other cells stay text, empty cells are "". Spectra hold the y values from 400 nm, rounded to 3.
"""
import html
import json
import re
import sys

NUMBER = re.compile(r"^\s*([+-]?\d+(?:[.,]\d*)?)")


def norm(v):
    if v is None:
        return ""
    if isinstance(v, (int, float)):
        return round(float(v), 2)
    m = NUMBER.match(v)
    return round(float(m.group(1).replace(",", ".")), 2) if m else v


def num(v):
    return round(float(str(v).replace(",", ".")), 3)


def read_txt(path):
    lines = open(path, "rb").read().decode(sys.argv[2] if len(sys.argv) > 2 else "utf-8").split("\r\n")
    head = lines[0].split("\t")
    ncols = head.index("400nm")
    rows, spectra = [], []
    for line in lines[1:]:
        if not line:
            continue
        cells = line.split("\t")[:-1]  # every cell ends with a TAB
        rows.append([norm(c) for c in cells[:ncols]])
        spectra.append([num(v) for v in cells[ncols:]])
    return head[:ncols], rows, spectra


def read_xml(path):
    # The element names are the column headers as they stand ("P2Int%", "400nm"), which XML parsers
    # refuse, and there is no root element: read it line by line.
    element = re.compile(r"^<([^<>/]+)>(.*)</\1>$")
    headers, rows, spectra = [], [], []
    for line in open(path, encoding="utf-8", newline="").read().split("\r\n"):
        if line == "<MEASUREMENT>":
            cells, spectrum = [], []
        elif line == "</MEASUREMENT>":
            rows.append(cells)
            spectra.append(spectrum)
        else:
            m = element.match(line)
            if not m or m.group(1) == "DEVICE":
                continue
            if re.fullmatch(r"\d+nm", m.group(1)):
                spectrum.append(num(m.group(2)))
            else:
                if not rows:
                    headers.append(m.group(1))
                cells.append(norm(html.unescape(m.group(2))))
    return headers, rows, spectra


def read_xls(path):
    import xlrd
    s = xlrd.open_workbook(path).sheet_by_index(0)
    head = [s.cell_value(0, c) for c in range(s.ncols)]
    ncols = head.index("400nm")
    rows, spectra = [], []
    for r in range(1, s.nrows):
        rows.append([norm(s.cell_value(r, c)) for c in range(ncols)])
        spectra.append([num(s.cell_value(r, c)) for c in range(ncols, s.ncols) if s.cell_value(r, c) != ""])
    return head[:ncols], rows, spectra


def read_xlsx(path):
    import openpyxl
    s = openpyxl.load_workbook(path).worksheets[0]
    # Transposed: headers down column A, one column per measurement, curves below the captions.
    head = []
    r = 1
    while s.cell(r, 1).value is not None:
        head.append(s.cell(r, 1).value)
        r += 1
    top = len(head) + 3
    rows, spectra = [], []
    c = 2
    while s.cell(1, c).value is not None:
        rows.append([norm(s.cell(j + 1, c).value) for j in range(len(head))])
        spectrum = []
        q = top
        while s.cell(q, c).value is not None:
            spectrum.append(num(s.cell(q, c).value))
            q += 1
        spectra.append(spectrum)
        c += 1
    return head, rows, spectra


def main():
    path = sys.argv[1]
    ext = path.rsplit(".", 1)[-1].lower()
    headers, rows, spectra = {"txt": read_txt, "xml": read_xml, "xls": read_xls, "xlsx": read_xlsx}[ext](path)
    json.dump({"headers": headers, "rows": rows, "spectra": spectra}, sys.stdout, ensure_ascii=False)


main()
