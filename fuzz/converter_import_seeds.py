#!/usr/bin/env python3
"""Writes the seeds of the converter import fuzz target that other programs' writing of GAML gives,
fuzz/corpus/converter_import/: the reader fixture two_experiments.gaml with a byte order mark, another
declaration, CR LF line ends, comments and processing instructions before its root, and its texts split
by comments, processing instructions and CDATA sections; the fixture in UTF-16 with a byte order mark;
the fixture as Python's ElementTree saves it again once its root has a default namespace (every element
named after a prefix the root declares), and after a document type; the fixture in GAML's namespace
by a default declaration with its children named after a prefix declared on the first of them, every
element named after a prefix that only the document type declares, as the default of the root's
attribute, in windows-1252, and with an Xdata without values, X values neither at the ends nor one for
each Y value, and no units. The other seeds of the folder are copies of fixtures. Run it from the repository root.
"""
import os
import re
import xml.etree.ElementTree as ElementTree

CORPUS = "fuzz/corpus/converter_import"
FIXTURE = "tests/data/gaml/two_experiments.gaml"


def split_texts(document):
    """Every text of a values or parameter element with a comment after its first character and the
    rest in a CDATA section after a processing instruction."""
    def split(match):
        text = match.group(2)
        if len(text) < 3 or "&" in text:
            return match.group(0)
        return match.group(1) + text[0] + "<!-- x -->" + text[1:2] + "<?y?> <![CDATA[" + text[2:] + "]]>" + match.group(3)
    return re.sub(r"(<(?:values|parameter)[^>]*>)([^<]*)(</)", split, document)


def main():
    with open(FIXTURE, encoding="utf-8", newline="") as fixture:
        document = fixture.read()
    body = document[document.index("<GAML"):]
    other = ("\ufeff<?xml version='1.0' standalone='yes'?>\n<!-- written elsewhere -->\n<?style x?>\n\n" +
             split_texts(body)).replace("\n", "\r\n")
    with open(os.path.join(CORPUS, "other_writing.gaml"), "w", encoding="utf-8", newline="") as seed:
        seed.write(other)
    with open(os.path.join(CORPUS, "utf16.gaml"), "wb") as seed:
        seed.write(b"\xff\xfe" + document.replace('encoding="UTF-8"', 'encoding="UTF-16"').encode("utf-16-le"))
    in_namespace = ElementTree.fromstring(body.replace("<GAML ", '<GAML xmlns="urn:example:gaml" ', 1))
    ElementTree.ElementTree(in_namespace).write(os.path.join(CORPUS, "prefixed.gaml"), encoding="utf-8",
                                                xml_declaration=True)
    doctype = document.replace("<GAML", '<!DOCTYPE GAML SYSTEM "gaml.dtd" [\n  <!ENTITY lab "Bench 2">\n]>\n<GAML', 1)
    with open(os.path.join(CORPUS, "document_type.gaml"), "w", encoding="utf-8", newline="") as seed:
        seed.write(doctype)
    children = re.sub(r"<(/?)(?!GAML)([A-Za-z])", r"<\1g:\2", body)
    children = children.replace("<GAML ", '<GAML xmlns="urn:example:gaml" ', 1)
    children = children.replace("<g:experiment", '<g:experiment xmlns:g="urn:example:gaml"', 1)
    by_document_type = re.sub(r"<(/?)([A-Za-z])", r"<\1g:\2", body)
    by_document_type = ('<!DOCTYPE g:GAML [<!ATTLIST g:GAML xmlns:g CDATA #FIXED "urn:example:gaml">]>\n' +
                        by_document_type)
    windows = document.replace('encoding="UTF-8"', 'encoding="windows-1252"').replace('name="', 'name="\u2013 \u20ac ', 1)
    first_x = re.search(r"<Xdata.*?(<values[^>]*>[^<]*</values>)", document, re.DOTALL)
    three_x = '<values format="FLOAT64" byteorder="INTEL" numvalues="3">' + "A" * 32 + "</values>"
    apart = document[:first_x.start(1)] + three_x + document[first_x.end(1):]
    variants = {
        "namespace_by_default.gaml": ('<?xml version="1.0" encoding="UTF-8"?>\n' + children, "utf-8"),
        "prefix_by_document_type.gaml": (by_document_type, "utf-8"),
        "windows1252.gaml": (windows, "cp1252"),
        "x_without_values.gaml": (document[:first_x.start(1)] + document[first_x.end(1):], "utf-8"),
        "x_values_apart.gaml": (apart, "utf-8"),
        "no_units.gaml": (re.sub(r' units="[^"]*"', "", document), "utf-8"),
    }
    for name, (content, encoding) in variants.items():
        with open(os.path.join(CORPUS, name), "w", encoding=encoding, newline="") as seed:
            seed.write(content)


if __name__ == "__main__":
    main()
