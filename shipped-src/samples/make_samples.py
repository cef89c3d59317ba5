#!/usr/bin/env python3
"""Builds the sample documents that ship in "Samples" beside the program.

Each document is written as flat OpenDocument XML and converted by LibreOffice (headless,
with a private profile) into its shipped format:

  Operations-Report.docx   several pages, header and footer with page numbers, a table and a
                          chart drawn here
  Business-Letter.odt     a letter with a letterhead in the header and a footer
  Equipment-Loan-Form.doc a form laid out as a table with tick boxes
  Meeting-Memo.rtf        a short memo with a list and a small table

Usage: make_samples.py OUTPUT_FOLDER
"""
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from xml.sax.saxutils import escape

# ---------------------------------------------------------------------------------------------
# A bar chart drawn pixel by pixel and written as PNG.

BLUE = (44, 86, 151)
GREEN = (88, 150, 92)
GRID = (215, 220, 228)
AXIS = (60, 60, 60)
WHITE = (255, 255, 255)


def png(width, height, pixels):
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bar_chart():
    w, h = 720, 360
    px = [[WHITE] * w for _ in range(h)]

    def rect(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(h, y1)):
            row = px[y]
            for x in range(max(0, x0), min(w, x1)):
                row[x] = c

    left, bottom, top = 50, h - 30, 20
    for step in range(0, 6):                       # grid every 20 units of 100
        y = bottom - step * (bottom - top) // 5
        rect(left, y, w - 20, y + 1, GRID)
    rect(left - 2, top, left, bottom + 2, AXIS)
    rect(left - 2, bottom, w - 20, bottom + 2, AXIS)
    # Two series per month: bicycles serviced and sold, in per cent of the services in May.
    serviced = [62, 70, 81, 94, 100, 88]
    sold = [21, 24, 34, 43, 47, 39]
    group = (w - 20 - left) // len(serviced)
    for i, (a, b) in enumerate(zip(serviced, sold)):
        x = left + i * group + group // 6
        bw = group // 3
        rect(x, bottom - a * (bottom - top) // 100, x + bw, bottom, BLUE)
        rect(x + bw + 4, bottom - b * (bottom - top) // 100, x + 2 * bw + 4, bottom, GREEN)
    return png(w, h, px)


# ---------------------------------------------------------------------------------------------
# Flat OpenDocument text.

NAMESPACES = " ".join(
    f'xmlns:{k}="{v}"' for k, v in {
        "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
        "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
        "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
        "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
        "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
        "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
        "xlink": "http://www.w3.org/1999/xlink",
        "svg": "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0",
        "meta": "urn:oasis:names:tc:opendocument:xmlns:meta:1.0",
        "dc": "http://purl.org/dc/elements/1.1/",
    }.items())

STYLES = """
<office:font-face-decls>
 <style:font-face style:name="Liberation Sans" svg:font-family="'Liberation Sans'" style:font-family-generic="swiss"/>
 <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'" style:font-family-generic="roman"/>
 <style:font-face style:name="DejaVu Sans" svg:font-family="'DejaVu Sans'" style:font-family-generic="swiss"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:paragraph-properties fo:margin-top="0cm" fo:margin-bottom="0.21cm" fo:line-height="115%"/>
  <style:text-properties style:font-name="Liberation Serif" fo:font-size="11pt" fo:language="en" fo:country="GB"/>
 </style:default-style>
 <style:style style:name="Standard" style:family="paragraph" style:class="text"/>
 <style:style style:name="Text_20_body" style:display-name="Text body" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="justify"/>
 </style:style>
 <style:style style:name="Title" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:margin-bottom="0.1cm"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="24pt" fo:font-weight="bold" fo:color="#1f3f7a"/>
 </style:style>
 <style:style style:name="Subtitle" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:margin-bottom="0.5cm"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="13pt" fo:color="#555555"/>
 </style:style>
 <style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph" style:parent-style-name="Standard" style:default-outline-level="1">
  <style:paragraph-properties fo:margin-top="0.5cm" fo:margin-bottom="0.2cm" fo:keep-with-next="always"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="15pt" fo:font-weight="bold" fo:color="#1f3f7a"/>
 </style:style>
 <style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph" style:parent-style-name="Standard" style:default-outline-level="2">
  <style:paragraph-properties fo:margin-top="0.35cm" fo:margin-bottom="0.15cm" fo:keep-with-next="always"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="12pt" fo:font-weight="bold" fo:color="#333333"/>
 </style:style>
 <style:style style:name="Header" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:margin-bottom="0cm" fo:border-bottom="0.5pt solid #1f3f7a" fo:padding-bottom="0.1cm"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="9pt" fo:color="#1f3f7a"/>
 </style:style>
 <style:style style:name="Footer" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:margin-bottom="0cm" fo:border-top="0.5pt solid #999999" fo:padding-top="0.1cm"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="8.5pt" fo:color="#555555"/>
 </style:style>
 <style:style style:name="Table_20_Contents" style:display-name="Table Contents" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:margin-bottom="0cm" fo:line-height="100%"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="10pt"/>
 </style:style>
 <style:style style:name="Table_20_Heading" style:display-name="Table Heading" style:family="paragraph" style:parent-style-name="Table_20_Contents">
  <style:text-properties fo:font-weight="bold" fo:color="#ffffff"/>
 </style:style>
 <style:style style:name="Numbers" style:family="paragraph" style:parent-style-name="Table_20_Contents">
  <style:paragraph-properties fo:text-align="end"/>
 </style:style>
 <style:style style:name="Caption" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:margin-top="0.1cm" fo:margin-bottom="0.4cm"/>
  <style:text-properties fo:font-size="9.5pt" fo:font-style="italic" fo:color="#444444"/>
 </style:style>
 <style:style style:name="Centre" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:margin-top="0.3cm" fo:margin-bottom="0cm"/>
 </style:style>
 <style:style style:name="Bullet" style:family="paragraph" style:parent-style-name="Text_20_body">
  <style:paragraph-properties fo:margin-left="0.9cm" fo:text-indent="-0.5cm" fo:margin-bottom="0.12cm"/>
 </style:style>
 <style:style style:name="Right" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="end"/>
 </style:style>
 <style:style style:name="Label" style:family="paragraph" style:parent-style-name="Table_20_Contents">
  <style:text-properties fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Strong" style:family="text">
  <style:text-properties fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Box" style:family="text">
  <style:text-properties style:font-name="DejaVu Sans" fo:font-size="12pt"/>
 </style:style>
</office:styles>
"""

AUTOMATIC = """
<office:automatic-styles>
 <style:page-layout style:name="pm1">
  <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" style:print-orientation="portrait"
     fo:margin-top="1.2cm" fo:margin-bottom="1.2cm" fo:margin-left="2.2cm" fo:margin-right="2.2cm"/>
  <style:header-style><style:header-footer-properties fo:min-height="0cm" fo:margin-bottom="0.6cm"/></style:header-style>
  <style:footer-style><style:header-footer-properties fo:min-height="0cm" fo:margin-top="0.6cm"/></style:footer-style>
 </style:page-layout>
 <style:style style:name="Tbl" style:family="table">
  <style:table-properties style:width="16.6cm" table:align="center" fo:margin-top="0.2cm" fo:margin-bottom="0.3cm"/>
 </style:style>
 <style:style style:name="HeadCell" style:family="table-cell">
  <style:table-cell-properties fo:background-color="#1f3f7a" fo:padding="0.1cm" fo:border="0.5pt solid #1f3f7a"/>
 </style:style>
 <style:style style:name="Cell" style:family="table-cell">
  <style:table-cell-properties fo:padding="0.1cm" fo:border="0.5pt solid #8090a8"/>
 </style:style>
 <style:style style:name="ShadedCell" style:family="table-cell">
  <style:table-cell-properties fo:background-color="#e8edf5" fo:padding="0.1cm" fo:border="0.5pt solid #8090a8"/>
 </style:style>
 <style:style style:name="TallCell" style:family="table-cell">
  <style:table-cell-properties fo:padding="0.1cm" fo:border="0.5pt solid #8090a8"/>
 </style:style>
 <style:style style:name="TallRow" style:family="table-row">
  <style:table-row-properties style:min-row-height="2.4cm"/>
 </style:style>
 <style:style style:name="FieldRow" style:family="table-row">
  <style:table-row-properties style:min-row-height="0.8cm"/>
 </style:style>
</office:automatic-styles>
"""


def document(title, header, footer, body):
    automatic = AUTOMATIC.replace("</office:automatic-styles>",
                                  "".join(COLUMN_STYLES) + "</office:automatic-styles>")
    COLUMN_STYLES.clear()
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document {NAMESPACES} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:meta><dc:title>{escape(title)}</dc:title></office:meta>
{STYLES}
{automatic}
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="pm1">
  <style:header>{header}</style:header>
  <style:footer>{footer}</style:footer>
 </style:master-page>
</office:master-styles>
<office:body><office:text>
{body}
</office:text></office:body>
</office:document>
"""


def p(text, style="Text_20_body"):
    return f'<text:p text:style-name="{style}">{escape(text)}</text:p>'


def h(text, level=1, style=None):
    style = style or f"Heading_20_{level}"
    return f'<text:h text:style-name="{style}" text:outline-level="{level}">{escape(text)}</text:h>'


def bullets(items):
    return "".join(p("•\t" + item, "Bullet") for item in items)


# Column styles made by table(), written into the next document's automatic styles.
COLUMN_STYLES = []


def table(name, header, rows, numeric_from=1, widths=None):
    """widths: column widths in cm, summing to the table's 16.6 cm; equal when not given."""
    widths = widths or [16.6 / len(header)] * len(header)
    out = [f'<table:table table:name="{name}" table:style-name="Tbl">']
    for i, width in enumerate(widths):
        style = f"{name}.C{i}"
        COLUMN_STYLES.append(f'<style:style style:name="{style}" style:family="table-column">'
                             f'<style:table-column-properties style:column-width="{width:.2f}cm"/>'
                             '</style:style>')
        out.append(f'<table:table-column table:style-name="{style}"/>')
    out.append("<table:table-header-rows><table:table-row>")
    for cell in header:
        out.append('<table:table-cell table:style-name="HeadCell" office:value-type="string">'
                   f'<text:p text:style-name="Table_20_Heading">{escape(cell)}</text:p></table:table-cell>')
    out.append("</table:table-row></table:table-header-rows>")
    for r, row in enumerate(rows):
        cell_style = "ShadedCell" if r % 2 else "Cell"
        out.append("<table:table-row>")
        for c, cell in enumerate(row):
            para = "Numbers" if c >= numeric_from else "Table_20_Contents"
            out.append(f'<table:table-cell table:style-name="{cell_style}" office:value-type="string">'
                       f'<text:p text:style-name="{para}">{escape(cell)}</text:p></table:table-cell>')
        out.append("</table:table-row>")
    out.append("</table:table>")
    return "".join(out)


PAGE_X_OF_Y = ('Page <text:page-number text:select-page="current">1</text:page-number> of '
               '<text:page-count>1</text:page-count>')


# ---------------------------------------------------------------------------------------------
# The four documents.

def report():
    chart = base64.b64encode(bar_chart()).decode("ascii")
    body = [
        p("Northfield Cycle Co-operative", "Title"),
        p("Operations report for the first half of the year", "Subtitle"),
        h("1. Summary"),
        p("The first six months of the year were the busiest in the co-operative's eleven years. "
          "The workshop serviced 1,706 bicycles, thirty per cent more than in the same period last "
          "year, and the shop sold 718 refurbished bicycles. Members' volunteer hours rose to "
          "4,120, and the Saturday repair school ran every week without a cancellation."),
        p("Demand peaked in May, when the first warm weeks coincided with the city's cycle-to-work "
          "campaign. Waiting times for a standard service reached nine working days at the peak; "
          "the second repair bench opened in June brought them back to four. The co-operative "
          "closed the half year with a surplus, most of which is set aside for the roof repair "
          "planned for the autumn."),
        p("This report sets out the figures month by month, describes the changes to the "
          "workshop and the shop, and lists the decisions the members' meeting is asked to take."),
        h("2. Workshop and shop in figures"),
        p("Table 1 gives the number of bicycles serviced and sold each month, together with the "
          "income from each activity. Figures are rounded to the nearest pound."),
        table("Figures",
              ["Month", "Serviced", "Sold", "Workshop income (£)", "Shop income (£)"],
              [["January", "214", "72", "9,630", "8,210"],
               ["February", "241", "84", "10,845", "9,570"],
               ["March", "279", "117", "12,555", "13,340"],
               ["April", "324", "148", "14,580", "16,870"],
               ["May", "345", "162", "15,525", "18,470"],
               ["June", "303", "135", "13,635", "15,390"],
               ["Total", "1,706", "718", "76,770", "81,850"]],
              widths=[3.4, 2.6, 2.6, 4.0, 4.0]),
        p("Table 1: bicycles serviced and sold, and income, by month.", "Caption"),
        p("The chart below shows the same months against the services of the busiest month, May. Blue bars "
          "are bicycles serviced, green bars bicycles sold. The gap between the two series "
          "narrowed in spring, as more customers who brought in an old bicycle for repair chose "
          "to buy a refurbished one instead."),
        '<text:p text:style-name="Centre"><draw:frame draw:name="Chart" text:anchor-type="as-char" '
        'svg:width="15cm" svg:height="7.5cm"><draw:image><office:binary-data>' + chart +
        '</office:binary-data></draw:image></draw:frame></text:p>',
        p("Chart 1: serviced (blue) and sold (green), January to June, in per cent of the services in May.",
          "Caption"),
        h("3. Workshop"),
        h("3.1 The second repair bench", 2),
        p("The second bench was built by members over four weekends in April from timber left "
          "over from the shop refit. It has its own stand, truing jig and tool board, so that two "
          "mechanics can work side by side without sharing tools. Since it opened on 2 June the "
          "workshop has completed an average of eighteen services a day, against thirteen "
          "before."),
        p("The bench also gives the repair school a permanent place: on Saturdays one bench is "
          "kept for teaching, and up to four learners work on their own bicycles under the "
          "guidance of a volunteer mechanic."),
        h("3.2 Parts and stock", 2),
        p("The price of chains, cassettes and brake pads rose by between six and eleven per cent "
          "over the half year. The co-operative kept its service prices unchanged by buying in "
          "larger quantities twice a quarter rather than monthly. Stock held at the end of June "
          "was worth £6,940, against £4,310 at the start of the year; the difference is mostly "
          "tyres and inner tubes bought ahead of the summer."),
        p("Parts recovered from donated bicycles that could not be refurbished covered about a "
          "fifth of the workshop's needs. The sorting shelves introduced in February make these "
          "parts much quicker to find, and volunteers now test and label each part before it is "
          "shelved."),
        h("3.3 Safety", 2),
        p("There were two minor injuries in the workshop, both cuts while fitting tyres, and no "
          "injuries in the shop. The first-aid kits were restocked in March and six more "
          "volunteers completed the first-aid course. The annual inspection of the electrical "
          "installation found no faults."),
        h("4. Shop"),
        p("Refurbished bicycles remain the heart of the shop. Each one is checked against the "
          "co-operative's forty-point list, given new brake blocks, cables and a chain where "
          "needed, and sold with six months' free adjustments. Returns under this promise were "
          "low: nineteen bicycles, almost all for gear adjustment after the cables had "
          "stretched."),
        p("Sales of children's bicycles doubled after the partnership with two primary schools "
          "began in March. Families who bring in an outgrown bicycle receive a credit towards the "
          "next size, and the returned bicycle is refurbished for the next family."),
        h("5. Members and volunteers"),
        p("Membership grew from 386 to 447. Forty-one members volunteered at least once a month, "
          "and a core group of twelve covered most of the opening hours. Volunteers recorded "
          "4,120 hours in all, the equivalent of about two and a half full-time posts."),
        bullets([
            "Repair school: 24 Saturdays, 138 learners, 71 of them new to the co-operative.",
            "Bike doctor sessions at the library: 11 evenings, 164 quick repairs.",
            "Volunteer training: 9 new mechanics signed off for unsupervised work.",
        ]),
        h("6. Finance"),
        p("Income for the half year was £158,620 and spending £141,205, leaving a surplus of "
          "£17,415. The largest items of spending were wages for the two part-time staff, parts, "
          "rent and insurance. Table 2 summarises the accounts; the full accounts are available "
          "to members on request."),
        table("Accounts", ["Item", "Income (£)", "Spending (£)"],
              [["Workshop", "76,770", "—"],
               ["Shop", "81,850", "—"],
               ["Wages", "—", "58,400"],
               ["Parts and stock", "—", "47,215"],
               ["Rent and insurance", "—", "24,600"],
               ["Other costs", "—", "10,990"],
               ["Total", "158,620", "141,205"]],
              widths=[7.4, 4.6, 4.6]),
        p("Table 2: summary of the accounts for the half year.", "Caption"),
        h("7. Decisions for the members' meeting"),
        bullets([
            "To set aside £12,000 of the surplus for the roof repair in October.",
            "To open on Thursday evenings from September, staffed by volunteers.",
            "To keep service prices unchanged until the end of the year.",
            "To thank the volunteers who built the second repair bench.",
        ]),
        p("Prepared by the operations group for the members' meeting on 15 July."),
    ]
    header = '<text:p text:style-name="Header">Northfield Cycle Co-operative — Operations report, January to June</text:p>'
    footer = f'<text:p text:style-name="Footer">{PAGE_X_OF_Y}</text:p>'
    return document("Operations report", header, footer, "\n".join(body))


def letter():
    body = [
        p("Ms Rosalind Achebe", "Standard"),
        p("Purchasing Manager", "Standard"),
        p("Greenway Garden Supplies", "Standard"),
        p("14 Mill Street", "Standard"),
        p("Eastbridge EB4 2PL", "Standard"),
        p("", "Standard"),
        p("3 March", "Right"),
        p("", "Standard"),
        p("Dear Ms Achebe,", "Standard"),
        '<text:p text:style-name="Standard"><text:span text:style-name="Strong">'
        'Order 2291: seed potatoes and raised-bed timber</text:span></text:p>',
        p("Thank you for your quotation of 24 February. We are pleased to confirm the order for "
          "the items listed below, at the prices quoted, for delivery to our Eastbridge site in "
          "the week beginning 17 March."),
        bullets([
            "40 bags of first-early seed potatoes, 2 kg each",
            "60 larch boards, 150 × 25 mm, 2.4 m long",
            "4 boxes of galvanised screws, 50 mm",
        ]),
        p("As agreed on the telephone, we would be grateful if the timber could arrive before "
          "the potatoes, so that the beds are ready when planting begins. Our site is open from "
          "8 a.m. to 4 p.m. on weekdays; the gate code will be sent to your driver the day "
          "before delivery."),
        p("Please send the invoice to the address below, quoting the order number. Payment will "
          "be made within thirty days of delivery."),
        p("We look forward to another season of working together."),
        p("Yours sincerely,", "Standard"),
        p("", "Standard"),
        p("", "Standard"),
        p("Tomasz Whitfield", "Standard"),
        p("Site Coordinator, Hollins Lane Allotment Society", "Standard"),
    ]
    header = ('<text:p text:style-name="Header"><text:span text:style-name="Strong">'
              'HOLLINS LANE ALLOTMENT SOCIETY</text:span>\tgrowing together since 1974</text:p>')
    footer = ('<text:p text:style-name="Footer">Hollins Lane Allotment Society · 2 Hollins Lane · '
              'Eastbridge EB2 7QA · secretary@hollins-lane.example</text:p>')
    return document("Letter", header, footer, "\n".join(body))


def loan_form():
    box = '<text:span text:style-name="Box">☐</text:span>'

    def field_row(label, tall=False):
        style = "TallRow" if tall else "FieldRow"
        return (f'<table:table-row table:style-name="{style}">'
                f'<table:table-cell table:style-name="ShadedCell" office:value-type="string">'
                f'<text:p text:style-name="Label">{escape(label)}</text:p></table:table-cell>'
                f'<table:table-cell table:style-name="Cell" office:value-type="string">'
                f'<text:p text:style-name="Table_20_Contents"/></table:table-cell></table:table-row>')

    def section(name, rows):
        return (f'<table:table table:name="{name}" table:style-name="Tbl">'
                '<table:table-column/><table:table-column/>' + "".join(rows) + '</table:table>')

    choices = " ".join(f"{box} {escape(c)}  " for c in
                       ["Projector", "Laptop", "Camera", "Sound system", "Other"])
    body = [
        p("Equipment Loan Request", "Title"),
        p("Please complete every part and hand the form to the office at least three working "
          "days before you need the equipment.", "Subtitle"),
        h("Part A: About you"),
        section("AboutYou", [field_row("Full name"), field_row("Department or group"),
                             field_row("Telephone"), field_row("E-mail")]),
        h("Part B: The loan"),
        f'<text:p text:style-name="Text_20_body">Equipment needed: {choices}</text:p>',
        section("Loan", [field_row("Description and quantity", tall=True),
                         field_row("Date and time of collection"),
                         field_row("Date and time of return"),
                         field_row("Where it will be used")]),
        h("Part C: Agreement"),
        p("I will look after the equipment, keep it in a locked room when it is not in use, and "
          "return it complete and on time. I will report any loss or damage to the office at "
          "once."),
        f'<text:p text:style-name="Text_20_body">{box} I agree to the conditions above.</text:p>',
        section("Signature", [field_row("Signature"), field_row("Date")]),
        h("For office use", 2),
        section("Office", [field_row("Approved by"), field_row("Equipment numbers"),
                           field_row("Returned and checked on")]),
    ]
    header = '<text:p text:style-name="Header">Riverside Community Centre · Equipment store</text:p>'
    footer = f'<text:p text:style-name="Footer">Form ES-3 · {PAGE_X_OF_Y}</text:p>'
    return document("Equipment loan request", header, footer, "\n".join(body))


def memo():
    def line(label, value):
        return (f'<text:p text:style-name="Standard"><text:span text:style-name="Strong">'
                f'{escape(label)}</text:span>\t{escape(value)}</text:p>')

    body = [
        p("Memo", "Title"),
        line("To:", "All library volunteers"),
        line("From:", "Priya Lindqvist, volunteer coordinator"),
        line("Date:", "9 October"),
        line("Subject:", "Winter opening hours and the new rota"),
        h("Winter hours"),
        p("From the first Monday of November the reading room closes at 6 p.m. instead of 8 p.m. "
          "on weekdays. Saturday hours stay as they are. The change follows the survey in "
          "September, in which very few visitors said they came after six in winter."),
        h("What changes for you"),
        bullets([
            "Evening shifts end at 6.15 p.m., after the closing round.",
            "The Saturday morning story hour moves to 10.30 a.m.",
            "Keys are now kept at the front desk, not in the staff room.",
        ]),
        h("The new rota"),
        table("Rota", ["Day", "Morning", "Afternoon"],
              [["Monday", "Ana, Joe", "Mei"],
               ["Wednesday", "Sam", "Ana, Rhys"],
               ["Friday", "Mei, Joe", "Sam"],
               ["Saturday", "Rhys, Priya", "—"]], numeric_from=99, widths=[4.0, 6.3, 6.3]),
        p("If a shift does not suit you, please tell me by 20 October, and I will do my best to "
          "swap it. Thank you all for your time and care this year."),
    ]
    header = '<text:p text:style-name="Header">Westgate Reading Room</text:p>'
    footer = '<text:p text:style-name="Footer">Internal memo · please do not display</text:p>'
    return document("Memo", header, footer, "\n".join(body))


DOCUMENTS = [
    ("Operations-Report", report, "docx", "docx:MS Word 2007 XML"),
    ("Business-Letter", letter, "odt", "odt"),
    ("Equipment-Loan-Form", loan_form, "doc", "doc:MS Word 97"),
    ("Meeting-Memo", memo, "rtf", "rtf"),
]


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    soffice = shutil.which("soffice") or "soffice"
    with tempfile.TemporaryDirectory(prefix="qm-samples-") as work:
        profile = "file://" + os.path.join(work, "profile")
        for name, build, suffix, filt in DOCUMENTS:
            source = os.path.join(work, name + ".fodt")
            with open(source, "w", encoding="utf-8") as f:
                f.write(build())
            subprocess.run([soffice, f"-env:UserInstallation={profile}", "--headless",
                            "--convert-to", filt, "--outdir", work, source],
                           check=True, stdout=subprocess.DEVNULL)
            shutil.copyfile(os.path.join(work, f"{name}.{suffix}"),
                            os.path.join(out, f"{name}.{suffix}"))
            print(f"{name}.{suffix}")


if __name__ == "__main__":
    main()
