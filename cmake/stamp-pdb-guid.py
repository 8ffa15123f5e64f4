#!/usr/bin/env python3
"""Gives a DLL and its PDB a GUID derived from the DLL's own bytes, and the DLL time stamps.

Linked without a time stamp, the DLL's file header and debug directory say zero, and those time
stamps, with the image's size, are what a symbol server files the DLL itself by: every release
would be filed under the same name. A hash of the DLL's bytes, its GUID left out, stands for
them instead, as /Brepro does for the Visual Studio build, and names the pair as well, so that
the DLL and its PDB are named by what the DLL holds, as lld would name them by the PDB's bytes.

Usage: stamp-pdb-guid.py DLL PDB
"""
import hashlib
import struct
import sys


def dll_offsets(dll):
    """The file offsets of the GUID in the DLL's CodeView (RSDS) debug directory record, and of
    its time stamps: the file header's and each debug directory entry's."""
    pe = struct.unpack_from("<I", dll, 0x3C)[0]
    if dll[pe:pe + 4] != b"PE\0\0":
        sys.exit("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", dll, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", dll, optional)[0] != 0x20B:
        sys.exit("not a PE32+ file")
    debug_rva, debug_size = struct.unpack_from("<II", dll, optional + 112 + 6 * 8)
    table = optional + optional_size

    def file_offset(rva):
        for i in range(sections):
            size, address, _, raw = struct.unpack_from("<IIII", dll, table + i * 40 + 8)
            if address <= rva < address + size:
                return rva - address + raw
        sys.exit("RVA 0x%x lies in no section" % rva)

    directory = file_offset(debug_rva)
    entries = range(directory, directory + debug_size, 28)
    stamps = [pe + 8] + [entry + 4 for entry in entries]
    for entry in entries:
        kind, _, _, raw = struct.unpack_from("<IIII", dll, entry + 12)
        if kind == 2 and dll[raw:raw + 4] == b"RSDS":
            return raw + 4, stamps
    sys.exit("no CodeView record in the debug directory")


def pdb_guid_offset(pdb):
    """The file offset of the GUID in the PDB's info stream (stream 1)."""
    if not pdb.startswith(b"Microsoft C/C++ MSF 7.00\r\n\x1aDS\0\0\0"):
        sys.exit("not an MSF 7.00 file")
    block_size, _, _, directory_bytes, _, block_map = struct.unpack_from("<6I", pdb, 32)
    directory_blocks = (directory_bytes + block_size - 1) // block_size
    blocks = struct.unpack_from("<%dI" % directory_blocks, pdb, block_map * block_size)
    directory = b"".join(pdb[b * block_size:(b + 1) * block_size] for b in blocks)
    streams = struct.unpack_from("<I", directory, 0)[0]
    sizes = struct.unpack_from("<%dI" % streams, directory, 4)
    stream0_blocks = (sizes[0] + block_size - 1) // block_size if sizes[0] != 0xFFFFFFFF else 0
    first_block = struct.unpack_from("<I", directory, 4 + 4 * streams + 4 * stream0_blocks)[0]
    # The info stream: version, signature, age, then the GUID.
    return first_block * block_size + 12


def main():
    dll_path, pdb_path = sys.argv[1:]
    with open(dll_path, "rb") as f:
        dll = bytearray(f.read())
    with open(pdb_path, "rb") as f:
        pdb = bytearray(f.read())
    in_dll, stamps = dll_offsets(dll)
    in_pdb = pdb_guid_offset(pdb)
    if dll[in_dll:in_dll + 16] != pdb[in_pdb:in_pdb + 16]:
        sys.exit("%s and %s do not carry the same GUID" % (dll_path, pdb_path))
    dll[in_dll:in_dll + 16] = bytes(16)
    for stamp in stamps:
        dll[stamp:stamp + 4] = bytes(4)
    digest = hashlib.sha256(dll).digest()
    guid = digest[:16]
    dll[in_dll:in_dll + 16] = guid
    pdb[in_pdb:in_pdb + 16] = guid
    for stamp in stamps:
        dll[stamp:stamp + 4] = digest[16:20]
    with open(dll_path, "wb") as f:
        f.write(dll)
    with open(pdb_path, "wb") as f:
        f.write(pdb)


main()
