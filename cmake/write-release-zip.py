"""Writes a folder as a zip archive that depends on nothing but the folder's names and contents
and the given time: one entry per folder below the top and per file, sorted by name, each with
that time (as UTC, in the DOS fields and in an extended-time field), mode 755 for folders and 644
for files, no owner, and each file deflated at level 9. The archive holds the folder itself, by
its name, as its one top-level folder.

Usage: write-release-zip.py FOLDER ARCHIVE EPOCH
  EPOCH  seconds since 1970 (SOURCE_DATE_EPOCH); a zip cannot hold a time before 1980, which
         becomes 1980-01-01 00:00:00 UTC
"""
import os
import stat
import struct
import sys
import time
import zipfile

EARLIEST_ZIP_TIME = 315532800  # 1980-01-01 00:00:00 UTC
UNIX = 3
MSDOS_DIRECTORY = 0x10


def entries_of(folder):
    """The archive name and the path of every folder below FOLDER and every file in it."""
    top = os.path.basename(os.path.normpath(folder))
    entries = []
    for parent, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(parent, name)
            relative = os.path.relpath(path, folder).replace(os.sep, "/")
            mode = os.lstat(path).st_mode
            if stat.S_ISDIR(mode):
                entries.append((f"{top}/{relative}/", path))
            elif stat.S_ISREG(mode):
                entries.append((f"{top}/{relative}", path))
            else:
                sys.exit(f"write-release-zip.py: {path} is neither a file nor a folder")
    return sorted(entries)


def entry_info(name, epoch):
    info = zipfile.ZipInfo(name, time.gmtime(epoch)[:6])
    info.create_system = UNIX
    # The extended-time field holds the time in UTC, which unzip sets on what it extracts;
    # the DOS fields have no time zone.
    info.extra = struct.pack("<HHBL", 0x5455, 5, 1, epoch)
    if name.endswith("/"):
        info.external_attr = (stat.S_IFDIR | 0o755) << 16 | MSDOS_DIRECTORY
        info.compress_type = zipfile.ZIP_STORED
    else:
        info.external_attr = (stat.S_IFREG | 0o644) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: write-release-zip.py FOLDER ARCHIVE EPOCH")
    folder, archive, epoch_text = sys.argv[1:]
    try:
        epoch = max(int(epoch_text), EARLIEST_ZIP_TIME)
    except ValueError:
        sys.exit(f"write-release-zip.py: the time '{epoch_text}' is not a number of seconds")
    partial = archive + ".partial"
    with zipfile.ZipFile(partial, "w") as zip_file:
        for name, path in entries_of(folder):
            info = entry_info(name, epoch)
            if name.endswith("/"):
                zip_file.writestr(info, b"")
            else:
                with open(path, "rb") as source:
                    zip_file.writestr(info, source.read(), compresslevel=9)
    os.replace(partial, archive)


if __name__ == "__main__":
    main()
