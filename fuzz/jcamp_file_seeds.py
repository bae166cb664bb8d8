#!/usr/bin/env python3
"""Writes the seed corpus of the JCAMP-DX fuzz target, fuzz/corpus/jcamp_file/.

Each seed is a small JCAMP-DX file: tables in every digit form of the
standard (AFFN, PAC, SQZ, DIF with its Y check, DUP, missing values), an
(XY..XY) table, descending X, an interferogram, records over several lines
with dates and units, a link file of two spectra and a peak table, an
##XYPOINTS table, a spectrum of one point, a table shorter than its
##NPOINTS, comment lines before ##JCAMP-DX with a UTF-8 title, (XY..XY)
tables in every layout the standard allows (several pairs a line, "?"
missing, no ##FIRSTX or ##LASTX, a row left out, pairs far apart), a date
without a time, an origin, owner and sample description over lines
(written back), an (XY..XY) table under a ##YFACTOR, a file of ##NTUPLES
pages (refused), files whose lines end in CR alone, (XY..XY) lines ended
by ";", dates in the forms writers use (ISO with a zone, 12-MAY-1998,
05.03.2024, C's asctime, day and month in either order) and in none, times
of day on a 12-hour clock, with zones, at 24:00, at a :60 in another minute,
at a local time the clocks skipped or showed twice, dates and times left
out beside others, a time without a date, a link block's own date and
factors, labelled numbers whole and not (a decimal comma, hexadecimal,
overflow, underflow, two numbers, empty), no ##FIRSTX or no ##LASTX, X in
minutes and units named by none, unit names in the spellings writers use
and names only their first letters share,
a ##DELTAX and a ##FIRSTY that agree with the table, disagree or are no
number, values a ##YFACTOR takes nearer 0 than a float keeps whole, in a
table and in pairs, counts written with a point or an exponent, a
##YFACTOR of 0, records stated twice (alike and not), table lines whose X
the step gives or not (in ##XFACTOR units too), "$$" comments quoting
labels, a program's own labels and records after a table, blocks without
a link and a link cut short, and three of the public test files of
tests/data/jcamp/. Run it from the repository root.
"""
import os
import shutil

CORPUS = "fuzz/corpus/jcamp_file"
PUBLIC = ["difdup_example.jdx", "IMSDEMO.DX", "dupinc2.jdx"]


def jcamp(records, table, form="(X++(Y..Y))"):
    return ("##TITLE=seed\r\n##JCAMP-DX=5.01\r\n" + records + "##XYDATA=" + form + "\r\n" + table + "##END=\r\n")


def axis(points, first, last):
    return f"##FIRSTX={first}\r\n##LASTX={last}\r\n##NPOINTS={points}\r\n"


