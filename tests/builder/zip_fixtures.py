#!/usr/bin/env python3
"""Writes the zip archives the extraction tests read, with a writer that owes
nothing to the code under test: Python's zipfile for ordinary archives, and
plain struct packing for zip64 records and for damaged archives.

Usage: zip_fixtures.py OUTPUT_DIR

Besides the archives it writes expected/<archive>/..., the tree each good
archive must unpack to (ASCII names only).
"""
import io
import os
import shutil
import struct
import sys
import zipfile
import zlib


def text(name, lines):
    return "".join(f"line {i} of {name}\n" for i in range(lines)).encode()


def unix_info(name, mode, system=3):
    info = zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 6))
    info.create_system = system
    info.external_attr = mode << 16
    return info


def build(entries, comment=b""):
    """entries: (name or ZipInfo, bytes, compress_type) -> archive bytes."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for name, data, method in entries:
            archive.writestr(name, data, compress_type=method)
        archive.comment = comment
    return bytearray(out.getvalue())


STORED = zipfile.ZIP_STORED
DEFLATED = zipfile.ZIP_DEFLATED

# --- locating structures in an archive, for the damaged variants -------------


def end_record(data):
    return data.rfind(b"PK\x05\x06")


def central_headers(data):
    """Offsets of the central headers, in order."""
    end = end_record(data)
    count, _size, offset = struct.unpack_from("<HII", data, end + 10)
    positions = []
    pos = offset
    for _ in range(count):
        positions.append(pos)
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, pos + 28)
        pos += 46 + name_len + extra_len + comment_len
    return positions


def central_of(data, name):
    for pos in central_headers(data):
        name_len = struct.unpack_from("<H", data, pos + 28)[0]
        if bytes(data[pos + 46 : pos + 46 + name_len]) == name.encode():
            return pos
    raise KeyError(name)


def local_of(data, name):
    return struct.unpack_from("<I", data, central_of(data, name) + 42)[0]


def data_of(data, name):
    local = local_of(data, name)
    name_len, extra_len = struct.unpack_from("<HH", data, local + 26)
    return local + 30 + name_len + extra_len


def patched(data, offset, fmt, value):
    copy = bytearray(data)
    struct.pack_into(fmt, copy, offset, value)
    return copy


# --- zip64, written by hand -----------------------------------------------------


def zip64_archive(files, zip64_fields):
    """files: (name, bytes, deflate?). zip64_fields: which of "usize", "csize",
    "offset" go into the zip64 extra block of every central header (their 32-bit
    fields then hold the marker). The end record always carries the markers and
    points to a zip64 locator and record. An unrelated extra block comes first."""
    out = bytearray()
    central = bytearray()
    for name, plain, deflate in files:
        packed = zlib.compress(plain, 9)[2:-4] if deflate else plain
        method = 8 if deflate else 0
        crc = zlib.crc32(plain)
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, method, 0, 0x21, crc, len(packed), len(plain),
                           len(name), 0)
        out += name.encode() + packed
        extra64 = b""
        usize, csize, off = len(plain), len(packed), offset
        if "usize" in zip64_fields:
            extra64 += struct.pack("<Q", usize)
            usize = 0xFFFFFFFF
        if "csize" in zip64_fields:
            extra64 += struct.pack("<Q", csize)
            csize = 0xFFFFFFFF
        if "offset" in zip64_fields:
            extra64 += struct.pack("<Q", off)
            off = 0xFFFFFFFF
        extra = struct.pack("<HH", 0x5455, 5) + b"\x01\x00\x00\x00\x00"  # a time stamp block
        extra += struct.pack("<HH", 1, len(extra64)) + extra64
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, method, 0, 0x21, crc, csize, usize,
                               len(name), len(extra), 0, 0, 0, 0, off)
        central += name.encode() + extra
    cd_offset = len(out)
    out += central
    zip64_end = len(out)
    out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, len(files), len(files), len(central), cd_offset)
    out += struct.pack("<IIQI", 0x07064B50, 0, zip64_end, 1)
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return out


def local_record(name, data):
    """A stored entry's local header, name and data."""
    name = name.encode()
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, zlib.crc32(data), len(data), len(data),
                       len(name), 0) + name + data


def central_header(name, data, offset):
    name = name.encode()
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0, zlib.crc32(data), len(data),
                       len(data), len(name), 0, 0, 0, 0, 0, offset) + name


