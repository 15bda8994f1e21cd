"""Reads a workbook file with openpyxl and prints what the tests compare as JSON.

Usage: xlsx_oracle.py FILE
"""
import datetime
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.utils import get_column_letter
from openpyxl.utils.escape import unescape


def value_of(cell, cached):
    v = cell.value
    if v is None:
        return None
    out = {}
    if isinstance(v, bool):
        out = {"t": "b", "v": v}
    elif isinstance(v, (int, float)):
        out = {"t": "n", "v": float(v)}
    elif isinstance(v, datetime.datetime):
        out = {"t": "d", "v": v.isoformat(sep=" ")}
    elif isinstance(v, str) and cell.data_type == "f":
        out = {"t": "f", "v": v}
        c = cached.value
        if isinstance(c, str):
            c = unescape(c)
        out["cached"] = c if not isinstance(c, datetime.datetime) else c.isoformat(sep=" ")
    elif cell.data_type == "e":
        out = {"t": "e", "v": v}
    else:
#openpyxl leaves the file's _xHHHH_ escapes in place; the spreadsheet
#application shows the characters.
        out = {"t": "s", "v": unescape(str(v))}
    out["format"] = cell.number_format
    out["font"] = "%s %g" % (cell.font.name, cell.font.sz or 0)
    if cell.style and cell.style != "Normal":
        out["style"] = cell.style
    fill = cell.fill
    if fill is not None and fill.fill_type == "solid":
        out["fill"] = str(fill.fgColor.rgb)
    return out


def custom_properties(path):
    props = {}
    with zipfile.ZipFile(path) as z:
        if "docProps/custom.xml" not in z.namelist():
            return props
        root = ET.fromstring(z.read("docProps/custom.xml"))
    for prop in root:
        name = prop.get("name")
        for child in prop:
            props[name] = child.text or ""
    return props


def main():
    path = sys.argv[1]
    book = openpyxl.load_workbook(path)
    cached_book = openpyxl.load_workbook(path, data_only=True)
    out = {"sheets": [], "names": [], "active": book.index(book.active)}
    out["styles"] = sorted(str(s) for s in book.named_styles)
    normal = next((s for s in book._named_styles if s.name == "Normal"), None)
    out["normal_font"] = "%s %g" % (normal.font.name, normal.font.sz or 0) if normal else None
    for ws in book.worksheets:
        cws = cached_book[ws.title]
        sheet = {"name": ws.title, "state": ws.sheet_state, "cells": {}, "hidden_rows": [], "columns": {},
                 "hyperlinks": []}
        for row in ws.iter_rows():
            for cell in row:
                v = value_of(cell, cws[cell.coordinate])
                if v is not None:
                    sheet["cells"][cell.coordinate] = v
                if cell.hyperlink is not None:
                    h = cell.hyperlink
                    sheet["hyperlinks"].append({"ref": cell.coordinate, "location": h.location, "target": h.target,
                                                "tooltip": h.tooltip})
        for index, dim in ws.row_dimensions.items():
            if dim.hidden:
                sheet["hidden_rows"].append(index)
        for letter, dim in ws.column_dimensions.items():
#A dimension may span several columns.
            for c in range(dim.min or 0, (dim.max or 0) + 1):
                if c > 0:
                    sheet["columns"][get_column_letter(c)] = {"width": dim.width, "hidden": bool(dim.hidden)}
        sheet["print_title_rows"] = ws.print_title_rows
        sheet["print_area"] = ws.print_area
        sheet["orientation"] = ws.page_setup.orientation
        sheet["scale"] = ws.page_setup.scale
        sheet["fit_width"] = ws.page_setup.fitToWidth
        sheet["fit_height"] = ws.page_setup.fitToHeight
        sheet["grid_lines"] = ws.sheet_view.showGridLines
        sheet["headings"] = ws.sheet_view.showRowColHeaders
        sheet["freeze_panes"] = ws.freeze_panes
        sheet["footer"] = ws.oddFooter.center.text
        out["sheets"].append(sheet)
    names = []
    for dn in book.defined_names.definedName if hasattr(book.defined_names, "definedName") else []:
        scope = None if dn.localSheetId is None else book.worksheets[int(dn.localSheetId)].title
        names.append({"name": dn.name, "scope": scope, "hidden": bool(dn.hidden), "refers_to": dn.attr_text})
    for ws in book.worksheets:
        for dn in getattr(ws, "defined_names", {}).values() if isinstance(getattr(ws, "defined_names", None), dict) else []:
            names.append({"name": dn.name, "scope": ws.title, "hidden": bool(dn.hidden), "refers_to": dn.attr_text})
    out["names"] = names
    out["custom"] = custom_properties(path)
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
