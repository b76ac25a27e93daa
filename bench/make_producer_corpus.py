#!/usr/bin/python3
"""make_producer_corpus.py KIND FOLDER COUNT: writes COUNT PDF documents made
by another producer than this program into FOLDER, for benchmarks that must
see files as people get them. The same arguments give the same documents
(the same text, pictures and structure) on every run.

KIND:
  reportlab    two-page text documents with embedded TrueType fonts and a logo
  libreoffice  tagged Writer exports: headings, paragraphs, a link, a table, a
               picture with a description; in English, German and Chinese in turn
  ghostscript  PostScript documents distilled by pdfwrite (embedded font subsets)
  cairo        the reportlab documents written again by pdftocairo
  img2pdf      four-page JPEG scans of about 4 MB a page
  latex        pdflatex articles with sections, a formula and links
  manuals      the long manuals of Debian's TeX Live documentation packages
  mixed        COUNT documents drawn in turn from all the kinds above
  unfiltered   the mixed documents rewritten by qpdf with every stream it can
               decode stored without a filter, as many test files and some
               producers store them (JPEG pictures stay as they are)
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

WORDS = ("merge folder page document archive report chapter figure table "
         "section letter invoice minutes summary budget review draft final "
         "appendix schedule contract notice memo index record ledger").split()


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n)).capitalize() + "."


def paragraphs(rng, count, length=60):
    return [" ".join(sentence(rng, rng.randint(6, 14)) for _ in range(length // 10)) for _ in range(count)]


def reportlab(folder, count):
    from reportlab import rl_config
    rl_config.invariant = 1
    from reportlab.lib.pagesizes import A4
    from reportlab.lib.styles import ParagraphStyle
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.platypus import Image, PageBreak, Paragraph, SimpleDocTemplate
    from PIL import Image as PILImage
    fonts = "/usr/share/fonts/truetype/liberation"  # fonts-liberation, which the set-up installs
    pdfmetrics.registerFont(TTFont("Body", f"{fonts}/LiberationSerif-Regular.ttf"))
    pdfmetrics.registerFont(TTFont("Head", f"{fonts}/LiberationSans-Bold.ttf"))
    logo = PILImage.new("RGB", (300, 90))
    logo.putdata([(x % 256, (x * y) % 256, y * 2 % 256) for y in range(90) for x in range(300)])
    logo_path = os.path.join(folder, ".logo.png")
    logo.save(logo_path)
    body = ParagraphStyle("body", fontName="Body", fontSize=10, leading=13)
    head = ParagraphStyle("head", fontName="Head", fontSize=16, leading=20, spaceAfter=8)
    for n in range(count):
        rng = random.Random(n)
        story = []
        for page in range(2):
            story.append(Image(logo_path, width=150, height=45))
            story.append(Paragraph(f"Document {n:05d}, page {page + 1}", head))
            story += [Paragraph(text, body) for text in paragraphs(rng, 5)]
            story.append(PageBreak())
        SimpleDocTemplate(os.path.join(folder, f"rl-{n:05d}.pdf"), pagesize=A4).build(story[:-1])
    os.remove(logo_path)


FODT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles><style:default-style style:family="paragraph">
<style:text-properties fo:language="{lang}" fo:country="{country}" style:language-asian="{lang}"
 style:country-asian="{country}"/></style:default-style></office:styles>
<office:body><office:text>
<text:h text:outline-level="1">Document {n:05d}</text:h>
{body}
<text:p>{greeting} <text:a xlink:type="simple" xlink:href="https://example.invalid/{n:05d}">example.invalid</text:a></text:p>
<table:table table:name="Figures"><table:table-column table:number-columns-repeated="3"/>
{rows}
</table:table>
<text:p><draw:frame draw:name="Logo" svg:width="4cm" svg:height="1.2cm" text:anchor-type="as-char">
<draw:image><office:binary-data>{image}</office:binary-data></draw:image>
<svg:title>Logo</svg:title><svg:desc>Logo of document {n:05d}</svg:desc></draw:frame></text:p>
</office:text></office:body></office:document>
"""


