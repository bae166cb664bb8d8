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
row names, X that fit no even spacing and X written in mixed precision;
row labels of a filtered, sorted or subset table and a point-number
column, several spectra each beside its
X, numpy's header, footer and comments, an instrument's preamble, units
and comments rows, a footer and Ctrl-Z, UTF-16 of either byte order, a
percent cell, Fortran's D exponents, an X written twice, a cut-off row and
a heading of one empty quoted cell; preambles whose last line names
no columns (keys and values, a number, one name, Windows-1252), pandas'
unnamed and reset index, its to_string() and two heading rows, R's
unquoted write.table and its quoted names without a heading, labels of
text, English thousands unquoted between commas, a separator or decimal
sign that changes, Ctrl-Z within a number, X,Y,X,Y without a heading, a
quoted cell over two lines, a footer of two numbers, gnuplot's set table
flags, mAU, units in brackets and after slashes (a detector's channel,
T (%)), several X columns repeated and lines of empty cells; pandas'
to_string() and R's print with names of several words, a count of the
rows before X without a heading (pandas' from 0 or down to 0, an
instrument's from 1), pandas' to_string() name of its index on a row of
its own, R's print of names of two words in UTF-8, names left-aligned
over fixed-width columns,
X columns beside each spectrum that differ in the last digit or part
after two lines, gnuplot's undefined points with the last plot's X or 0,
a "#" cell heading a count, a "sep=" line naming another separator, a
byte order mark within a cell, Octave's "%" lines, and preambles of
hundreds of lines, "#" lines and lines after one led by a number; a
preamble's key ending at its colon, lines of marks, a key and its value
over three columns, lines that state the units, pandas' names of columns
given none, a first row with its X mistyped, a graphing program's three
heading rows and a units row that names other units than its heading; whole
numbers grouped as a spreadsheet writes them or either way, Swiss
apostrophes, an empty column between two tables, spreadsheets' error
cells and French percents; and as
convert writes them: a
group's columns headed by title and unit, missing values as nan, and an
interferogram's points.
Run it from the repository root.
"""
import base64
import math
import os

CORPUS = "fuzz/corpus/xy_pairs_file"


def lines(pairs, separator=",", end="\r\n"):
    return "".join(f"{x:e}{separator}{y:e}{end}" for x, y in pairs)


def writer_layouts():
    """Seeds of the layouts programs write as their own output rules give
    it, kept apart from the shapes above: pandas after reset_index(), its
    to_string() and float32 values widened; R's write.csv and write.csv2 of
    a subset, write.table unquoted (the heading one name short), without a
    heading, quoted without a heading and by tabs; numpy's savetxt by
    default and by tabs with a header and footer; an instrument's export
    with and without a heading over the values; and gnuplot's set table."""
    instrument = ("Data from spectrometer 1\nIntegration time (s)\t10\nScans to average\t4\nLaser: 785 nm\n"
                  "#Acquired=2024-03-05\nNumber of pixels in spectrum: 6\n>>>>>Begin Spectral Data<<<<<\n")
    values = "".join(f"{200.5 + 0.25 * i:.3f}\t{1000 + 37.5 * i:.4f}\n" for i in range(6))
    return {
        "writer_pandas_reset_index.csv": ('index,wavenumber,A,B\n'
            '0,400.0,1.0,1e-05\n'
            '1,400.5,1.2617557574369218,2e-05\n'
            '2,401.0,1.4946958424557897,\n'
            '4,402.0,1.7775503210906503,5e-05\n'
            '6,403.0,1.7274379414605454,7.000000000000001e-05\n'
            '7,403.5,1.5784687053906596,8e-05\n'),
        "writer_pandas_reset_index_kept.csv": (',index,wavenumber,A,B\n'
            '0,0,400.0,1.0,1e-05\n'
            '1,1,400.5,1.2617557574369218,2e-05\n'
            '2,2,401.0,1.4946958424557897,\n'
            '3,4,402.0,1.7775503210906503,5e-05\n'
            '4,6,403.0,1.7274379414605454,7.000000000000001e-05\n'
            '5,7,403.5,1.5784687053906596,8e-05\n'),
        "writer_pandas_to_string.txt": ('   wavenumber         A        B\n'
            '0       400.0  1.000000  0.00001\n'
            '1       400.5  1.261756  0.00002\n'
            '2       401.0  1.494696      NaN\n'
            '4       402.0  1.777550  0.00005\n'
            '6       403.0  1.727438  0.00007\n'
            '7       403.5  1.578469  0.00008'),
        "writer_pandas_float32_values.csv": ('x,y\n'
            '1000,0.10000000149011612\n'
            '999,0.20000000298023224\n'
            '998,0.30000001192092896\n'
            '997,9.999999747378752e-06\n'
            '996,2.5\n'
            '995,3.0\n'),
        "writer_numpy_savetxt_default.dat": ('4.000000000000000000e+02 1.000000000000000000e+00\n'
            '4.005000000000000000e+02 1.261755757436921810e+00\n'
            '4.010000000000000000e+02 1.494695842455789681e+00\n'
            '4.015000000000000000e+02 1.673176787846317293e+00\n'
            '4.020000000000000000e+02 1.777550321090650254e+00\n'
            '4.025000000000000000e+02 1.796326366201411950e+00\n'),
        "writer_numpy_savetxt_tab_header_footer.txt": ('# wavenumber\tA\tB\n'
            '400.000000\t1.000000\t0.000010\n'
            '400.500000\t1.261756\t0.000020\n'
            '401.000000\t1.494696\tnan\n'
            '401.500000\t1.673177\t0.000040\n'
            '402.000000\t1.777550\t0.000050\n'
            '402.500000\t1.796326\t0.000060\n'
            '# end of data\n'),
        "writer_r_write_csv_subset.csv": ('"","wavenumber","A","B"\n'
            '"1",400,1,1e-05\n'
            '"2",400.5,1.26175575743692,2e-05\n'
            '"3",401,1.49469584245579,NA\n'
            '"5",402,1.77755032109065,5e-05\n'
            '"7",403,1.72743794146055,7e-05\n'
            '"8",403.5,1.57846870539066,8e-05\n'),
        "writer_r_write_csv2.csv": ('"";"wavenumber";"A";"B"\n'
            '"1";400;1;1e-05\n'
            '"2";400,5;1,26175575743692;2e-05\n'
            '"3";401;1,49469584245579;NA\n'
            '"5";402;1,77755032109065;5e-05\n'
            '"7";403;1,72743794146055;7e-05\n'
            '"8";403,5;1,57846870539066;8e-05\n'),
        "writer_r_write_table_unquoted.txt": ('wavenumber A B\n'
            '1 400 1 1e-05\n'
            '2 400.5 1.26175575743692 2e-05\n'
            '3 401 1.49469584245579 NA\n'
            '5 402 1.77755032109065 5e-05\n'
            '7 403 1.72743794146055 7e-05\n'
            '8 403.5 1.57846870539066 8e-05\n'),
        "writer_r_write_table_bare.txt": ('1 400 1 1e-05\n'
            '2 400.5 1.26175575743692 2e-05\n'
            '3 401 1.49469584245579 NA\n'
            '5 402 1.77755032109065 5e-05\n'
            '7 403 1.72743794146055 7e-05\n'
            '8 403.5 1.57846870539066 8e-05\n'),
        "writer_r_write_table_quoted_no_heading.txt": ('"1" 400 1 1e-05\n'
            '"2" 400.5 1.26175575743692 2e-05\n'
            '"3" 401 1.49469584245579 NA\n'
            '"5" 402 1.77755032109065 5e-05\n'
            '"7" 403 1.72743794146055 7e-05\n'
            '"8" 403.5 1.57846870539066 8e-05\n'),
        "writer_r_write_table_tab.txt": ('wavenumber\tA\tB\n'
            '1\t400\t1\t1e-05\n'
            '2\t400.5\t1.26175575743692\t2e-05\n'
            '3\t401\t1.49469584245579\tNA\n'
            '5\t402\t1.77755032109065\t5e-05\n'
            '7\t403\t1.72743794146055\t7e-05\n'
            '8\t403.5\t1.57846870539066\t8e-05\n'),
        "writer_instrument_heading.txt": instrument + "Raman shift (cm-1)\tIntensity\n" + values
        + ">>>>>End Spectral Data<<<<<\n",
        "writer_instrument_bare.txt": instrument + values + ">>>>>End Spectral Data<<<<<\n",
        "writer_gnuplot_table.txt": "\n# Curve 0 of 1, 6 points\n# Curve title: \"'spectrum.csv' using 1:2\"\n# x y type\n"
        + "".join(f" {400 + 1.92867 * i:g}  {math.sin(i):g}  {'o' if i == 3 else 'i'}\n" for i in range(6)) + "\n\n",
    }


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
        "mixed_precision.csv": "400,0\n401,1\n402,2\n403,3\n403.5,3.5\n",
        "pandas_filtered.csv": ",wavenumber,absorbance\n" + "".join(f"{i},{400 + 2 * i:.1f},{i / 10}\n" for i in range(3, 9)),
        "pandas_sorted.csv": ",wavenumber,absorbance\n" + "".join(f"{i},{400 + 2 * i:.1f},{i / 10}\n" for i in range(5, -1, -1)),
        "pandas_row_dropped.csv": ",wavenumber,absorbance\n0,400.0,\n"
        + "".join(f"{i},{400 + 2 * i:.1f},{i / 10}\n" for i in (1, 2, 4, 5)),
        "r_subset.csv": "\"\",\"x\",\"y\"\n" + "".join(f"\"{i}\",{i - 7},{i / 4}\n" for i in (12, 13, 15, 16)),
        "point_numbers.csv": "No.,Wavenumber (cm-1),Abs\n" + "".join(f"{i + 1},{400 + 2 * i},{i / 10}\n" for i in range(6)),
        "x_y_x_y.csv": "Wavenumber,Sample A,Wavenumber,Sample B\n"
        + "".join(f"{400 + 2 * i},{i / 10},{400 + 2 * i},{1 + i / 10}\n" for i in range(6)),
        "x_y_x_y_apart.csv": "Wavenumber,Sample A,Wavenumber,Sample B\n"
        + "".join(f"{400 + 2 * i},{i / 10},{401 + 2 * i},{1 + i / 10}\n" for i in range(6)),
        "numpy_header_footer.csv": "# Sample: polystyrene\n# Wavenumber (cm-1),Absorbance\n"
        + "".join(f"{400 + i:.18e},{90 - i:.18e}\n" for i in range(3)) + "# scan 2\n"
        + "".join(f"{403 + i:.18e},{87 - i:.18e}\n" for i in range(3)) + "# End of data\n",
        "preamble.csv": "Instrument,FT-IR\nDate: 2024-03-05 14:22\nResolution: 4\n\nWavenumber (cm-1),Absorbance\n"
        + "".join(f"{400 + 2 * i},{i / 10}\n" for i in range(6)),
        "preamble_bare.txt": "Instrument\tRaman\nResolution: 4\n\n" + "".join(f"{400 + 2 * i}\t{i / 10}\n" for i in range(6)),
        "units_rows.csv": "Time,Signal A,Signal B\nmin,AU,[%]\nPolystyrene,film,\n"
        + "".join(f"{i},{i / 10},{50 + i}\n" for i in range(6)),
        "footer_ctrl_z.csv": "x,y\r\n" + "".join(f"{i},{i * i}\r\n" for i in range(6)) + "End of data\r\n\x1a",
        "ctrl_z_then_text.csv": "1,2\r\n2,3\x1a\r\nwhat a copy left",
        "utf16_le.csv": ("\ufeffWavelength (\u00b5m),Absorbance\r\n"
                         + "".join(f"{2.5 + i / 10:.1f},{i / 10}\r\n" for i in range(6))).encode("utf-16-le"),
        "utf16_be.txt": ("\ufeffx\ty\n" + "".join(f"{i}\t{i * 2}\n" for i in range(6))).encode("utf-16-be"),
        "percent_cell.csv": "Wavenumber,Transmittance\n400,50.0%\n401,49.5%\n",
        "fortran.txt": "".join(f" {4.0 + i / 100:.2f}D+02 {i / 10:.1f}D-01\n" for i in range(6)),
        "x_written_twice.csv": "400,0\n405,1\n410.0,2\n410.0,3\n415,4\n",
        "cut_off.csv": "x,y\n1,2\n2,3\n4\n",
        "empty_quoted_heading.txt": "\"\"\n3 0\n",
        "preamble_keys.txt": "#Acquired=2024-03-05\n#Acq. time (s)=10\n" + "".join(f"{100 + i:.1f}\t{9330 + i}\n" for i in range(6)),
        "preamble_laser_slit.csv": "Laser: 785 nm\nSlit (nm),2\n>>>>>Begin Spectral Data<<<<<\n"
        + "".join(f"{400 + i},{i / 10}\n" for i in range(6)),
        "preamble_1252.csv": b"Temperature: 25 \xb0C\n" + b"".join(b"%d,0.%d\n" % (400 + i, i) for i in range(6)),
        "pandas_unnamed_index.csv": ",x,y\n7,414.0,0.7\n9,416.0,0.8\n",
        "pandas_reset_index.csv": ",index,Wavenumber (cm-1),Absorbance\n"
        + "".join(f"{i},{i + 7},{414 + 2 * i:.1f},{i / 10}\n" for i in range(6)),
        "pandas_to_string.txt": "   wavenumber  absorbance\n" + "".join(f"{i}       {400 + i:.1f}         {i / 10}\n" for i in range(6)),
        "pandas_multiindex.csv": ",Sample A,Sample B\n,Absorbance,Absorbance\nWavenumber,,\n"
        + "".join(f"{400 + i},{i / 10},{i / 5}\n" for i in range(6)),
        "pandas_multiindex_x.csv": ",Wavenumber,Sample A,Sample B\n,cm-1,Absorbance,Absorbance\n"
        + "".join(f"{i},{400 + i},{i / 10},{i / 5}\n" for i in range(6)),
        "r_write_table_unquoted.txt": "wavenumber absorbance\n" + "".join(f"{277 + i} {414 + i} {i / 10}\n" for i in range(6)),
        "r_quoted_unheaded.txt": "".join(f"\"{i + 1}\" {414 + i} {i / 10}\n" for i in range(6)),
        "text_labels.csv": "id,Wavenumber,Absorbance\nS1,400,0.1\nS2,401,0.2\n3,402,0.3\n",
        "thousands_unquoted.csv": "Wavenumber,Absorbance\n" + "".join(f"1,{i:03d}.0,0.00{i}\n" for i in range(6)),
        "separator_changes.csv": "400,0.1\n401,0.2\n402;0.3\n403;0.4\n",
        "decimal_signs_mixed.csv": "1.000;0,5\n1.001;0,6\n1.002;0,7\n",
        "ctrl_z_in_number.csv": "400,0.1\n401,0.\x1a2\n",
        "x_y_x_y_unheaded.csv": "".join(f"{400 + i},{i / 10},{400 + i},{i}\n" for i in range(6)) + "406,0.7,,\n",
        "quote_over_lines.csv": "400,\"0.1\n5\"\n401,0.2\n402,0.3\n",
        "footer_numbers.csv": "".join(f"{400 + i},{i / 10}\n" for i in range(6)) + "2024,12\n",
        "gnuplot.dat": "# Curve 0 of 1, 6 points\n# Curve title: \"f(x)\"\n# x y type\n"
        + "".join(f"{400 + i} {i / 10} {'iou'[i % 3]}\n" for i in range(6)) + "\n\n",
        "mau.csv": "Wavelength (nm),mAU\n" + "".join(f"{200 + i},{i * 3}\n" for i in range(6)),
        "units_bracketed.txt": "Time (min)\tDAD1 A, Sig=254,4 (mAU)\tAbs [mAU]\tAbsorbance/mAU\tT (%)\tR/%\n"
        + "".join(f"{i / 10}\t{i}\t{2 * i}\t{3 * i}\t{90 - i}\t{80 - i}\n" for i in range(6)),
        "many_x_columns.csv": ",".join(["Wavenumber", "A", "Wavenumber", "B", "Wavenumber", "C"]) + "\n"
        + "".join(",".join([str(400 + i), str(i), str(400 + i), str(2 * i), str(400 + i), str(3 * i)]) + "\n"
                  for i in range(6)),
        "empty_cell_lines.csv": ",,,\n;;\n\"\"\n400,0.1\n401,0.2\n",
        "pandas_to_string_two_words.txt": "   Raman shift  Intensity\n"
        + "\n".join(f"{i}        {150 + i:.1f}     {310.5 + 0.25 * i:.2f}" for i in range(6)),
        "r_print_two_words.txt": "  Raman shift Intensity\n"
        + "".join(f"{i + 1}         {150 + i}    {310.5 + 0.25 * i:.2f}\n" for i in range(6)),
        "pandas_to_string_index_name.txt": "                   Sample A  Sample B\nWavenumber (cm-1)                    \n"
        + "\n".join(f"{400 + i:.1f}{0.1 * i:24.1f}{1.5 - 0.25 * i:10.2f}" for i in range(6)),
        "r_print_group_utf8.txt": "  Wellenl\u00e4nge (nm) Probe \u00c4 Probe B\n"
        + "".join(f"{i + 1}{200 + i:17d}{0.25 * i:8.2f}{1.5 - 0.25 * i:8.2f}\n" for i in range(6)),
        "fixed_width_left_aligned.txt": "Wavenumber Sample A Ref\n"
        + "".join(f"{400 + i:<10.1f} {i / 8:<8} {0.2 + i / 10:.2f}\n" for i in range(6)),
        "pandas_sorted_no_header.csv": "".join(f"{5 - i},{400 + 2 * i:.1f},{0.05 + i / 100}\n" for i in range(6)),
        "pandas_no_header.csv": "".join(f"{i},{400 + 2 * i:.1f},{0.05 + i / 100}\n" for i in range(6)),
        "instrument_points.txt": "".join(f"{i + 1}\t{400 + 1.92867 * i:.3f}\t{0.05 + i / 100:.4f}\n" for i in range(6)),
        "x_y_x_y_last_digit.csv": "".join(f"{400 + i},{i / 10},{400 + i}.0001,{i}\n" for i in range(6)),
        "x_y_x_y_parting.csv": "".join(f"{400 + i},{i / 10},{400 + i + (i > 3)},{i}\n" for i in range(6)),
        "gnuplot_undefined.dat": "\n# Curve 0 of 1, 8 points\n# x y type\n"
        + "".join(f" {i}  {i / 10}  i\n" for i in range(6)) + " 913.25  0.5  u\n 0  0  u\n\n\n",
        "count_hash_heading.csv": "#,Wavenumber (cm-1),Absorbance\n" + "".join(f"{i + 1},{400 + i},{i / 10}\n" for i in range(6)),
        "sep_named_other.csv": "sep=,\n" + "".join(f"{400 + i};0,{i}\n" for i in range(6)),
        "bom_in_cell.csv": "400,0.1\n401,\ufeff0.2\n402,0.3\n",
        "octave_percent.dat": "% Created by Octave 8.4.0\n% name: spectrum\n% type: matrix\n"
        + "".join(f"{400 + i} {i / 10}\n" for i in range(6)),
        "instrument_long_preamble.asc": "".join(f"Setting {i}: {i * 3}\n" for i in range(150)) + "\n"
        + "".join(f"{400 + i}\t{i / 10}\n" for i in range(6)),
        "hash_lines_long.txt": "#\n" * 300 + "# Wavenumber (cm-1) %T\n" + "".join(f"{400 + i} {90 - i}\n" for i in range(6)),
        "led_then_long.txt": "32 scans\n" + "% a comment\n" * 200 + "".join(f"{400 + i} {i / 10}\n" for i in range(6)),
        "sample_id_preamble.txt": "Sample ID: A12\n" + "".join(f"{i + 1} {350 + i / 2} {1.9 - i / 100}\n" for i in range(6)),
        "marks_lines.txt": "%% Exported\n%% Accumulations,16\n" + "".join(f"{150 + i} {310 + i} {12 + i}\n" for i in range(6)),
        "detector_key.csv": "Detector,InGaAs\r\n" + "".join(f"{900.52 + i * 0.52:.2f},{i / 10},{i / 5}\r\n" for i in range(6)),
        "units_stated.txt": "XUNITS NANOMETERS\nYUnits=%T\n" + "".join(f"{400 + i} {90 - i}\n" for i in range(6)),
        "pandas_column_numbers.csv": "0,1\n" + "".join(f"{400 + i:.1f},{i / 10}\n" for i in range(6)),
        "first_x_mistyped.csv": "Wavelength (nm),Transmittance (%)\r\n4O0,91.0\r\n"
        + "".join(f"{401 + i},{90 - i}\r\n" for i in range(5)),
        "graphing_three_rows.csv": "2Theta,Intensity\r\ndeg,counts\r\n,Sample A\r\n"
        + "".join(f"{10 + i / 50:.2f},{100 + i}\r\n" for i in range(6)),
        "units_row_other.csv": "Wavenumber (cm-1),Absorbance (AU)\nnm,%T\n" + "".join(f"{400 + i},{90 - i}\n" for i in range(6)),
        "whole_thousands_tab.txt": "998\t3,500\r\n999\t800\r\n1,000\t1,250\r\n1,001\t950\r\n",
        "whole_thousands_either_way.txt": "41\t3,500\n42\t800\n43\t1200\n",
        "swiss_apostrophes.csv": "3'998.5;0.125\r\n3\u2019999.5;0.25\r\n4'000.5;0.5\r\n",
        "spacer_column.csv": "Wavenumber,A,,Wavenumber,B\r\n400,0.1,,400,1.1\r\n401,0.2,,401,1.2\r\n",
        "error_cells.csv": "400,0.1,#DIV/0!\n401,Err:502,#N/A\n402,#NAME?,3\n",
        "french_percent.csv": b"400;89,13\xa0%\r\n401;50,5\xa0%\r\n",
        # Found by fuzzing: UTF-16 whose two columns share one heading.
        "utf16_same_headings.txt": base64.b64decode("/v8AeQAJAHkACgAwAAkAMAAKAL4xAAkAMgAKADIACQA0AAoAMwAJADYACgA0AAkAOPsKADUACQAxADAACg=="),
    }
    seeds.update(writer_layouts())
    for name, text in seeds.items():
        with open(os.path.join(CORPUS, name), "wb") as out:
            out.write(text if isinstance(text, bytes) else text.encode("utf-8"))


if __name__ == "__main__":
    main()
