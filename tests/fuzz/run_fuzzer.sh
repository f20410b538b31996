#!/bin/sh
# Runs one fuzz target for a bounded time from a small seed corpus.
# Usage: run_fuzzer.sh BUILD_DIR TARGET SECONDS
set -eu
build_dir=$1
target=$2
seconds=$3
corpus="$build_dir/corpus/$target"
mkdir -p "$corpus"
case $target in
  csv_reader_fuzzer)
    printf 'a,b,c\n1,2.5,"x\ny"\n' > "$corpus/seed1"
    printf '\357\273\277\001x\t"q""q"\r\n-0\t1e-400\r' > "$corpus/seed2"
    ;;
  xlsx_reader_fuzzer)
    printf '\001<workbook xmlns:r="r"><sheets><sheet name="A" r:id="rId1"/><sheet name="B" state="hidden" r:id="rId2"/></sheets></workbook>\001<worksheet><cols><col min="1" max="2" style="1"/></cols><sheetData><row r="1" s="1" customFormat="1"><c r="A1" t="s"><v>0</v></c><c r="B1" s="1"><v>45123.5</v></c><c t="b"><v>1</v></c></row><row r="3"><c r="C3" t="inlineStr"><is><r><t>x_x000D_</t></r></is></c><c t="e"><v>#N/A</v></c></row></sheetData></worksheet>\001<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>\001<sst><si><t>a&amp;b</t></si><si><r><t>c</t></r><rPh><t>d</t></rPh></si></sst>\001<styleSheet><numFmts><numFmt numFmtId="164" formatCode="yyyy"/></numFmts><fonts><font><b/><sz val="11"/><color rgb="FFFF0000"/><name val="A"/></font></fonts><fills><fill><patternFill><fgColor indexed="10"/></patternFill></fill></fills><borders><border><left style="thin"/></border></borders><cellXfs><xf/><xf numFmtId="164" fontId="0" fillId="0" borderId="0"><alignment horizontal="center"/></xf></cellXfs></styleSheet>' > "$corpus/seed1"
    printf '\000PK\003\004' > "$corpus/seed2"
    ;;
  xml_tokenizer_fuzzer)
    printf '<a b="1" c='"'"'x&amp;y'"'"'><b>t&#65;<![CDATA[q]]></b><!--c--><?p x?></a>' > "$corpus/seed1"
    printf '<?xml version="1.0"?>\r\n<x:w xmlns:x="u"><x:c r="A1" t="inlineStr"><x:is><x:t>a\r\nb</x:t></x:is></x:c></x:w>' > "$corpus/seed2"
    printf '<worksheet><sheetData><row r="2" s="1" customFormat="1"><c r="A2" t="s"><v>0</v></c><c t="b"><v>1</v></c></row>\n<row><c><v>2.5</v></c><!-- <row r="1"> --></row><row r="4"><c t="inlineStr"><is><t>x&amp;<![CDATA[<row>]]></t></is></c></row></sheetData></worksheet>' > "$corpus/seed3"
    printf '<worksheet><sheetData><row r="1" spans="1:3" ht="15" s="1" customFormat="1"><c r="A1" s="1"><v>45123.5</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="str"><f t="shared" ref="C1:C2" si="0">A1&amp;"x"</f><v>a\r\nb&#233;</v></c></row><row r="2"><c r="A2" t="inlineStr"><is><t xml:space="preserve"> x_x000D_ </t></is></c><c t="b"><v>1</v></c><c r="D2" t="e"><v>#N/A</v></c><c r="E2"/></row><row r="3"/></sheetData></worksheet>' > "$corpus/seed4"
    ;;
esac
exec "$build_dir/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
