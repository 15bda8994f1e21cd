#!/usr/bin/python3
"""Writes the hostile workbook files the reader's tests and fuzz target start
from into src/spreadsheet/fuzz_corpus/xlsx_read/ (run from anywhere; the files
are kept in the repository, each a few kilobytes)."""

import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "fuzz_corpus", "xlsx_read")

WORKBOOK_RELS = (
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"'
    ' Target="worksheets/sheet1.xml"/>'
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"'
    ' Target="sharedStrings.xml"/>'
    '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles"'
    ' Target="styles.xml"/></Relationships>')
ROOT_RELS = (
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"'
    ' Target="xl/workbook.xml"/></Relationships>')


def book(name, sheet, shared=(), styles=None, sheet_name="S", defined="", custom=None):
    members = {
        "_rels/.rels": ROOT_RELS,
        "xl/_rels/workbook.xml.rels": WORKBOOK_RELS,
        "xl/workbook.xml": '<workbook xmlns:r="r"><sheets><sheet name="%s" sheetId="1" r:id="rId1"/></sheets>%s'
                           '</workbook>' % (sheet_name, defined),
        "xl/worksheets/sheet1.xml": "<worksheet>%s</worksheet>" % sheet,
        "xl/sharedStrings.xml": "<sst>%s</sst>" % "".join("<si>%s</si>" % s for s in shared),
        "xl/styles.xml": styles or "<styleSheet/>",
    }
    if custom:
        members["docProps/custom.xml"] = "<Properties>%s</Properties>" % custom
    with zipfile.ZipFile(os.path.join(OUT, name), "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for member, text in members.items():
            z.writestr(zipfile.ZipInfo(member, (2026, 1, 1, 0, 0, 0)), text, zipfile.ZIP_DEFLATED)


def main():
    depth = 200000
    # A shared string nested far deeper than any workbook file needs.
    book("deep.xlsx", '<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>',
         shared=["<r>" * depth + "<t>deep</t>" + "</r>" * depth])
    # Rows with cells in the first and the last column only.
    rows = "".join('<row r="%d"><c r="A%d"><v>%d</v></c><c r="XFD%d"><v>%d</v></c></row>' % (r, r, r, r, -r)
                   for r in range(1, 2001))
    book("sparse.xlsx", '<cols><col min="1" max="16384" width="5" customWidth="1"/></cols><sheetData>%s</sheetData>'
         % rows)
    # Control characters, escaped as the file format escapes them, in every
    # kind of text a part carries.
    book("controls.xlsx",
         '<sheetData><row r="1"><c r="A1" t="s" s="1"><v>0</v></c></row></sheetData>'
         '<hyperlinks><hyperlink ref="A1" location="S!A2" tooltip="tip_x0001_here" display="shown_x0002_"/>'
         '</hyperlinks>',
         shared=["<t>bell_x0007_here</t>"],
         styles='<styleSheet><numFmts><numFmt numFmtId="164" formatCode="0.0_x0003_"/></numFmts>'
                '<fonts><font><name val="Arial"/></font><font><name val="Fo_x0004_nt"/></font></fonts>'
                '<cellStyleXfs><xf numFmtId="0" fontId="0"/><xf numFmtId="164" fontId="1"/></cellStyleXfs>'
                '<cellXfs><xf numFmtId="0" fontId="0"/><xf numFmtId="164" fontId="1" xfId="1"/></cellXfs>'
                '<cellStyles><cellStyle name="Normal" xfId="0"/><cellStyle name="St_x0005_yle" xfId="1"/>'
                '</cellStyles></styleSheet>',
         custom='<property name="MacroModules"><vt:lpwstr xmlns:vt="vt">a_x0006_b</vt:lpwstr></property>')
    # A sheet name with an apostrophe, a sheet-level name and a print area of
    # two areas.
    book("apostrophe.xlsx", '<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>',
         sheet_name="O&apos;Brien",
         defined='<definedNames><definedName name="Total" localSheetId="0">\'O\'\'Brien\'!$A$1</definedName>'
                 '<definedName name="_xlnm.Print_Area" localSheetId="0">\'O\'\'Brien\'!$A$1:$B$2,'
                 '\'O\'\'Brien\'!$D$1:$E$2</definedName></definedNames>')
    # Texts that look like formulas, and formulas with the values they show.
    book("formulas.xlsx",
         '<sheetData><row r="1">'
         '<c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>=1+1</t></is></c>'
         '<c r="C1"><f>SUM(1,2)</f><v>3</v></c><c r="D1" t="b"><f>1=1</f><v>1</v></c>'
         '<c r="E1" t="str"><f>"a"&amp;"b"</f><v>ab</v></c><c r="F1" t="e"><f>1/0</f><v>#DIV/0!</v></c>'
         '<c r="G1"><f>NOW()</f></c></row></sheetData>',
         shared=['<t>=HYPERLINK("http://example.invalid","x")</t>'])
    # Ranges over every column again and again, then narrower ones over them.
    book("cols.xlsx",
         '<cols>%s<col min="2" max="6" width="10"/><col min="4" max="5" hidden="1"/></cols><sheetData/>'
         % ('<col min="1" max="16384" hidden="1"/><col min="1" max="16384" width="5"/>' * 500))
    # Numbers no integer holds where the reader wants counts and positions.
    book("ranges.xlsx",
         '<sheetViews><sheetView/></sheetViews><cols><col min="1" max="16384" width="1e300"/></cols>'
         '<sheetData><row r="1" customHeight="1" ht="1e300"><c r="A1" t="s"/><c r="B1" t="s"><v>1e300</v></c>'
         '<c r="C1" s="1e300"><v>1</v></c><c r="D1" s="-7"><v>2</v></c><c r="E1" t="s"><v>-1</v></c>'
         '<c r="F1" s="1"><v>0.5</v></c></row></sheetData>',
         shared=["<t>x</t>"],
         styles='<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="21" fontId="1e300" fillId="-1"'
                ' borderId="1e19" xfId="4294967296"/></cellXfs></styleSheet>')


if __name__ == "__main__":
    main()