LANGUAGES = (("en", "GB", "See"), ("de", "DE", "Siehe"), ("zh", "CN", "请见"))


def libreoffice(folder, count):
    import base64
    import io
    from PIL import Image as PILImage
    logo = PILImage.new("RGB", (200, 60))
    logo.putdata([((x * 3) % 256, y * 4 % 256, (x + y) % 256) for y in range(60) for x in range(200)])
    png = io.BytesIO()
    logo.save(png, "PNG")
    image = base64.b64encode(png.getvalue()).decode()
    with tempfile.TemporaryDirectory() as work:
        sources = []
        for n in range(count):
            rng = random.Random(n)
            body = "".join(f'<text:h text:outline-level="2">{sentence(rng, 3)}</text:h>'
                           + "".join(f"<text:p>{p}</text:p>" for p in paragraphs(rng, 3))
                           for _ in range(3))
            rows = "".join("<table:table-row>" + "".join(
                f"<table:table-cell><text:p>{rng.randint(0, 9999)}</text:p></table:table-cell>" for _ in range(3))
                + "</table:table-row>" for _ in range(4))
            source = os.path.join(work, f"lo-{n:05d}.fodt")
            with open(source, "w", encoding="utf-8") as out:
                lang, country, greeting = LANGUAGES[n % len(LANGUAGES)]
                out.write(FODT.format(n=n, body=body, rows=rows, image=image, lang=lang, country=country,
                                      greeting=greeting))
            sources.append(source)
        export = 'pdf:writer_pdf_Export:{"UseTaggedPDF":{"type":"boolean","value":"true"}}'
        profile = "file://" + os.path.join(work, "profile")
        for start in range(0, len(sources), 100):
            subprocess.run(["soffice", f"-env:UserInstallation={profile}", "--headless", "--convert-to", export,
                            "--outdir", folder] + sources[start:start + 100],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def ghostscript(folder, count):
    for n in range(count):
        rng = random.Random(n)
        lines = ["%!PS", "/Times-Roman findfont 11 scalefont setfont"]
        for page in range(2):
            lines.append("/Helvetica-Bold findfont 18 scalefont setfont")
            lines.append(f"72 770 moveto (Document {n:05d}, page {page + 1}) show")
            lines.append("/Times-Roman findfont 11 scalefont setfont")
            for row in range(50):
                lines.append(f"72 {740 - row * 13} moveto ({sentence(rng, 12)}) show")
            lines.append("0.2 0.4 0.8 setrgbcolor 400 760 120 40 rectfill 0 setgray showpage")
        with tempfile.NamedTemporaryFile("w", suffix=".ps") as ps:
            ps.write("\n".join(lines) + "\n")
            ps.flush()
            # /prepress embeds every font, as documents meant to be shared do.
            subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                            "-dPDFSETTINGS=/prepress", f"-sOutputFile={os.path.join(folder, f'gs-{n:05d}.pdf')}",
                            ps.name], check=True)


def cairo(folder, count):
    with tempfile.TemporaryDirectory() as work:
        reportlab(work, count)
        for name in sorted(os.listdir(work)):
            subprocess.run(["pdftocairo", "-pdf", os.path.join(work, name),
                            os.path.join(folder, "cairo-" + name[3:])], check=True)


def img2pdf(folder, count):
    from PIL import Image as PILImage
    with tempfile.TemporaryDirectory() as work:
        for n in range(count):
            rng = random.Random(n)
            pages = []
            for page in range(4):
                # Paper grain: noise at a quarter of the resolution, scaled up,
                # compresses about as a real 300 dpi grey scan does.
                grain = PILImage.frombytes("L", (620, 877), rng.randbytes(620 * 877))
                path = os.path.join(work, f"{page}.jpg")
                grain.resize((2480, 3508)).save(path, quality=92)
                pages.append(path)
            subprocess.run(["img2pdf", "-o", os.path.join(folder, f"scan-{n:05d}.pdf")] + pages, check=True)


