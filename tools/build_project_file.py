#!/usr/bin/env python3
"""Builds a project file (.mdv) from a readable listing, apart from the program's writer,
so the writer's tests compare against bytes made another way.

    build_project_file.py LISTING OUTPUT

Listing: one directive a line, "#" starts a comment.
    chunk TAG                  starts a chunk (its record is written when the next starts)
    i16 V | u16 V | i32 V | f32 V | f64 V | byte V
    text "S"                   u16 length, then the Windows-1252 bytes
    fixed N "S"                the text blank-padded (or cut) to N bytes
    field100 "S"               a 100-byte field and its i32 length (a model record's field)
    zeros N
    point X Y Z T              four f64
    setting "KEY" KIND VALUE   a setting record: the key as text, u16 VarType, the value;
                               KIND empty | integer | long | single | double | text | bool
    raw N BYTE                 N copies of one byte (big payloads)
Chunk record: u16 tag length, tag, i32 pos (1-based offset), i32 len, u16 1, i32 nblocks,
i32 1, nblocks x (u16 1024, 1024 bytes, zero filler), i32 nblocks.
"""
import shlex
import struct
import sys

KINDS = {"empty": 0, "integer": 2, "long": 3, "single": 4, "double": 5, "text": 8, "bool": 11}


def text_bytes(s):
    return s.encode("cp1252")


def setting(key, kind, value):
    out = struct.pack("<H", len(text_bytes(key))) + text_bytes(key)
    code = KINDS[kind]
    out += struct.pack("<H", code)
    if kind == "integer":
        out += struct.pack("<h", int(value))
    elif kind == "long":
        out += struct.pack("<i", int(value))
    elif kind == "single":
        out += struct.pack("<f", float(value))
    elif kind == "double":
        out += struct.pack("<d", float(value))
    elif kind == "text":
        out += struct.pack("<H", len(text_bytes(value))) + text_bytes(value)
    elif kind == "bool":
        out += struct.pack("<h", -1 if value.lower() == "true" else 0)
    return out


def payload_bytes(words):
    op = words[0]
    packs = {"i16": "<h", "u16": "<H", "i32": "<i", "f32": "<f", "f64": "<d", "byte": "<B"}
    if op in packs:
        v = words[1]
        return struct.pack(packs[op], float(v) if op in ("f32", "f64") else int(v))
    if op == "text":
        b = text_bytes(words[1])
        return struct.pack("<H", len(b)) + b
    if op == "fixed":
        b = text_bytes(words[2])[: int(words[1])]
        return b + b" " * (int(words[1]) - len(b))
    if op == "field100":
        b = text_bytes(words[1])
        return (b[:100] + b" " * max(0, 100 - len(b))) + struct.pack("<i", len(b))
    if op == "zeros":
        return bytes(int(words[1]))
    if op == "point":
        return struct.pack("<4d", *[float(w) for w in words[1:5]])
    if op == "setting":
        return setting(words[1], words[2], words[3] if len(words) > 3 else "")
    if op == "raw":
        return bytes([int(words[2])]) * int(words[1])
    raise SystemExit("unknown directive: " + " ".join(words))


def chunk_record(tag, payload, offset):
    t = text_bytes(tag)
    n = (len(payload) + 1023) // 1024
    out = struct.pack("<H", len(t)) + t
    out += struct.pack("<iiHii", offset + 1, len(payload), 1, n, 1)
    for k in range(n):
        block = payload[k * 1024:(k + 1) * 1024]
        out += struct.pack("<H", 1024) + block + bytes(1024 - len(block))
    out += struct.pack("<i", n)
    return out


def build(listing):
    out = b""
    tag, payload = None, b""
    for line in listing.splitlines():
        words = shlex.split(line, comments=True)
        if not words:
            continue
        if words[0] == "chunk":
            if tag is not None:
                out += chunk_record(tag, payload, len(out))
            tag, payload = words[1], b""
        else:
            payload += payload_bytes(words)
    if tag is not None:
        out += chunk_record(tag, payload, len(out))
    return out


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        data = build(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
