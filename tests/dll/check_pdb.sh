#!/bin/sh
# Checks that the DLL names its PDB as a debugger and a symbol server find it: its CodeView
# record names the PDB by file name alone, not by a path of the build, and carries the GUID and
# age that the PDB itself carries.
# Usage: check_pdb.sh READOBJ PDBUTIL DLL PDB
set -u
readobj=$1
pdbutil=$2
dll=$3
pdb=$4
failed=0

record=$("$readobj" --coff-debug-directory "$dll") || { echo "FAIL: cannot read $dll"; exit 1; }
summary=$("$pdbutil" dump --summary "$pdb") || { echo "FAIL: cannot read $pdb"; exit 1; }

# The record's GUID is its 16 bytes as they lie in the file; the PDB's summary writes the same
# GUID in its registry form, whose first three fields are little-endian numbers.
dll_guid=$(printf '%s\n' "$record" | sed -n 's/^ *PDBGUID: (\(.*\))$/\1/p' | awk '
    NF == 16 {
        printf "{%s%s%s%s-%s%s-%s%s-%s%s-%s%s%s%s%s%s}\n", $4, $3, $2, $1, $6, $5, $8, $7,
            $9, $10, $11, $12, $13, $14, $15, $16
    }')
dll_age=$(printf '%s\n' "$record" | sed -n 's/^ *PDBAge: //p')
dll_name=$(printf '%s\n' "$record" | sed -n 's/^ *PDBFileName: //p')
pdb_guid=$(printf '%s\n' "$summary" | sed -n 's/^ *GUID: //p')
pdb_age=$(printf '%s\n' "$summary" | sed -n 's/^ *Age: //p')

if [ -z "$dll_guid" ]; then
    echo "FAIL: $dll has no CodeView record with a GUID"
    exit 1
fi
if [ "$dll_name" = "$(basename "$pdb")" ]; then
    echo "ok: the DLL names its PDB $dll_name"
else
    echo "FAIL: the DLL names its PDB '$dll_name', expected its file name alone, $(basename "$pdb")"
    failed=1
fi
if [ "$dll_guid" = "$pdb_guid" ]; then
    echo "ok: the DLL and the PDB carry the GUID $dll_guid"
else
    echo "FAIL: the DLL carries the GUID $dll_guid, the PDB '$pdb_guid'"
    failed=1
fi
if [ -n "$dll_age" ] && [ "$dll_age" = "$pdb_age" ]; then
    echo "ok: the DLL and the PDB carry the age $dll_age"
else
    echo "FAIL: the DLL carries the age '$dll_age', the PDB '$pdb_age'"
    failed=1
fi
exit $failed
