#!/usr/bin/env python3
"""Writes the seed corpus of the GAML document fuzz target, fuzz/corpus/gamlreader_document/.

Each seed is a small document with one `values` text long enough to be
decoded ahead of the XML parser, written plainly or beside markup that
must keep it from being taken: the same markup inside a comment, CDATA and
a processing instruction, a document type, a Latin-1 declaration, a quoted
'>' in its tag, line breaks and a reference in its text, a bad digit and a
count it does not hold; and texts that markup splits into pieces (comments,
processing instructions and CDATA sections inside the values text and
inside a parameter, with blanks between them), also in a UTF-16 document
with a byte order mark; and the document as other programs write it, every
element named after a prefix its root declares (or does not), also after a
document type; GAML's namespace by a default declaration with prefixed
children, or declared on a child; a windows-1252 document and one of an
encoding the system does not know; internal entities, nested ones without
bound, an external one; a second root; a `values` without its format or
with decimal text, and a count with blanks around it; plain parameters and
ones whose text the parser gives otherwise than it stands (line
ends, references, tabs in attributes, another attribute, letters beyond
ASCII, a "]]>" in the text, a name given twice); collectdates with a
zone and a fraction, to the minute, and not read; texts that do not decode and
are not well-formed (a control character, a byte that is not UTF-8, a
"]]>", in a second `values` of a Ydata, at the end of a wrapped text, in
another namespace's `values`); digits without their padding; an entity
used more often than the room entities have; a byte order mark before a
windows-1252 declaration; a root prefix declared only by the document
type's default; a document with what the model passes over or keeps
aside (parameters of the root, of an experiment, of no group and of a
Ydata, an empty collectdate, coordinates, an altXdata, a peaktable, a
second `values`). Run it from the repository root.
"""
import base64
import os
import re
import struct

CORPUS = "fuzz/corpus/gamlreader_document"

X_VALUES = '<values format="FLOAT64" byteorder="INTEL" numvalues="2">AAAAAABAr0AAAAAAAAB5QA==</values>'


def text(count=64, fmt="<f"):
    return base64.b64encode(b"".join(struct.pack(fmt, i * 0.5 - 3) for i in range(count))).decode()


def values(body=None, attributes='format="FLOAT32" byteorder="INTEL" numvalues="64"'):
    return f"<values {attributes}>{text() if body is None else body}</values>"


def document(ydata, head='<?xml version="1.0" encoding="UTF-8"?>\n', in_trace="", gain="2.0",
             date="2026-11-30T14:05:00"):
    return (head + '<GAML version="1.20"><experiment><collectdate>' + date + '</collectdate>'
            '<trace name="One"><parameter group="Info" name="Gain">' + gain + '</parameter>' + in_trace +
            '<Xdata units="WAVENUMBER">' + X_VALUES + '<Ydata units="ABSORBANCE">' + ydata +
            "</Ydata></Xdata></trace></experiment></GAML>\n")


def prefixed(document, declaration=' xmlns:ns0="urn:example:gaml"'):
    """Every start and end tag named after ns0:, as ElementTree writes it, the root declaring it
    with `declaration`."""
    named = re.sub(r"<(/?)([A-Za-z])", r"<\1ns0:\2", document)
    return named.replace("<ns0:GAML", "<ns0:GAML" + declaration, 1)


