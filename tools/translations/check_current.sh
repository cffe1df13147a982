#!/bin/sh
# Runs lupdate on a scratch copy of one catalogue: a text in the sources that the catalogue
# lacks shows up as unfinished, one it keeps that the sources dropped as vanished.
#   check_current.sh LUPDATE CATALOGUE.ts SOURCE...
set -eu
lupdate=$1 catalogue=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/$(basename "$catalogue")
cp "$catalogue" "$copy"
"$lupdate" -silent -locations none "$@" -ts "$copy"
/usr/bin/python3 "$(dirname "$0")/check_catalogues.py" "$copy"
