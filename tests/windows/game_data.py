"""Game data folders for test programs, as an extracted disc holds them: the
disc header (game id, disc magic, where the DOL and the file table are), an
empty bi2, an apploader, the program's main.dol and a file table with no
files. The runtime reads the game id and the header's bytes from them."""
import os
import struct

DISC_MAGIC = 0xC2339F3D
BOOT_SIZE = 0x440
BI2_SIZE = 0x2000
APPLOADER_OFFSET = 0x2440


def apploader():
    """A header (date, entry, code and trailer sizes) and filler code."""
    code, trailer = b"\x60" * 0x1A00, b"\x4E" * 0x40
    header = b"2004/02/05".ljust(16, b"\0") + struct.pack(">III", 0x81200000, len(code), len(trailer))
    return header.ljust(32, b"\0") + code + trailer


def write_game_data(folder, dol_path, game_id, title="Gallant Gus: Far Quest"):
    """Writes folder/sys/{boot.bin,bi2.bin,apploader.img,main.dol,fst.bin}
    for a disc whose id is `game_id` (six letters) holding `dol_path`."""
    assert len(game_id) == 6, game_id
    with open(dol_path, "rb") as f:
        dol = f.read()
    loader = apploader()
    # The root folder alone: one entry, then an empty name table.
    file_table = struct.pack(">BBHII", 1, 0, 0, 0, 1) + b"\0"
    dol_offset = (APPLOADER_OFFSET + len(loader) + 31) & ~31
    table_offset = (dol_offset + len(dol) + 31) & ~31
    boot = bytearray(BOOT_SIZE)
    boot[0:6] = game_id.encode("ascii")
    struct.pack_into(">I", boot, 0x1C, DISC_MAGIC)
    name = title.encode("ascii")[:0x3E0 - 1]
    boot[0x20:0x20 + len(name)] = name
    struct.pack_into(">IIII", boot, 0x420, dol_offset, table_offset, len(file_table), len(file_table))
    sys_dir = os.path.join(folder, "sys")
    os.makedirs(sys_dir, exist_ok=True)
    for file_name, data in (("boot.bin", bytes(boot)), ("bi2.bin", bytes(BI2_SIZE)), ("apploader.img", loader),
                            ("main.dol", dol), ("fst.bin", file_table)):
        with open(os.path.join(sys_dir, file_name), "wb") as f:
            f.write(data)
    return folder