def main():
    os.makedirs(CORPUS, exist_ok=True)
    long_text = text()
    seeds = {
        "plain.gaml": document(values()),
        "comment.gaml": document(values(), in_trace="<!-- " + values() + " -->"),
        "cdata.gaml": document(values(), in_trace='<parameter name="x"><![CDATA[' + values() + "]]></parameter>"),
        "instruction.gaml": document(values(), in_trace="<?note " + values() + " ?>"),
        "doctype.gaml": document(values(), head='<!DOCTYPE GAML [ <!ENTITY e "x"> ]>'),
        "latin1.gaml": document(values(), head='<?xml version="1.0" encoding="ISO-8859-1"?>'),
        "quoted.gaml": document(values(attributes='note="a>b" format=\'FLOAT32\' byteorder="INTEL" numvalues="64"')),
        "wrapped.gaml": document(values(long_text[:76] + "\r\n" + long_text[76:])),
        "reference.gaml": document(values("&#65;" + long_text[1:])),
        "motorola.gaml": document(values(text(64, ">d"), 'format="FLOAT64" byteorder="MOTOROLA" numvalues="64"')),
        "bad_digit.gaml": document(values("*" + long_text[1:])),
        "zero_byte_not_read.gaml": document(values(), in_trace='<parameter name="x">' +
                                            values(long_text[:99] + "\0" + long_text[100:]) + "</parameter>"),
        "count_too_large.gaml": document(values(attributes='format="FLOAT32" byteorder="INTEL" numvalues="65"')),
        "split_values.gaml": document(values(long_text[:40] + "<!-- note -->" + long_text[40:90] + "<?pi x?>" +
                                             "<![CDATA[" + long_text[90:200] + "]]>" + long_text[200:])),
        "split_parameter.gaml": document(values(), gain="2<!--a--> <?b?>.<![CDATA[0]]>"),
        "prefixed.gaml": prefixed(document(values())),
        "prefix_undeclared.gaml": prefixed(document(values()), ""),
        "prefixed_after_doctype.gaml": prefixed(document(values(), head='<!DOCTYPE GAML SYSTEM "g.dtd" [ <!-- ]> --> ]>')),
        "default_namespace.gaml": prefixed(document(values()), ' xmlns="urn:g" xmlns:ns0="urn:g"')
        .replace("<ns0:GAML", "<GAML", 1).replace("</ns0:GAML>", "</GAML>"),
        "prefix_on_a_child.gaml": prefixed(document(values()), ' xmlns="urn:g"')
        .replace("<ns0:GAML", "<GAML", 1).replace("</ns0:GAML>", "</GAML>")
        .replace("<ns0:experiment>", '<ns0:experiment xmlns:ns0="urn:g">', 1),
        "windows1252.gaml": document(values(), head='<?xml version="1.0" encoding="windows-1252"?>')
        .replace('name="One"', 'name="\x96 \x80 \xc4"'),
        "unknown_encoding.gaml": document(values(), head='<?xml version="1.0" encoding="x-no-such"?>'),
        "entities.gaml": document(values(), head='<!DOCTYPE GAML [<!ENTITY who "Lab 3"> <!ENTITY g "&who; 2">]>',
                                  gain="&g;"),
        "entities_without_bound.gaml": document(
            values(), gain="&l6;",
            head="<!DOCTYPE GAML [<!ENTITY l0 \"ha\">" + "".join(
                f'<!ENTITY l{i} "' + f"&l{i - 1};" * 10 + '">' for i in range(1, 7)) + "]>"),
        "external_entity.gaml": document(values(), head='<!DOCTYPE GAML [<!ENTITY lab SYSTEM "lab.xml">]>',
                                         gain="&lab;"),
        "second_root.gaml": document(values()) + "<GAML/>\n",
        "no_format.gaml": document(values(attributes='byteorder="INTEL" numvalues="64"')),
        "decimal.gaml": document(values(" ".join(str(i) for i in range(64)),
                                        'format="INT32" byteorder="INTEL" numvalues="64"')),
        "count_with_blanks.gaml": document(values(attributes='format="FLOAT32" byteorder="INTEL" numvalues=" 64 "')),
        "parameters.gaml": document(values(), in_trace=(
            '<parameter group="Bench Info" name="Gain">2.0 > 1</parameter><parameter name=\'q"\'></parameter>'
            '<parameter name="t">\ta\n b</parameter><parameter name="c">a\r\nb</parameter>'
            '<parameter name="a&#65;">1</parameter><parameter name="a\tb">1</parameter>'
            '<parameter name="x" label="y">1</parameter><parameter name="\xc2\xb5">1</parameter>')),
        "parameter_cdata_end.gaml": document(values(), in_trace='<parameter name="x">a ]]> b</parameter>'),
        "parameter_name_twice.gaml": document(values(), in_trace='<parameter name="x" name="y">1</parameter>'),
        "date_zoned.gaml": document(values(), date="2026-11-30T14:05:05.75+02:00"),
        "date_day.gaml": document(values(), date=" 2026-11-29T24:00Z "),
        "date_unread.gaml": document(values(), date="2026-13-45T99:99:99"),
        "control_in_second_values.gaml": document(values() + values(long_text[:9] + "\x01" + long_text[9:])),
        "not_utf8_in_second_values.gaml": document(values() + values(long_text[:9] + "\xff" + long_text[9:])),
        "cdata_end_in_second_values.gaml": document(values() + values(long_text[:9] + "]]>" + long_text[9:])),
        "control_ending_wrapped_values.gaml": document(values() + values(long_text[:76] + "\r\n" + long_text[76:-2] +
                                                                       "\x01" + long_text[-2:])),
        "control_in_other_namespace.gaml": document(
            '<g:values xmlns:g="urn:x" format="FLOAT32" byteorder="INTEL" numvalues="64">' + long_text[:9] + "\x01" +
            long_text[9:] + "</g:values>" + values()),
        "unpadded.gaml": document(values(long_text.rstrip("="))),
        "entities_past_their_room.gaml": document(
            values(), gain="&l2;" * 90,
            head='<!DOCTYPE GAML [<!ENTITY l1 "' + "x" * 1000 + '"><!ENTITY l2 "' + "&l1;" * 100 + '">]>'),
        "byte_order_mark_windows1252.gaml": "\xef\xbb\xbf" + document(
            values(), head='<?xml version="1.0" encoding="windows-1252"?>').replace('name="One"', 'name="\x96"'),
        "read_past.gaml": document(
            '<parameter name="Channel">2</parameter>' + values() + "<peaktable>" + values() + "</peaktable>" +
            values(), date="", in_trace='<parameter name="Loose">1</parameter><coordinates>' + values() +
            "</coordinates>").replace("<experiment>", '<parameter name="Owner">Ann</parameter><experiment>'
                                      '<parameter name="Operator">Bo</parameter>').replace(
            "<Ydata", "<altXdata>" + values() + "</altXdata><Ydata"),
        "prefix_declared_by_document_type.gaml": prefixed(document(
            values(), head='<!DOCTYPE ns0:GAML [<!ATTLIST ns0:GAML xmlns:ns0 CDATA #FIXED "urn:g">]>'), ""),
    }
    for name, content in seeds.items():
        with open(os.path.join(CORPUS, name), "w", encoding="latin-1", newline="") as seed:
            seed.write(content)
    split = document(values(long_text[:100] + "<!--x-->" + long_text[100:]),
                     head='<?xml version="1.0" encoding="UTF-16"?>\n', gain="2<!--a-->.0")
    with open(os.path.join(CORPUS, "utf16_split.gaml"), "wb") as seed:
        seed.write(b"\xff\xfe" + split.replace("\n", "\r\n").encode("utf-16-le"))


if __name__ == "__main__":
    main()
