"""make_real_forms.py FOLDER: writes forms as reportlab makes them, each with
a text field, a check box, a combo box and a list box, in a font of its own:
times.pdf, courier.pdf, helvetica.pdf. Deterministic (reportlab's invariant mode)."""
import pathlib
import sys

from reportlab.pdfgen import canvas

FONTS = {"times": "Times-Roman", "courier": "Courier", "helvetica": "Helvetica-Bold"}


def write_form(path, font, marker):
    page = canvas.Canvas(str(path), pagesize=(300, 220), invariant=1)
    page.setFont(font, 12)
    page.drawString(10, 200, marker)
    form = page.acroForm
    form.textfield(name="name", value=marker + " salad", x=10, y=150, width=200, height=24,
                   fontName=font, fontSize=12)
    form.checkbox(name="ok", x=10, y=110, checked=True, buttonStyle="check")
    form.choice(name="pick", value="beta", options=["alpha", "beta", "gamma"], x=10, y=60,
                width=120, height=24, fontName=font)
    form.listbox(name="list", value="two", options=["one", "two", "three"], x=150, y=20,
                 width=120, height=60, fontName=font)
    page.showPage()
    page.save()


folder = pathlib.Path(sys.argv[1])
for name, font in FONTS.items():
    write_form(folder / (name + ".pdf"), font, name)
