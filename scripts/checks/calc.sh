#!/usr/bin/env bash
# The table mode through a real spreadsheet, as a German user goes: LibreOffice
# Calc (headless, with a profile of its own) exports a sheet of five persons in
# a German locale, once as UTF-8 and once as Windows-1252, with umlauts and a
# semicolon in the ids; tavelkor-report --csv answers each (and a table whose
# ids look like formulas); Calc opens the
# answers again, under de_DE and under en_US (there with the text import's
# language set to German, as the file asks). Every number cell must arrive as
# a number equal to the table's value, every id intact. The answer in the comma
# form is opened under en_US the same way.
#
# Opened with the language of the other convention, a figure must never
# arrive as another number (it may arrive as text): the table never writes
# exactly three digits after a decimal mark, which Calc would take for a
# thousands separator.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
report="${TAVELKOR_REPORT:-$root/build/src/cli/tavelkor-report}"
compare="$root/scripts/checks/calc-compare.pl"

if ! command -v soffice >/dev/null; then
  echo "calc: soffice is missing (scripts/install-deps.sh installs libreoffice-calc-nogui)" >&2
  exit 1
fi
for loc in de_DE.utf8 en_US.utf8; do
  if ! locale -a | grep -qx "$loc"; then
    echo "calc: the locale $loc is missing (scripts/install-deps.sh generates it)" >&2
    exit 1
  fi
done
[ -x "$report" ] || { echo "calc: $report is not built" >&2; exit 1; }

start=$(date +%s)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

# Runs Calc headless under a locale with a profile of its own for it.
calc() {
  local locale="$1"; shift
  LC_ALL="$locale.UTF-8" LANG="$locale.UTF-8" timeout 300 \
    soffice "-env:UserInstallation=file://$work/profile-$locale" --headless "$@" >>"$work/soffice.log" 2>&1
}

# The sheet, as Calc holds it: numbers as numbers, ids as text.
cell() { printf '<table:table-cell office:value-type="float" office:value="%s"/>' "$1"; }
text() { printf '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' "$1"; }
row() {
  printf '<table:table-row>%s%s%s%s%s</table:table-row>\n' "$(text "$1")" "$(cell "$2")" "$(cell "$3")" "$(cell "$4")" "$(cell "$5")"
}
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
  echo '<office:body><office:spreadsheet><table:table table:name="Personen">'
  printf '<table:table-row>%s%s%s%s%s</table:table-row>\n' "$(text id)" "$(text mean)" "$(text sd)" "$(text n)" "$(text score)"
  row 'Müller' 24.5 3.25 41 19.75
  row 'Weiß; &quot;Hans&quot;' 0.125 0.5 20 1.2
  row 'Öztürk' 100 15 20 70
  row 'P04' 1000 150 12 1200
  row 'P05' 50 10 5 50
  echo '</table:table></office:spreadsheet></office:body></office:document>'
} >"$work/personen.fods"

# Exported by Calc in a German locale: semicolons, decimal commas, UTF-8 (76)
# and Windows-1252 (1).
mkdir -p "$work/utf8" "$work/ansi"
calc de_DE --convert-to 'csv:Text - txt - csv (StarCalc):59,34,76,1' --outdir "$work/utf8" "$work/personen.fods"
calc de_DE --convert-to 'csv:Text - txt - csv (StarCalc):59,34,1,1' --outdir "$work/ansi" "$work/personen.fods"
exported=$(date +%s)
grep -q '24,5;3,25;41;19,75' "$work/utf8/personen.csv" || { echo "calc: no German export" >&2; cat "$work/utf8/personen.csv" >&2; exit 1; }
grep -q $'\xFC' "$work/ansi/personen.csv" || { echo "calc: the Windows-1252 export holds no ü" >&2; exit 1; }

