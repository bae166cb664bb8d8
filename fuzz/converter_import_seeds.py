#!/usr/bin/env python3
"""Writes the seeds of the converter import fuzz target that other programs' writing of GAML gives,
fuzz/corpus/converter_import/: the reader fixture two_experiments.gaml with a byte order mark, another
declaration, CR LF line ends, comments and processing instructions before its root, and its texts split
by comments, processing instructions and CDATA sections; and the fixture in UTF-16 with a byte order
mark. The other seeds of the folder are copies of fixtures. Run it from the repository root.
"""
import os
import re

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


if __name__ == "__main__":
    main()