LATEX = r"""\documentclass{article}
\usepackage[T1]{fontenc}\usepackage{lmodern}\usepackage{amsmath}\usepackage{hyperref}
\title{Document %(n)05d}\date{}
\begin{document}\maketitle\tableofcontents
%(sections)s
\end{document}
"""


def latex(folder, count):
    with tempfile.TemporaryDirectory() as work:
        for n in range(count):
            rng = random.Random(n)
            sections = "".join(
                "\\section{%s}\\label{s%d}\n%s\n\\begin{equation}E_{%d}=\\sum_{k=1}^{%d}\\frac{x_k^2}{k!}\\end{equation}"
                "See section~\\ref{s%d}.\n" % (sentence(rng, 3), i, "\n\n".join(paragraphs(rng, 2)), i, i + 2, (i + 1) % 3)
                for i in range(3))
            with open(os.path.join(work, "doc.tex"), "w") as tex:
                tex.write(LATEX % {"n": n, "sections": sections})
            for _ in range(2):  # twice, for the contents and references
                subprocess.run(["pdflatex", "-interaction=batchmode", "doc.tex"], cwd=work, check=True,
                               stdout=subprocess.DEVNULL, env=dict(os.environ, SOURCE_DATE_EPOCH="0",
                                                                   FORCE_SOURCE_DATE="1"))
            shutil.copy(os.path.join(work, "doc.pdf"), os.path.join(folder, f"tex-{n:05d}.pdf"))


def manuals(folder, count):
    """The first COUNT manuals of 40 pages or more that Debian's TeX Live
    documentation packages install, in path order: real documents of
    thousands of pages, bookmarks, links and named destinations, written by
    pdfTeX, LuaTeX, xdvipdfmx, Ghostscript and Acrobat Distiller, most with
    object streams."""
    found = []
    for root, _, names in os.walk("/usr/share/doc/texlive-doc"):
        found += [os.path.join(root, name) for name in names if name.endswith(".pdf")]
    taken = 0
    for path in sorted(found):
        info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
        pages = [int(line.split()[1]) for line in info.splitlines() if line.startswith("Pages:")]
        if taken < count and pages and pages[0] >= 40:
            shutil.copy(path, os.path.join(folder, f"{taken:03d}-{os.path.basename(path)}"))
            taken += 1


KINDS = {"reportlab": reportlab, "libreoffice": libreoffice, "ghostscript": ghostscript, "cairo": cairo,
         "img2pdf": img2pdf, "latex": latex}


def mixed(folder, count):
    kinds = [k for k in KINDS if k != "img2pdf"]
    with tempfile.TemporaryDirectory() as work:
        for kind in kinds:
            os.mkdir(os.path.join(work, kind))
            KINDS[kind](os.path.join(work, kind), -(-count // len(kinds)))
        for i in range(count):
            kind = kinds[i % len(kinds)]
            names = sorted(os.listdir(os.path.join(work, kind)))
            shutil.copy(os.path.join(work, kind, names[i // len(kinds)]), os.path.join(folder, f"{i:05d}-{kind}.pdf"))


def unfiltered(folder, count):
    with tempfile.TemporaryDirectory() as work:
        mixed(work, count)
        for name in sorted(os.listdir(work)):
            subprocess.run(["qpdf", "--stream-data=uncompress", "--object-streams=disable", "--deterministic-id",
                            os.path.join(work, name), os.path.join(folder, name)], check=True)


def main():
    kind, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    os.makedirs(folder, exist_ok=True)
    {"mixed": mixed, "manuals": manuals, "unfiltered": unfiltered}.get(kind, KINDS.get(kind))(folder, count)


if __name__ == "__main__":
    main()