# The table mode on both.
mkdir -p "$work/answers"
"$report" --csv "$work/utf8/personen.csv" >"$work/answers/utf8.csv" 2>"$work/utf8.err"
"$report" --csv "$work/ansi/personen.csv" >"$work/answers/ansi.csv" 2>"$work/ansi.err"
grep -q 'Windows-1252' "$work/ansi.err" || { echo "calc: the Windows-1252 table was not told" >&2; exit 1; }
cmp -s "$work/answers/utf8.csv" "$work/answers/ansi.csv" || { echo "calc: the two exports give different answers" >&2; exit 1; }
"$report" --csv "$work/utf8/personen.csv" --delimiter=, >"$work/answers/comma.csv"

# Opened again: the German answers with the German language (under de_DE by
# default, under en_US as chosen in the text import), the comma answer with
# English; and each with the other convention's language.
open_as() {  # locale, filter options, outdir, files...
  local locale="$1" options="$2" outdir="$3"; shift 3
  mkdir -p "$outdir"
  calc "$locale" --infilter="CSV:$options" --convert-to fods --outdir "$outdir" "$@"
}
open_as de_DE 59,34,76,1 "$work/de" "$work/answers/utf8.csv" "$work/answers/ansi.csv"
open_as en_US 59,34,76,1,,1031 "$work/en" "$work/answers/utf8.csv" "$work/answers/ansi.csv"
open_as en_US 44,34,76,1 "$work/en" "$work/answers/comma.csv"
open_as en_US 59,34,76,1 "$work/en-other" "$work/answers/utf8.csv"
open_as de_DE 44,34,76,1 "$work/de-other" "$work/answers/comma.csv"

# Ids that a spreadsheet would run as formulas (CSV injection): the answer
# writes them with an apostrophe inside their quotes, and Calc opens them as
# text; the same field without it becomes a live formula (of:=1+1), which
# shows that the import evaluates formulas at all.
printf 'id;mean;sd;n;score\r\n=HYPERLINK("http://x","y");100;15;20;70\r\n@SUM(A1);100;15;20;70\r\n+A1;100;15;20;70\r\n-A1;100;15;20;70\r\n=1+1;100;15;20;70\r\n' |
  "$report" --csv - >"$work/answers/formulas.csv"
printf 'id;mean\r\n"=1+1";1\r\n' >"$work/answers/live.csv"
open_as de_DE 59,34,76,1 "$work/formulas" "$work/answers/formulas.csv" "$work/answers/live.csv"
end=$(date +%s)

status=0
check() {  # mode, answer, sheet, delimiter
  if ! perl "$compare" "$1" "$2" "$3" "$4"; then
    echo "calc: $3 does not hold $2 ($1)" >&2
    status=1
  fi
}
check exact "$work/answers/utf8.csv" "$work/de/utf8.fods" ';'
check exact "$work/answers/ansi.csv" "$work/de/ansi.fods" ';'
check exact "$work/answers/utf8.csv" "$work/en/utf8.fods" ';'
check exact "$work/answers/ansi.csv" "$work/en/ansi.fods" ';'
check exact "$work/answers/comma.csv" "$work/en/comma.fods" ','
check never-misread "$work/answers/utf8.csv" "$work/en-other/utf8.fods" ';'
check never-misread "$work/answers/comma.csv" "$work/de-other/comma.fods" ','
grep -q 'table:formula=' "$work/formulas/live.fods" ||
  { echo "calc: the import evaluates no formula, so the formula check proves nothing" >&2; status=1; }
if grep -q 'table:formula=' "$work/formulas/formulas.fods" ||
   [ "$(grep -c '<text:p>&apos;[=@+-]' "$work/formulas/formulas.fods")" -ne 5 ]; then
  echo "calc: an id of the answer opened as a formula, not as text" >&2
  status=1
fi
[ $status -eq 0 ] || { echo "--- soffice log" >&2; cat "$work/soffice.log" >&2; }
echo "calc: export $((exported - start)) s, table mode and the sheets opened again $((end - exported)) s"
exit $status
