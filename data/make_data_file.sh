#!/bin/sh
# make_data_file.sh QUOR-MKDATA NUMBER SOURCE OUTPUT
#
# Turns one UTF-8 source of the sample dictionary into data file OUTPUT:
# GBK text with CR LF line ends, as the consoles' data files are, scrambled
# with the key of data file NUMBER. A character GBK has no code for fails
# the build instead of being dropped.
set -eu
mkdata=$1 number=$2 source=$3 output=$4
crlf=$output.crlf
gbk=$output.gbk
trap 'rm -f "$crlf" "$gbk"' EXIT
# A source saved with CR LF keeps a single CR.
sed 's/\r*$/\r/' "$source" > "$crlf"
iconv -f UTF-8 -t GBK "$crlf" > "$gbk"
"$mkdata" "$number" "$gbk" "$output"
