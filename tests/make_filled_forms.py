"""make_filled_forms.py FOLDER PREFIX: writes forms as reportlab makes them,
filled in by pypdf as filling tools do (values set, viewers asked to draw the
fields, the look the form had before filling left as it was): one with ASCII
values, one with Latin-1 and Greek, one with Chinese, each with a single-line,
an auto-sized, a centred, a comb and a multi-line text field, a check box,
option buttons, a combo box and a list box. Writes PREFIX-ascii.pdf,
PREFIX-latin.pdf and PREFIX-chinese.pdf; deterministic."""
import io
import pathlib
import sys

from pypdf import PdfReader, PdfWriter
from pypdf.generic import ArrayObject, NameObject, NumberObject, TextStringObject
from reportlab.pdfgen import canvas

VALUES = {
    "ascii": ["abc", "auto size", "centred", "12345678", "line one\nline two", "elephant", "six"],
    "latin": ["salad ÷πʬ", "crème brûlée", "Größe", "ÆØÅæøå", "première\nseconde ligne", "épée", "öl"],
    "chinese": ["中文字段", "自动大小", "居中", "一二三四五六七八", "第一行\n第二行", "大象", "六"],
}
TEXT_FIELDS = ["text", "auto", "centred", "comb", "multi"]


def blank_form():
    out = io.BytesIO()
    page = canvas.Canvas(out, pagesize=(400, 300), invariant=1)
    page.drawString(10, 280, "filled form")
    form = page.acroForm
    form.textfield(name="text", x=10, y=240, width=180, height=22, fontName="Helvetica", fontSize=12)
    form.textfield(name="auto", x=10, y=210, width=180, height=22, fontName="Times-Roman", fontSize=0)
    form.textfield(name="centred", x=10, y=180, width=180, height=22, fontName="Helvetica", fontSize=12)
    form.textfield(name="comb", x=10, y=150, width=180, height=22, fontName="Courier", fontSize=12,
                   maxlen=8, fieldFlags="comb")
    form.textfield(name="multi", x=210, y=150, width=180, height=112, fontName="Courier", fontSize=10,
                   fieldFlags="multiline")
    form.checkbox(name="check", x=10, y=115, buttonStyle="check")
    form.radio(name="radio", value="one", x=40, y=115, buttonStyle="circle")
    form.radio(name="radio", value="two", x=70, y=115, buttonStyle="circle")
    # reportlab takes Latin-1 options only: the filling below sets them.
    form.choice(name="combo", value="alpha", options=["alpha", "beta", "omega"], x=10, y=75, width=150,
                height=22, fontName="Helvetica")
    form.listbox(name="list", value="one", options=["one", "two", "three"], x=210, y=20, width=150,
                 height=60, fontName="Helvetica")
    page.showPage()
    page.save()
    return out.getvalue()


def filled_form(values):
    writer = PdfWriter()
    writer.append(PdfReader(io.BytesIO(blank_form())))
    page = writer.pages[0]
    options = {"combo": ["alpha", values[5], "omega"], "list": ["one", values[6], "three"]}
    for annotation in page["/Annots"]:
        annotation = annotation.get_object()
        name = annotation.get("/T")
        if name == "centred":
            annotation[NameObject("/Q")] = NumberObject(1)
        if name in options:
            annotation[NameObject("/Opt")] = ArrayObject(TextStringObject(option) for option in options[name])
    fields = dict(zip(TEXT_FIELDS, values))
    fields.update({"check": "/Yes", "radio": "/two", "combo": values[5], "list": values[6]})
    writer.update_page_form_field_values(page, fields)
    out = io.BytesIO()
    writer.write(out)
    return out.getvalue()


folder, prefix = pathlib.Path(sys.argv[1]), sys.argv[2]
for script, values in VALUES.items():
    (folder / f"{prefix}-{script}.pdf").write_bytes(filled_form(values))
