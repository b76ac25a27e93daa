"""compare_field_renders.py ALONE.pdf MERGED.pdf PAGE [poppler|mupdf]: compares
the one page of a form that asks viewers to draw its fields (ALONE.pdf) with
page PAGE of MERGED.pdf, the merged page as poppler (the default) or MuPDF
renders it. Its fields are compared with the form alone as poppler renders
it, which draws such a form's fields anew as it asks (MuPDF shows their
stored look); the page around them with the form alone in the same viewer,
exactly. A text or choice field must show ink where it shows ink alone
(most of the box of the dark pixels alone within the box merged), and (in
poppler) none where it shows none; a check box or option button the same state (a mark
in its middle, or none). The look drawn merged need not be the viewer's to
the pixel. Prints a line for each field; exits 1 when any differs."""
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops
from pypdf import PdfReader

RESOLUTION = 72


def render(path, page, folder, name, viewer):
    if viewer == "mupdf":
        subprocess.run(["mutool", "draw", "-q", "-r", str(RESOLUTION), "-o", f"{folder}/{name}.png", path, str(page)],
                       check=True, stderr=subprocess.DEVNULL)
    else:
        subprocess.run(["pdftoppm", "-r", str(RESOLUTION), "-f", str(page), "-l", str(page), "-singlefile", "-png",
                        path, f"{folder}/{name}"], check=True, stderr=subprocess.DEVNULL)
    return Image.open(f"{folder}/{name}.png").convert("RGB")


def lineage(widget):
    """The widget, then the fields above it."""
    while widget is not None:
        yield widget
        widget = widget.get("/Parent")
        widget = widget.get_object() if widget is not None else None


def field_type(widget):
    return next((node["/FT"] for node in lineage(widget) if "/FT" in node), None)


def full_name(widget):
    return ".".join(reversed([node["/T"] for node in lineage(widget) if "/T" in node]))


def box(widget, height):
    left, bottom, right, top = (float(v) * RESOLUTION / 72 for v in widget["/Rect"])
    return (int(left), int(height - top), int(right + 0.999), int(height - bottom + 0.999))


def marked(image, area):
    """Whether the middle third of the area holds dark ink: a check mark or a chosen option's dot."""
    left, top, right, bottom = area
    width, height = right - left, bottom - top
    middle = image.crop((left + width // 3, top + height // 3, right - width // 3, bottom - height // 3))
    return min(middle.convert("L").getdata()) < 100


def ink(image, area):
    """The box of the dark pixels within the area, inside its border; none where there are none."""
    left, top, right, bottom = area
    inside = image.crop((left + 3, top + 3, right - 3, bottom - 3)).convert("L")
    return inside.point(lambda value: 255 if value < 128 else 0).getbbox()


def same_ink(alone, merged):
    if alone is None:  # MuPDF may draw a field that poppler cannot (a font it lacks)
        return merged is None or VIEWER == "mupdf"
    if merged is None:
        return False
    width = min(alone[2], merged[2]) - max(alone[0], merged[0])
    height = min(alone[3], merged[3]) - max(alone[1], merged[1])
    covered = max(0, width) * max(0, height)
    return covered >= 0.5 * (alone[2] - alone[0]) * (alone[3] - alone[1])


alone_path, merged_path, merged_page = sys.argv[1], sys.argv[2], int(sys.argv[3])
VIEWER = sys.argv[4] if len(sys.argv) > 4 else "poppler"
widgets = [annotation.get_object() for annotation in PdfReader(alone_path).pages[0].get("/Annots", [])]
widgets = [widget for widget in widgets if widget.get("/Subtype") == "/Widget"]
with tempfile.TemporaryDirectory() as folder:
    alone = render(alone_path, 1, folder, "alone", "poppler")
    alone_in_viewer = render(alone_path, 1, folder, "alone-in-viewer", VIEWER)
    merged = render(merged_path, merged_page, folder, "merged", VIEWER)
failures = 0
if alone.size != merged.size:
    print(f"DIFFERENT: page size {alone.size} alone, {merged.size} merged")
    sys.exit(1)
boxes = []  # of every widget
for widget in widgets:
    area = box(widget, alone.height)
    name = full_name(widget)
    boxes.append(area)
    if field_type(widget) == "/Btn":
        state = marked(alone, area)
        same = state == marked(merged, area)
        what = f"state {'on' if state else 'off'}"
    else:
        shown = ink(alone, area)
        same = same_ink(shown, ink(merged, area))
        what = "ink" if shown else "no ink"
    print(f"{'same' if same else 'DIFFERENT'}: field {name} ({what})")
    failures += not same
for image in (alone_in_viewer, merged):
    for left, top, right, bottom in boxes:  # each widget, with the pixels that a border's edge touches
        image.paste((255, 255, 255), (left - 1, top - 1, right + 1, bottom + 1))
if ImageChops.difference(alone_in_viewer, merged).getbbox() is not None:
    print("DIFFERENT: the page around its fields")
    failures += 1
sys.exit(1 if failures else 0)
