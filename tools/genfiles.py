"""Output shared by the picture generators: PNG encoding and writing (or checking) the generated files.

The bytes are fixed for given pixels (no time stamps, fixed compression level), so a committed file can be
compared with what its generator makes now.
"""
import os
import struct
import zlib


def png_bytes(w, h, rows):
    """An 8-bit RGBA PNG of `h` rows, each `w` * 4 bytes, every row unfiltered, zlib level 9."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_files(files, check, relative_to=None):
    """Writes each {path: bytes} entry whose file differs ("wrote <path>" for each). With `check` nothing is
    written and the differing (stale) paths are returned; else the list is empty."""
    stale = []
    for path, data in files.items():
        try:
            with open(path, "rb") as f:
                same = f.read() == data
        except OSError:
            same = False
        if same:
            continue
        if check:
            stale.append(path)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        print("wrote", os.path.relpath(path, relative_to) if relative_to else os.path.relpath(path))
    return stale
