"""compare_field_renders.py ALONE.pdf MERGED.pdf PAGE: compares the one page
of a form (ALONE.pdf) with page PAGE of MERGED.pdf as poppler renders them.
Text and choice fields, and the page around the fields, must render exactly
as alone; a check box or option button must show the same state (a mark in
its middle, or none), though its producer's look may differ from the one a
viewer draws. Prints a line for each field; exits 1 when any differs."""
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops
from pypdf import PdfReader

RESOLUTION = 72


def render(path, page, folder, name):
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


alone_path, merged_path, merged_page = sys.argv[1], sys.argv[2], int(sys.argv[3])
widgets = [annotation.get_object() for annotation in PdfReader(alone_path).pages[0].get("/Annots", [])]
widgets = [widget for widget in widgets if widget.get("/Subtype") == "/Widget"]
with tempfile.TemporaryDirectory() as folder:
    alone = render(alone_path, 1, folder, "alone")
    merged = render(merged_path, merged_page, folder, "merged")
failures = 0
if alone.size != merged.size:
    print(f"DIFFERENT: page size {alone.size} alone, {merged.size} merged")
    sys.exit(1)
buttons = []
for widget in widgets:
    area = box(widget, alone.height)
    name = full_name(widget)
    if field_type(widget) == "/Btn":
        buttons.append(area)
        state = marked(alone, area)
        same = state == marked(merged, area)
        what = f"state {'on' if state else 'off'}"
    else:
        same = ImageChops.difference(alone.crop(area), merged.crop(area)).getbbox() is None
        what = "drawing"
    print(f"{'same' if same else 'DIFFERENT'}: field {name} ({what})")
    failures += not same
for image in (alone, merged):
    for left, top, right, bottom in buttons:  # with the pixels that a border's edge touches
        image.paste((255, 255, 255), (left - 1, top - 1, right + 1, bottom + 1))
if ImageChops.difference(alone, merged).getbbox() is not None:
    print("DIFFERENT: the page around its fields")
    failures += 1
sys.exit(1 if failures else 0)