def end_of(central, central_offset, count):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), central_offset, 0)


def shared_record_archive(data, count):
    """`count` directory entries (e01.txt, e02.txt, ...) pointing at one local record."""
    body = local_record("e01.txt", data)
    central = b"".join(central_header("e%02d.txt" % (i + 1), data, 0) for i in range(count))
    return bytearray(body + central + end_of(central, len(body), count))


def nested_record_archive(data):
    """outer.txt holds, as its data, the whole local record of inner.txt, and
    the directory points inner.txt there."""
    inner = local_record("inner.txt", data)
    outer = local_record("outer.txt", inner)
    inner_offset = len(outer) - len(inner)
    central = central_header("outer.txt", inner, 0) + central_header("inner.txt", data, inner_offset)
    return bytearray(outer + central + end_of(central, len(outer), 2))


# --- the fixtures -----------------------------------------------------------------


def main():
    out_dir = sys.argv[1]
    if os.path.isdir(out_dir):
        shutil.rmtree(out_dir)
    os.makedirs(out_dir)
    archives = {}
    expected = {}

    alpha = text("alpha", 400)
    beta = text("beta", 2000)
    # Stored and deflated entries of the same content, a backslash name, folder
    # entries (one with nothing in it), an empty deflated entry.
    basic = [
        ("top/", b"", STORED),
        ("top/empty-folder/", b"", STORED),
        ("top/stored.txt", alpha, STORED),
        ("top/deflated.txt", alpha, DEFLATED),
        ("top\\sub\\back.txt", beta, DEFLATED),
        ("top/empty.txt", b"", DEFLATED),
    ]
    archives["basic.zip"] = build(basic)
    expected["basic.zip"] = {"top/stored.txt": alpha, "top/deflated.txt": alpha, "top/sub/back.txt": beta,
                             "top/empty.txt": b""}

    # Two top folders and a loose file: the name map decides what is kept.
    archives["two_tops.zip"] = build([
        ("keep/a.txt", alpha, DEFLATED),
        ("keep/deep/b.txt", beta, DEFLATED),
        ("other/c.txt", alpha, STORED),
        ("loose.txt", beta, STORED),
    ])

    archives["comment.zip"] = build([("only.txt", alpha, DEFLATED)], comment=b"#" * 65535)
    expected["comment.zip"] = {"only.txt": alpha}

    archives["empty.zip"] = build([])

    for fields, name in ((("usize", "csize", "offset"), "zip64_all.zip"), (("offset",), "zip64_offset.zip"),
                         (("usize",), "zip64_usize.zip")):
        archives[name] = zip64_archive([("big/one.txt", beta, True), ("big/two.txt", alpha, False)], fields)
        expected[name] = {"big/one.txt": beta, "big/two.txt": alpha}

    # Names that must refuse the whole archive; a good entry comes first.
    for index, bad in enumerate(("../escape.txt", "a..b", "/abs.txt", "C:drive.txt", "ok/../../up.txt")):
        archives[f"unsafe{index}.zip"] = build([("first.txt", alpha, STORED), (bad, beta, STORED)])

    # Made on Unix: an executable, a plain file, a link (followed by an entry
    # that would go through it) and, made on DOS, one with the same mode bits.
    archives["modes.zip"] = build([
        (unix_info("bin/tool", 0o100755), b"#!/bin/sh\necho tool\n", DEFLATED),
        (unix_info("bin/data", 0o100644), alpha, DEFLATED),
        (unix_info("bin/group-only", 0o100610), alpha, STORED),
        (unix_info("bin/dos", 0o100755, system=0), alpha, STORED),
        (unix_info("bin/link", 0o120777), b"../../outside", STORED),
    ])
    archives["link_then_through.zip"] = build([
        (unix_info("link", 0o120777), b"../outside", STORED),
        (unix_info("link/evil.txt", 0o100644), b"evil", STORED),
    ])

    # Links made on Unix, inside one top folder: to a file beside them, to a
    # link to it, up and down again; and ones that stay plain files: out of
    # the archive, absolute, round, dangling, to a folder.
    clang = b"#!/bin/sh\necho clang\n"
    archives["links.zip"] = build([
        (unix_info("tc/bin/clang++", 0o120777), b"clang", STORED),
        (unix_info("tc/bin/c++", 0o120777), b"clang++", DEFLATED),
        (unix_info("tc/bin/clang", 0o100755), clang, DEFLATED),
        (unix_info("tc/lib/cc", 0o120777), b"../bin/./clang", STORED),
        (unix_info("tc/up", 0o120777), b"../../etc/passwd", STORED),
        (unix_info("tc/abs", 0o120777), b"/usr/bin/clang", STORED),
        (unix_info("tc/loop1", 0o120777), b"loop2", STORED),
        (unix_info("tc/loop2", 0o120777), b"loop1", STORED),
        (unix_info("tc/dangling", 0o120777), b"nothing", STORED),
        (unix_info("tc/dirlink", 0o120777), b"bin", STORED),
    ])

    # Unpacks to far more than 64 times its size.
    archives["bomb.zip"] = build([("zeros.bin", bytes(10 << 20), DEFLATED)])

    # Twelve directory entries sharing one local record, and an entry whose
    # record lies inside another entry's data.
    archives["shared_record.zip"] = shared_record_archive(alpha, 12)
    archives["nested_record.zip"] = nested_record_archive(alpha)

    # A name beyond ASCII (zipfile marks it as UTF-8).
    archives["wide.zip"] = build([("données/ünïcödé ✓.txt", alpha, DEFLATED)])

    # Method 12 (bzip2), which extraction does not support.
    archives["bzip2.zip"] = build([("first.txt", alpha, STORED), ("packed.txt", beta, zipfile.ZIP_BZIP2)])

    # Damaged archives, each from a good one.
    two = build([("one.txt", alpha, STORED), ("two.txt", beta, DEFLATED)])
    archives["two.zip"] = two
    expected["two.zip"] = {"one.txt": alpha, "two.txt": beta}
    end = end_record(two)
    cd_offset = struct.unpack_from("<I", two, end + 16)[0]
    archives["bad_count_marker.zip"] = patched(two, end + 10, "<H", 0xFFFF)
    archives["bad_cd_offset.zip"] = patched(two, end + 16, "<I", len(two) + 100)
    archives["bad_cd_size.zip"] = patched(two, end + 12, "<I", 0xFFFFFFF0)
    archives["bad_count.zip"] = patched(two, end + 10, "<H", 3)
    archives["bad_central_sig.zip"] = patched(two, central_of(two, "two.txt"), "<I", 0x02014B51)
    archives["truncated_cd.zip"] = two[: cd_offset + 60] + two[end:]
    archives["truncated_cd.zip"][-22 + 12 : -22 + 16] = struct.pack("<I", 60)
    archives["truncated_cd.zip"][-22 + 16 : -22 + 20] = struct.pack("<I", cd_offset)
    archives["bad_local_sig.zip"] = patched(two, local_of(two, "two.txt"), "<I", 0x04034B51)
    archives["bad_local_offset.zip"] = patched(two, central_of(two, "two.txt") + 42, "<I", len(two) + 5)
    archives["bad_csize.zip"] = patched(two, central_of(two, "two.txt") + 20, "<I", len(two))
    archives["bad_stored_size.zip"] = patched(two, central_of(two, "one.txt") + 24, "<I", len(alpha) + 1)
    archives["flipped_stored.zip"] = patched(two, data_of(two, "one.txt") + 100, "<B",
                                             two[data_of(two, "one.txt") + 100] ^ 0x20)
    archives["flipped_deflated.zip"] = patched(two, data_of(two, "two.txt") + 40, "<B",
                                               two[data_of(two, "two.txt") + 40] ^ 0x01)
    archives["huge_usize.zip"] = patched(two, central_of(two, "two.txt") + 24, "<I", 0xF0000000)
    z64 = archives["zip64_all.zip"]
    z64_end = end_record(z64)
    archives["bad_zip64_record.zip"] = patched(z64, z64_end - 20 + 8, "<Q", len(z64) + 1000)
    archives["bad_zip64_locator.zip"] = patched(z64, z64_end - 20, "<I", 0x07064B51)
    archives["tiny.zip"] = bytearray(b"PK\x05\x06" + b"\0" * 10)
    archives["no_end.zip"] = two[:end] + b"\0" * 22

    for name, data in archives.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    for name, tree in expected.items():
        for path, data in tree.items():
            full = os.path.join(out_dir, "expected", name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
    with open(os.path.join(out_dir, "stamp"), "w") as f:
        f.write("done\n")


if __name__ == "__main__":
    main()