def main():
    os.makedirs(CORPUS, exist_ok=True)
    pairs = "".join(f"{1000 + 2 * i}, {0.5 + i / 100}\r\n" for i in range(32))
    seeds = {
        "affn.jdx": jcamp("##YFACTOR=1.0E-03\r\n" + axis(6, 400, 405), "400 1 2 3\r\n403 4 5 6\r\n"),
        "pac.jdx": jcamp(axis(5, 4000, 3996), "4000+12-3+45\r\n3997-6+7\r\n"),
        "sqz_dif_dup.jdx": jcamp(axis(9, 1, 9), "1A0JJT\r\n5A4%U?\r\n"),
        "missing.jdx": jcamp(axis(4, 1, 4), "1 ? 2 ?S\r\n"),
        "pairs.jdx": jcamp(axis(32, 1000, 1062), pairs, "(XY..XY)"),
        "interferogram.jdx": "##TITLE=ifg\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=INFRARED INTERFEROGRAM\r\n"
                             "##AUNITS=VOLTS\r\n##FIRSTR=0\r\n##LASTR=3\r\n##NPOINTS=4\r\n##ZPD=1\r\n"
                             "##ALIAS=1/2\r\n##RADATA=(R++(A..A))\r\n0 1 -2 3 4\r\n##END=\r\n",
        "records.jdx": "##TITLE=two\r\n lines\r\n##JCAMP-DX=5.01\r\n##LONG DATE=2001/02/14 15:15:42 +0100\r\n"
                       "##XUNITS=SECONDS\r\n##YUNITS=REFLECTANCE\r\n##STATE=gas\r\n##NAMES=a\r\nb\r\n"
                       + axis(3, 60, 180) + "##XYDATA=(X++(Y..Y))\r\n60 1 2 3\r\n##END=\r\n",
        "provenance.jdx": "##TITLE=kept\r\n##JCAMP-DX=5.01\r\n##ORIGIN=Lab 4 ##X\r\n##OWNER=Ann\r\n"
                          "##SAMPLE DESCRIPTION=film, cast\r\nfrom toluene " + "word " * 30 + "\r\n"
                          + axis(3, 1, 3) + "##XYDATA=(X++(Y..Y))\r\n1 1 2 3\r\n##END=\r\n",
        "link.jdx": "##TITLE=link\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=LINK\r\n##BLOCKS=3\r\n"
                    + jcamp("##BLOCK_ID=1\r\n##YUNITS=%T\r\n" + axis(4, 400, 403), "400 1 2 3 4\r\n")
                    + "##TITLE=peaks\r\n##JCAMP-DX=5.01\r\n##PEAK TABLE=(XY..XY)\r\n400,1\r\n##END=\r\n"
                    + jcamp("##BLOCK_ID=3\r\n" + axis(3, 1000, 1010), "1000, 1\r\n1005, 2\r\n1010, 3\r\n",
                            "(XY..XY)").replace("##XYDATA", "##XYPOINTS")
                    + "##END=\r\n",
        "xypoints.jdx": jcamp(axis(4, 100, 130), "100, 1\r\n110, 2\r\n120, 4\r\n130, 8\r\n",
                              "(XY..XY)").replace("##XYDATA", "##XYPOINTS"),
        "one_point.jdx": jcamp(axis(1, 500, 500), "500 7\r\n"),
        "short_table.jdx": jcamp(axis(20, 400, 4000), "".join(f"{400 + 400 * i} {i}\r\n" for i in range(10))),
        "utf8_after_comments.jdx": ("$$ written by another program\r\n##TITLE=\u00b5m \u00c4 \u00e9 \u03bb\r\n"
                                    "##JCAMP-DX=5.01\r\n" + axis(2, 1, 2)
                                    + "##XYDATA=(X++(Y..Y))\r\n1 1 2\r\n##END=\r\n"),
        "pairs_semicolons.jdx": jcamp("##XUNITS=NANOMETERS\r\n" + axis(6, 200, 205),
                                      "200, 0.1; 201, 0.2; 202, 0.3\r\n203, 0.4; 204, ?; 205, 0.6\r\n", "(XY..XY)"),
        "pairs_blanks.jdx": jcamp("##LONGDATE=2026/12/01\r\n", "1000,0.1 1002,0.2\r\n1004 0.3 1006 0.4\r\n",
                                  "(XY..XY)"),
        "pairs_row_left_out.jdx": jcamp("##DATE=98/11/30\r\n##XFACTOR=2\r\n",
                                        "".join(f"{x},{x - 400}\r\n" for x in range(400, 410) if x != 405),
                                        "(XY..XY)"),
        "pairs_far_apart.jdx": jcamp(axis(2, 1000, 517001000), "1000, 1\r\n517001000, 2\r\n", "(XY..XY)"),
        "pairs_y_factor.jdx": jcamp("##YFACTOR=10\r\n", "1,0.16081\r\n2,0.33\r\n3,?\r\n4,0.987654\r\n", "(XY..XY)"),
        "ntuples.jdx": "##TITLE=pages\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=INFRARED SPECTRUM\r\n"
                       "##NTUPLES=INFRARED SPECTRUM\r\n##VAR_NAME=WAVENUMBERS, ABSORBANCE\r\n##SYMBOL=X, Y\r\n"
                       "##VAR_DIM=3, 3\r\n##FIRST=400, 0.1\r\n##LAST=402, 0.3\r\n##FACTOR=1, 0.001\r\n"
                       "##PAGE=1\r\n##DATA TABLE=(X++(Y..Y)), XYDATA\r\n400 100 200 300\r\n"
                       "##END NTUPLES=INFRARED SPECTRUM\r\n##END=\r\n",
        "cr_alone.jdx": jcamp("##XUNITS=1/CM\r\n" + axis(6, 400, 405), "400 1 2 3\r\n403 4 5 6\r\n").replace("\r\n", "\r"),
        "cr_alone_pairs.jdx": jcamp("", "1000,0.1;1002,0.2;\r\n1004,0.3;\r\n", "(XY..XY)").replace("\r\n", "\r"),
        "pairs_semicolon_ended.jdx": jcamp("##XUNITS=SECONDS\r\n", "60,1;120,2;\r\n180,3; $$ end\r\n", "(XY..XY)"),
        "date_iso.jdx": jcamp("##DATE=2024-03-05T15:22:01.25+01:00\r\n##TIME=09:00\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "date_months.jdx": jcamp("##DATE=12-MAY-1998\r\n##TIME=14:22:01\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "date_dotted.jdx": jcamp("##DATE=05.03.24\r\n##TIME=2 pm\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "date_c.jdx": jcamp("##DATE=Tue Mar  5 14:22:01 2024\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "date_either_way.jdx": jcamp("##LONG DATE=5/3/2024 Z\r\n##DATE=28/8/2023\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "date_no_day.jdx": jcamp("##DATE=29/2/2023\r\n##LONGDATE=2023-02-29T10:00:00\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "date_leap_second.jdx": jcamp("##DATE=2016-12-31\r\n##TIME=23:59:60\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "date_span_edge.jdx": jcamp("##LONGDATE=2036/02/06 07:28:15.5 +0100\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "time_twelve_hours.jdx": jcamp("##DATE=2024-03-05\r\n##TIME=12:05:30.5 pm UTC+5:30 approx.\r\n" +
                                       axis(2, 1, 2), "1 1 2\r\n"),
        "time_zones.jdx": jcamp("##LONGDATE=2024/03/05 02:30 AM GMT-0330\r\n##TIME=14:2\r\n" + axis(2, 1, 2),
                                "1 1 2\r\n"),
        "time_day_end.jdx": jcamp("##DATE=2024-12-31\r\n##TIME=24:00:00 CET\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "time_minute_60.jdx": jcamp("##DATE=2024-03-05T14:22:60Z\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "time_skipped.jdx": jcamp("##DATE=2024-03-31\r\n##TIME=02:30 UTC+25\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "dates_left_out.jdx": jcamp("##DATE=2024-10-27T02:30:00.5\r\n##LONGDATE=garbage\r\n##TIME=junk\r\n"
                                    "##TIME=11:00 +01:00\r\n##DATE=98/10/1\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "time_without_date.jdx": jcamp("##TIME=14:22\r\n##TIME=2 pm\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "link_dated.jdx": "##TITLE=link\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=LINK\r\n##YFACTOR=abc\r\n"
                          "##DATE=2024-03-05\r\n##TIME=25:00\r\n##XFACTOR=\r\n" + jcamp(axis(2, 1, 2), "1 1 2\r\n") +
                          "##END=\r\n",
        "date_weekday.jdx": jcamp("##DATE=Mon Mar 05 14:22:01 2024\r\n##XUNITS=PIXELS\r\n##YUNITS=COUNTS\r\n" +
                                  axis(2, 1, 2), "1 1 2\r\n"),
        "numbers_whole.jdx": jcamp("##YFACTOR=+1.5E+02 $$ scaled\r\n##XFACTOR= 1 \r\n##FIRSTX= 400 \r\n"
                                   "##LASTX=4.01e2\r\n##NPOINTS=+2\r\n", "400 1 2\r\n"),
        "number_decimal_comma.jdx": jcamp("##FIRSTX=400,5\r\n##LASTX=401,5\r\n##NPOINTS=2\r\n", "400,5 1 2\r\n"),
        "number_hexadecimal.jdx": jcamp("##YFACTOR=0x10\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "number_overflow.jdx": jcamp("##YFACTOR=1E400\r\n##LASTX=1E39\r\n##FIRSTX=1\r\n##NPOINTS=2\r\n", "1 1 2\r\n"),
        "number_underflow.jdx": jcamp("##YFACTOR=1E-400\r\n##FIRSTX=1E-40\r\n##LASTX=2\r\n##NPOINTS=2\r\n",
                                      "1 1 2\r\n"),
        "number_two_and_empty.jdx": jcamp("##YFACTOR=2 3\r\n##XFACTOR=\r\n##NPOINTS=2.0\r\n##FIRSTX=1\r\n##LASTX=2\r\n",
                                          "1 1 2\r\n"),
        "number_interferogram.jdx": "##TITLE=ifg\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=INFRARED INTERFEROGRAM\r\n"
                                    "##AFACTOR=1,0\r\n##LASTR=3\r\n##NPOINTS=4\r\n##ZPD=1.5\r\n##ALIAS=1/2,5\r\n"
                                    "##RADATA=(R++(A..A))\r\n0 1 -2 3 4\r\n##END=\r\n",
        "no_first_x.jdx": jcamp("##LASTX=3\r\n##NPOINTS=3\r\n", "1 1 2 3\r\n"),
        "no_last_x_falling.jdx": jcamp("##FIRSTX=403\r\n##NPOINTS=4\r\n", "403 1 2 3 4\r\n"),
        "units_minutes_and_none.jdx": jcamp("##XUNITS=MINUTES\r\n##YUNITS= $$ none\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "units_none_named.jdx": jcamp("##XUNITS=\r\n##YUNITS=ABSORBANCE\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "units_spelled.jdx": jcamp("##XUNITS=cm-1 $$ wavenumbers\r\n##YUNITS=Transmittance (%)\r\n" + axis(2, 1, 2),
                                   "1 1 2\r\n"),
        "units_first_letters.jdx": jcamp("##XUNITS=M\r\n##YUNITS=A\r\n##RUNITS=UM\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "restated_agree.jdx": jcamp("##DELTAX=1.00\r\n##FIRSTY=0.010\r\n##YFACTOR=0.01\r\n" + axis(3, 400.0, 402.0),
                                    "400 1 2 3\r\n"),
        "restated_disagree.jdx": jcamp("##FIRSTX=403\r\n##LASTX=400\r\n##NPOINTS=4\r\n##DELTAX=5\r\n"
                                       "##FIRSTY=-7E+2\r\n", "403 ? 2 3 4\r\n"),
        "restated_no_number.jdx": jcamp("##DELTAX=1,0\r\n##FIRSTY=0. 4491087E+01\r\n" + axis(1, 5, 5), "5 1\r\n"),
        "values_nearer_0.jdx": jcamp("##YFACTOR=1E-40\r\n" + axis(4, 1, 4), "1 1 0\r\n3 ? 1E-30\r\n"),
        "pairs_nearer_0.jdx": jcamp("##YFACTOR=1E-30\r\n", "1000,1;1002,1\r\n1004,1E-10;1006,?\r\n", "(XY..XY)"),
        "counts_with_a_point.jdx": jcamp("##FIRSTX=400\r\n##LASTX=403\r\n##NPOINTS=4.\r\n##NPOINTS=0.4E+01\r\n",
                                         "400 1 2\r\n402 3 4\r\n"),
        "y_factor_zero.jdx": jcamp("##YFACTOR=-0\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "stated_twice.jdx": jcamp("##XUNITS=1/CM\r\n##XUNITS=cm-1\r\n##DELTAX=1\r\n##DELTAX=2\r\n##YFACTOR=2\r\n"
                                  "##YFACTOR=1\r\n" + axis(2, 1, 2), "1 1 2\r\n"),
        "line_x_off.jdx": jcamp("##XFACTOR=0.1\r\n" + axis(4, 400.0, 403.0), "4000 1 2\r\n9990 3 4\r\n"),
        "line_x_of_the_value_before.jdx": jcamp(axis(4, 400.0, 403.0), "400.0 1A0J\r\n401.0 B0J0\r\n"),
        "comments_quoting_labels.jdx": "##TITLE=Indene $$ quoted\r\n$$ FILE x.jdx\r\n\r\n##JCAMP-DX=5.01\r\n"
                                       "##$TI= <>\r\n$$ ##TITLE= Audit trail\r\n$$ ##END=\r\n" + axis(3, 1, 3)
                                       + "##XYDATA=(X++(Y..Y))\r\n1 1 2 $$ ##END=\r\n3 3\r\n"
                                       "##$RELAX= (1..2)\r\n1 2\r\n##MAXY=3\r\n##END=\r\n",
        "blocks_unlinked.jdx": jcamp(axis(2, 1, 2), "1 1 2\r\n") + "##END=\r\n$$ next\r\n"
                               + jcamp(axis(2, 5, 6), "5 3 4\r\n"),
        "link_cut_short.jdx": "##TITLE=link\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=LINK\r\n##BLOCKS=3\r\n"
                              + jcamp(axis(2, 1, 2), "1 1 2\r\n") + jcamp(axis(2, 5, 6), "5 3 4\r\n"),
    }
    for name, text in seeds.items():
        with open(os.path.join(CORPUS, name), "w", newline="", encoding="utf-8") as out:
            out.write(text)
    for name in PUBLIC:
        shutil.copyfile(os.path.join("tests/data/jcamp", name), os.path.join(CORPUS, name))


if __name__ == "__main__":
    main()
