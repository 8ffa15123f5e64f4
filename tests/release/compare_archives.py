"""Compares two zip archives byte for byte and, when they differ, names each entry that is in one
only, stands elsewhere in the order, or differs in a field or in its stored bytes. Also holds the
first to entries in name order, each of the given time in its DOS fields and its extended-time
field.

Usage: compare_archives.py FIRST SECOND EPOCH
"""
import struct
import sys
import time
import zipfile

EARLIEST_ZIP_TIME = 315532800  # 1980-01-01 00:00:00 UTC
LOCAL_HEADER = struct.Struct("<4s5H3L2H")


def entries(path):
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
    with open(path, "rb") as file:
        data = file.read()
    return data, infos


def stored_bytes(data, info):
    """The entry's compressed bytes, as they follow its local header."""
    fields = LOCAL_HEADER.unpack_from(data, info.header_offset)
    start = info.header_offset + LOCAL_HEADER.size + fields[9] + fields[10]
    return data[start : start + info.compress_size]


def described(info):
    return {
        "time": "%04d-%02d-%02d %02d:%02d:%02d" % info.date_time,
        "mode": oct(info.external_attr >> 16),
        "system": info.create_system,
        "flags": hex(info.flag_bits),
        "method": info.compress_type,
        "extra fields": info.extra.hex(),
        "CRC": hex(info.CRC),
        "size": info.file_size,
        "stored size": info.compress_size,
    }


def differences(first, second):
    first_data, first_infos = first
    second_data, second_infos = second
    found = []
    first_names = [info.filename for info in first_infos]
    second_names = [info.filename for info in second_infos]
    for name in sorted(set(first_names) - set(second_names)):
        found.append(f"{name}: only in the first")
    for name in sorted(set(second_names) - set(first_names)):
        found.append(f"{name}: only in the second")
    first_common = [name for name in first_names if name in second_names]
    second_common = [name for name in second_names if name in first_names]
    for index, (one, other) in enumerate(zip(first_common, second_common)):
        if one != other:
            found.append(f"the order differs from entry {index + 1} on: {one} / {other}")
            break
    second_by_name = {info.filename: info for info in second_infos}
    for info in first_infos:
        other = second_by_name.get(info.filename)
        if other is None:
            continue
        one, two = described(info), described(other)
        fields = [f"{key} {one[key]} / {two[key]}" for key in one if one[key] != two[key]]
        if not fields and stored_bytes(first_data, info) != stored_bytes(second_data, other):
            fields.append("its stored bytes")
        if fields:
            found.append(f"{info.filename}: " + ", ".join(fields))
    if not found:
        found.append("every entry is the same: the archives differ elsewhere")
    return found


def wrong_times(infos, epoch):
    epoch = max(epoch, EARLIEST_ZIP_TIME)
    dos_time = time.gmtime(epoch - epoch % 2)[:6]
    extended = struct.pack("<HHBL", 0x5455, 5, 1, epoch)
    return [
        f"{info.filename}: time %04d-%02d-%02d %02d:%02d:%02d" % info.date_time
        + f", extra fields {info.extra.hex()}"
        for info in infos
        if info.date_time != dos_time or info.extra != extended
    ]


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: compare_archives.py FIRST SECOND EPOCH")
    first_path, second_path, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    first, second = entries(first_path), entries(second_path)
    failed = False
    names = [info.filename for info in first[1]]
    for index, (one, other) in enumerate(zip(names, names[1:])):
        if other < one:
            print(f"FAIL: the entries of {first_path} are not in name order at entry {index + 2}: "
                  f"{other} after {one}")
            failed = True
            break
    wrong = wrong_times(first[1], epoch)
    if wrong:
        expected = time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(max(epoch, EARLIEST_ZIP_TIME)))
        print(f"FAIL: {len(wrong)} entries of {first_path} are not of {expected} ({epoch}):")
        for line in wrong:
            print("  " + line)
        failed = True
    if first[0] == second[0]:
        print(f"ok: {second_path} is the same, {len(first[0])} bytes in {len(first[1])} entries")
    else:
        print(f"FAIL: {second_path} differs from {first_path} (first / second):")
        for line in differences(first, second):
            print("  " + line)
        failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
