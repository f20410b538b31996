#!/bin/sh
# Builds the reader fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer. Usage: build_fuzzers.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build_dir=$2
mkdir -p "$build_dir/objects"
flags="-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$source_dir/src -I$source_dir/tests/reading"
sources="$(find "$source_dir/src/reading" "$source_dir/src/loading" -name '*.cpp' | sort) $source_dir/src/core/json_writer.cpp $source_dir/src/core/os_error.cpp $source_dir/src/core/open_to_read.cpp $source_dir/src/core/utf8.cpp $source_dir/src/core/temporary_file.cpp $source_dir/src/core/huge_page_buffer.cpp $source_dir/tests/reading/reference_csv_reader.cpp"
objects=""
# An object is rebuilt when it is missing or older than its source or any
# header the compiler read for it (listed in its .d file).
out_of_date() {
  [ -f "$1" ] && [ -f "$1.d" ] || return 0
  for dependency in $(sed -e 's/^[^:]*://' -e 's/\\$//' "$1.d"); do
    [ "$dependency" -nt "$1" ] && return 0
  done
  return 1
}
for source in $sources; do
  object="$build_dir/objects/$(echo "$source" | sed "s|$source_dir/||; s|/|_|g").o"
  objects="$objects $object"
  if out_of_date "$object"; then
    echo "clang++ -c $source"
    clang++ $flags -MMD -MF "$object.d" -c "$source" -o "$object" &
  fi
done
wait
for target in csv_reader_fuzzer xlsx_reader_fuzzer xml_tokenizer_fuzzer; do
  clang++ $flags -fsanitize=fuzzer "$source_dir/tests/fuzz/$target.cpp" $objects -lzip -lexpat -lisal -o "$build_dir/$target"
done
