#!/bin/sh
# Stands in for dumpbin in the self-test of tests/dll/check_dumpbin.cmake: for
# "/nologo /exports CASE" or "/nologo /dependents CASE" it prints CASE.exports.txt or
# CASE.dependents.txt, text laid out as dumpbin lays out its report.
case $2 in
/exports) exec cat "$3.exports.txt" ;;
/dependents) exec cat "$3.dependents.txt" ;;
*) echo "fake-dumpbin: unexpected arguments: $*" >&2; exit 2 ;;
esac
