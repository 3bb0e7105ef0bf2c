"""Small DOCX packages written by hand for the reader tests: the XML of each part inline."""
import io
import zipfile

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
CONTENT_TYPES = ('<?xml version="1.0" encoding="UTF-8"?>'
                 '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="xml" ContentType="application/xml"/></Types>')
PACKAGE_RELS = ('<?xml version="1.0" encoding="UTF-8"?>'
                '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                'relationships/officeDocument" Target="word/document.xml"/></Relationships>')


def document(body):
    return '<?xml version="1.0" encoding="UTF-8"?><w:document %s><w:body>%s</w:body></w:document>' % (W, body)


def styles(*defs):
    return '<w:styles %s>%s</w:styles>' % (W, "".join(defs))


def style(sid, name, based_on=None, rpr="", ppr="", kind="paragraph"):
    out = '<w:style w:type="%s" w:styleId="%s"><w:name w:val="%s"/>' % (kind, sid, name)
    if based_on:
        out += '<w:basedOn w:val="%s"/>' % based_on
    if ppr:
        out += "<w:pPr>%s</w:pPr>" % ppr
    if rpr:
        out += "<w:rPr>%s</w:rPr>" % rpr
    return out + "</w:style>"


def numbering(body):
    return '<w:numbering %s>%s</w:numbering>' % (W, body)


def p(*runs, style=None, ppr=""):
    props = ""
    if style:
        props += '<w:pStyle w:val="%s"/>' % style
    props += ppr
    return "<w:p>%s%s</w:p>" % ("<w:pPr>%s</w:pPr>" % props if props else "", "".join(runs))


def r(text, rpr=""):
    t = '<w:t xml:space="preserve">%s</w:t>' % text if text is not None else ""
    return "<w:r>%s%s</w:r>" % ("<w:rPr>%s</w:rPr>" % rpr if rpr else "", t)


def package(body="", parts=None, main=True, rels=True):
    """The bytes of a package: document.xml with `body`, plus the given {name: text} parts."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        if rels:
            z.writestr("_rels/.rels", PACKAGE_RELS)
        if main:
            z.writestr("word/document.xml", document(body))
        for name, text in (parts or {}).items():
            z.writestr(name, text)
    return buf.getvalue()
