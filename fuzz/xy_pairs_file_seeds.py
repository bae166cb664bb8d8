#!/usr/bin/env python3
"""Writes the seed corpus of the X-Y pairs fuzz target, fuzz/corpus/xy_pairs_file/.

Each seed is a text file of one point a line, X, the list separator and Y,
in the shapes the reader meets: comma, tab and blank separators, CR LF and
LF line ends, a heading, missing values, descending X, X steps of one (an
interferogram), one line without its end, and a long line; and as
spreadsheets write them: a heading row with units, ";" and tabs with
decimal commas, a byte order mark and "sep=;", quoted cells, several Y
columns, CR line ends, and a heading row longer than the library's lines;
numpy's heading split by single blanks, a spreadsheet's thousands groups, an
empty last cell on the first line of values, whole-number X with rows
left out, R's row names and X in seconds; decimal commas that only the
whole file tells from thousands, thousands grouped as English, German and
French spreadsheets write them (no-break spaces in UTF-8 and
Windows-1252), numbers written two ways, pandas' index, R's write.table
row names, and X that fit no even spacing; and as convert writes them: a
group's columns headed by title and unit, missing values as nan, and an
interferogram's points.
Run it from the repository root.
"""
import math
import os

CORPUS = "fuzz/corpus/xy_pairs_file"


def lines(pairs, separator=",", end="\r\n"):
    return "".join(f"{x:e}{separator}{y:e}{end}" for x, y in pairs)


def main():
    os.makedirs(CORPUS, exist_ok=True)
    spectrum = [(400.0 + 4 * i, 1.5 + math.sin(i / 3)) for i in range(32)]
    seeds = {
        "comma.txt": lines(spectrum),
        "tab.txt": lines(spectrum[:8], "\t", "\n"),
        "blank.txt": lines(spectrum[:8], "   ", "\n"),
        "descending.txt": lines(list(reversed(spectrum))),
        "interferogram.txt": lines([(float(i), math.cos(i)) for i in range(16)]),
        "heading_missing.txt": "x,y\r\n1000,0.5\r\n1002,#NaN\r\n1004,0.75\r\n",
        "one_line.txt": "1500,0.25",
        "long_line.txt": " " * 120 + "1.0,2.0\n3.0,4.0\n",
        "heading_units.csv": "Wavelength (nm),%T\r\n200,81.5\r\n201,nan\r\n202,80.25\r\n",
        "semicolon_commas.csv": "\ufeffsep=;\r\n\"Wellenzahl / cm-1\";\"Probe A\";\"Probe B\"\r\n"
        + "".join(f"{400 + 2 * i};{0.1 * i:.4f};{-0.05 * i:.4f}\r\n".replace(".", ",") for i in range(12)),
        "tab_commas.txt": "Raman shift (cm-1)\tIntensity\n"
        + "".join(f"{-50 + 1.5 * i:.1f}\t{1000 + 37 * i}\n".replace(".", ",") for i in range(10)),
        "quoted_cr.csv": "\"x\",\"y\"\r" + "".join(f"\"{1.0 + i}\",\"{i * i}\"\r" for i in range(6)),
        "uneven_missing.csv": "400,0\n401,\n405,5\n420,#N/A\n500,100\n",
        "group_written.csv": "Wavenumber (cm-1),\"Film A, 1 mm (Absorbance)\",\"Film \"\"B\"\" (Transmittance (%))\","
        + "Film C (absorbance) (Kubelka-Munk)\r\n"
        + "".join(f"{400 + 100 * i},{0.1 * i:g},{'nan' if i == 2 else 80 - i},{0.001 * i:g}\r\n" for i in range(6)),
        "interferogram_written.csv": "Point,Interferogram\r\n"
        + "".join(f"{i},{math.cos(i):g}\r\n" for i in range(8)),
        "long_heading.csv": "# x," + ",".join("column " + "w" * 60 + str(i) for i in range(12)) + "\n"
        + "".join(f"{i}," + ",".join(str(i * j) for j in range(12)) + "\n" for i in range(4)),
        "numpy_blank_heading.txt": "# Wavenumber (cm-1) %T\n"
        + "".join(f"{400 + i:.18e} {90 - i:.18e}\n" for i in range(8)),
        "spreadsheet_thousands.csv": "Wavenumber (cm-1),Absorbance\r\n"
        + "".join(f"\"{1000 + 2 * i:,}\",{0.5 + i / 8}\r\n" for i in range(8)),
        "first_line_missing.csv": "x,a,b\r\n1,2,\r\n2,3,4\r\n3,4,5\r\n",
        "rows_left_out.csv": "".join(f"{x},{x - 400}\n" for x in range(400, 420) if x not in (405, 411, 412)),
        "r_row_names.csv": "\"\",\"wavenumber\",\"A\",\"B\"\n"
        + "".join(f"\"{i + 1}\",{400 + 2 * i},{i / 10},NA\n" for i in range(6)),
        "seconds.csv": "Time (s),Absorbance\n" + "".join(f"{60 * i},{i}\n" for i in range(5)),
        "pandas_decimal_comma.csv": "x,y\n\"1,5\",\"2,0\"\n\"2,5\",\"3,125\"\n\"3,5\",\"4,0\"\n",
        "us_thousands.csv": "".join(f"\"{1000.5 + i:,}\",\"{-1234.25 * i:,}\"\n" for i in range(6)),
        "german_thousands.csv": "".join(f"1.{i:03d},5;0,{i + 1}\n" for i in range(6)),
        "french_thousands.csv": "".join(f"\"1{blank}00{i},5\";0,{i + 1}\n" for i, blank in
                                        enumerate([" ", "\u00a0", "\u202f"] * 2)),
        "french_1252.csv": b"".join(b"1\xa000%d,5\t0,%d\n" % (i, i + 1) for i in range(6)),
        "two_ways.csv": "\"1,000.5\",1\n\"1,002\",\"0,5\"\n",
        "pandas_index.csv": ",wavenumber,absorbance\n" + "".join(f"{i},{400 + 2 * i:.1f},{i / 10}\n" for i in range(6)),
        "r_write_table.txt": "\"wavenumber\" \"absorbance\"\n"
        + "".join(f"\"{i + 1}\" {400 + 2 * i} {i / 10}\n" for i in range(6)),
        "no_even_spacing.csv": "0,0\n11,11\n19,19\n31,31\n40,40\n",
    }
    for name, text in seeds.items():
        with open(os.path.join(CORPUS, name), "wb") as out:
            out.write(text if isinstance(text, bytes) else text.encode("utf-8"))


if __name__ == "__main__":
    main()
