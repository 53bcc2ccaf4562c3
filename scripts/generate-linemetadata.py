#!/usr/bin/env python3
"""Compiles the readable line table (lib/resources/line-metadata/lines.csv) into the constant arrays of the
embedded line metadata lookup (LineMetaData::find).

    generate-linemetadata.py --input lines.csv --output linemetadata_data_p.h

Placement of entries: each row covers a latitude/longitude box. A cell at depth d spans 2^d ten-millionths of a
degree in each direction (depth 16 about 0.0066 degrees, depth 27 about 13.4 degrees). The row is put at the
smallest depth at which at most MAX_CELLS cells cover its box, into each of those cells. The lookup searches the
smallest cells first, so a local entry wins over a regional one. Rows sharing a cell form a candidate list in the
order of the input file; identical lists are stored once.

Strings: names and image file names are stored once each; a string that is the tail of a longer one is stored
as an offset into it ("21" inside "RB21"), and "no image" is an offset at the terminating NUL of some file name.

The build fails (exit status 1, nothing written) on malformed rows and when the data outgrow the format: name
offsets have 13 bits, image name offsets, node values, list positions and node indices 16 bits.
"""

import argparse
import csv
import os
import re
import sys
import tempfile

# Mode names of the input, their mode index in the table, and the Line::Mode value stored in the mode table.
MODES = {
    "Tramway": 0,
    "Metro": 1,
    "RapidTransit": 2,
    "LocalTrain": 3,
    "LongDistanceTrain": 4,
    "Unknown": 5,
}
MODE_TABLE = [("Tramway", 16), ("Metro", 10), ("RapidTransit", 12), ("LocalTrain", 8), ("LongDistanceTrain", 9)]

MIN_DEPTH = 16
MAX_DEPTH = 27
MAX_CELLS = 4
MAX_NAME_LENGTH = 64  # UTF-16 units; LineMetaDataMaxNameLength in linemetadata_p.h
NAME_OFFSET_LIMIT = 1 << 13
UINT16_LIMIT = 1 << 16
LIST_END = 0xFFFF

COLUMNS = ["name", "mode", "colour", "logo", "mode_logo", "lat_min", "lat_max", "lon_min", "lon_max", "source"]
COLOUR_RE = re.compile(r"^#[0-9a-fA-F]{6}$")


class GeneratorError(Exception):
    pass


class Row:
    __slots__ = ("line", "name", "mode", "colour", "logo", "mode_logo", "box", "source")


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


def parse_coordinate(text, low, high, what, where):
    try:
        value = float(text)
    except ValueError:
        raise GeneratorError(f"{where}: {what} is not a number: '{text}'")
    if not (low <= value <= high):
        raise GeneratorError(f"{where}: {what} {value} outside {low} .. {high}")
    return value


def read_rows(path):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
    except (OSError, UnicodeDecodeError) as e:
        raise GeneratorError(f"{path}: cannot read: {e}")

    # Comment lines start with '#'; keep the line numbers for messages.
    numbered = [(n, line) for n, line in enumerate(text.splitlines(), 1) if line.strip() and not line.startswith("#")]
    if not numbered:
        raise GeneratorError(f"{path}: no header line")
    header_line, header = numbered[0]
    columns = [c.strip() for c in next(csv.reader([header]))]
    if columns != COLUMNS:
        raise GeneratorError(f"{path}:{header_line}: expected the columns {','.join(COLUMNS)}")

    rows = []
    for n, line in numbered[1:]:
        where = f"{path}:{n}"
        fields = next(csv.reader([line]))
        if len(fields) != len(COLUMNS):
            raise GeneratorError(f"{where}: expected {len(COLUMNS)} fields, got {len(fields)}")
        fields = [x.strip() for x in fields]
        rec = dict(zip(COLUMNS, fields))
        row = Row()
        row.line = n
        row.name = rec["name"]
        if not row.name:
            raise GeneratorError(f"{where}: empty line name")
        if utf16_length(row.name) > MAX_NAME_LENGTH:
            raise GeneratorError(f"{where}: line name longer than {MAX_NAME_LENGTH} characters")
        if rec["mode"] not in MODES:
            raise GeneratorError(f"{where}: unknown mode '{rec['mode']}' (one of {', '.join(MODES)})")
        row.mode = MODES[rec["mode"]]
        colour = rec["colour"]
        if colour == "none":
            row.colour = None
        elif COLOUR_RE.match(colour):
            r, g, b = (int(colour[i : i + 2], 16) for i in (1, 3, 5))
            if r == 1 and g == 1:
                raise GeneratorError(f"{where}: colour {colour} cannot be stored, red 1 and green 1 mean 'none'")
            row.colour = (r, g, b)
        else:
            raise GeneratorError(f"{where}: colour must be #rrggbb or none, got '{colour}'")
        row.logo = rec["logo"]
        row.mode_logo = rec["mode_logo"]
        for value in (row.name, row.logo, row.mode_logo):
            if "\0" in value:
                raise GeneratorError(f"{where}: NUL character in a string")
        lat_min = parse_coordinate(rec["lat_min"], -90.0, 90.0, "lat_min", where)
        lat_max = parse_coordinate(rec["lat_max"], -90.0, 90.0, "lat_max", where)
        lon_min = parse_coordinate(rec["lon_min"], -180.0, 180.0, "lon_min", where)
        lon_max = parse_coordinate(rec["lon_max"], -180.0, 180.0, "lon_max", where)
        if lat_min > lat_max or lon_min > lon_max:
            raise GeneratorError(f"{where}: empty area (minimum above maximum)")
        row.box = (lat_min, lat_max, lon_min, lon_max)
        row.source = rec["source"]
        if not row.source:
            raise GeneratorError(f"{where}: no source given")
        rows.append(row)
    if not rows:
        raise GeneratorError(f"{path}: no rows")
    if len(rows) >= LIST_END:
        raise GeneratorError(f"{path}: {len(rows)} rows, content indices have to stay below {LIST_END}")
    return rows


def coordinate_terms(lat, lon):
    # The same double arithmetic and truncation as the lookup.
    return int((lat + 90.0) * 10000000.0), int((lon + 180.0) * 10000000.0)


def spread_bits(v):
    x = 0
    for j in range(32):
        x |= ((v >> j) & 1) << (2 * j)
    return x


def cell_key(a, o):
    return spread_bits(a) | (spread_bits(o) << 1)


def place(row):
    """The depth and the cell keys covering the row's box."""
    a0, o0 = coordinate_terms(row.box[0], row.box[2])
    a1, o1 = coordinate_terms(row.box[1], row.box[3])
    for depth in range(MIN_DEPTH, MAX_DEPTH + 1):
        lat_cells = range(a0 >> depth, (a1 >> depth) + 1)
        lon_cells = range(o0 >> depth, (o1 >> depth) + 1)
        if len(lat_cells) * len(lon_cells) <= MAX_CELLS:
            return depth, [cell_key(a, o) for a in lat_cells for o in lon_cells]
    raise GeneratorError(f"line {row.line}: area of '{row.name}' too large for {MAX_CELLS} cells at depth {MAX_DEPTH}")


def build_pool(strings):
    """Pool bytes and the offset of each string; tails of longer strings are shared, "" points at a NUL."""
    encoded = {s: s.encode("utf-8") for s in set(strings)}
    order = sorted((s for s in encoded if s), key=lambda s: (-len(encoded[s]), encoded[s]))
    pool = bytearray()
    placed = []  # (bytes, offset) of strings stored in full
    offsets = {}
    for s in order:
        b = encoded[s]
        for full, offset in placed:
            if full.endswith(b):
                offsets[s] = offset + len(full) - len(b)
                break
        else:
            offsets[s] = len(pool)
            placed.append((b, len(pool)))
            pool += b + b"\0"
    if "" in encoded:
        if placed:
            offsets[""] = placed[0][1] + len(placed[0][0])
        else:
            offsets[""] = len(pool)
            pool += b"\0"
    return bytes(pool), offsets


def le16(v):
    return (v & 0xFF, (v >> 8) & 0xFF)


def le32(v):
    return (v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF)


def c_string_pieces(pool):
    """The pool as one C string literal piece per stored string (octal escapes cannot run into the next)."""
    pieces = []
    start = 0
    while start < len(pool):
        end = pool.index(b"\0", start)
        chunk = pool[start:end]
        out = []
        for byte in chunk:
            ch = chr(byte)
            if byte < 0x20 or byte >= 0x7F or ch in '"\\?':
                out.append("\\%03o" % byte)
            else:
                out.append(ch)
        pieces.append('    "%s\\0" // %d' % ("".join(out), start))
        start = end + 1
    return pieces


def hex_bytes(values, per_line=16, indent="    "):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(indent + ", ".join("0x%02x" % v for v in values[i : i + per_line]) + ",")
    return lines


def generate(rows, input_name):
    content_count = len(rows)

    names, name_offsets = build_pool([r.name for r in rows])
    if len(names) > NAME_OFFSET_LIMIT:
        raise GeneratorError(
            f"name pool overflow: {len(names)} bytes, name offsets have 13 bits (at most {NAME_OFFSET_LIMIT} bytes)"
        )
    logos, logo_offsets = build_pool([r.logo for r in rows] + [r.mode_logo for r in rows])
    if len(logos) > UINT16_LIMIT:
        raise GeneratorError(
            f"logo pool overflow: {len(logos)} bytes, logo offsets have 16 bits (at most {UINT16_LIMIT} bytes)"
        )

    # depth -> key -> content indices in input order
    cells = {d: {} for d in range(MIN_DEPTH, MAX_DEPTH + 1)}
    for index, row in enumerate(rows):
        depth, keys = place(row)
        for key in keys:
            cells[depth].setdefault(key, []).append(index)

    lists = []
    list_starts = {}
    depth_index = []
    nodes = []
    for depth in range(MAX_DEPTH, MIN_DEPTH - 1, -1):
        if len(nodes) >= UINT16_LIMIT:
            raise GeneratorError(f"node array overflow: first node of depth {depth} at {len(nodes)}, indices have 16 bits")
        depth_index.append((depth, len(nodes)))
        for key in sorted(cells[depth]):
            entries = cells[depth][key]
            if len(entries) == 1:
                value = entries[0]
            else:
                entries = tuple(entries)
                if entries not in list_starts:
                    list_starts[entries] = len(lists)
                    lists.extend(entries)
                    lists.append(LIST_END)
                value = content_count + list_starts[entries]
            if value >= UINT16_LIMIT:
                raise GeneratorError(
                    f"node value overflow: candidate list position {value - content_count} with {content_count} entries "
                    f"does not fit 16 bits"
                )
            nodes.append((key, value))
    if not lists:
        lists.append(LIST_END)  # keeps the array non-empty

    mode_counts = {}
    for r in rows:
        mode_counts[r.mode] = mode_counts.get(r.mode, 0) + 1
    mode_names = {v: k for k, v in MODES.items()}
    per_depth = [sum(1 for _ in cells[d]) for d in range(MAX_DEPTH, MIN_DEPTH - 1, -1)]

    out = []
    out.append(f"// Generated by scripts/generate-linemetadata.py from {input_name}. Do not edit.")
    out.append("//")
    out.append(f"// {content_count} entries: " + ", ".join(f"{mode_counts[m]} {mode_names[m]}" for m in sorted(mode_counts)))
    out.append(f"// {sum(1 for r in rows if r.colour is None)} without colour, {sum(1 for r in rows if not r.logo)} without "
               f"logo, {sum(1 for r in rows if not r.mode_logo)} without mode logo")
    out.append(f"// {len(nodes)} nodes; per depth from {MAX_DEPTH} down to {MIN_DEPTH}: " + ", ".join(map(str, per_depth)))
    out.append(f"// {len(lists)} candidate list elements, name pool {len(names)} bytes, logo pool {len(logos)} bytes")
    out.append("")
    out.append("#ifndef VELMORA_LINEMETADATA_DATA_P_H")
    out.append("#define VELMORA_LINEMETADATA_DATA_P_H")
    out.append("")
    out.append('#include "linemetadata_p.h"')
    out.append("")
    out.append("namespace Velmora {")
    out.append("namespace LineMetaDataTable {")
    out.append("")
    for name, value in MODE_TABLE:
        out.append(f'static_assert(Line::{name} == {value}, "mode table out of step with Line::Mode");')
    out.append("")
    out.append(f"constexpr uint16_t contentCount = {content_count};")
    out.append(f"constexpr uint16_t nodeCount = {len(nodes)};")
    out.append("")
    out.append("constexpr LineMetaDataDepthIndex depthIndex[] = {")
    for depth, first in depth_index:
        lo, hi = le16(first)
        out.append(f"    {{{depth}, {{0x{lo:02x}, 0x{hi:02x}}}}}, // first node {first}")
    out.append("};")
    out.append("")
    out.append("constexpr LineMetaDataNode nodes[] = {")
    for i, (key, value) in enumerate(nodes):
        k = ", ".join("0x%02x" % b for b in le32(key))
        v = ", ".join("0x%02x" % b for b in le16(value))
        what = f"entry {value}" if value < content_count else f"list at {value - content_count}"
        out.append(f"    {{{{{k}}}, {{{v}}}}}, // depth {_node_depth(depth_index, i)}, key {key}, {what}")
    out.append("};")
    out.append("")
    out.append("constexpr uint8_t candidateLists[] = {")
    flat = []
    for v in lists:
        flat.extend(le16(v))
    out.extend(hex_bytes(flat))
    out.append("};")
    out.append("")
    out.append("constexpr char namePool[] =")
    out.extend(c_string_pieces(names))
    out.append("    ;")
    out.append("")
    out.append("constexpr char logoPool[] =")
    out.extend(c_string_pieces(logos))
    out.append("    ;")
    out.append("")
    out.append("constexpr LineMetaDataContent contents[] = {")
    for index, r in enumerate(rows):
        name_mode = name_offsets[r.name] | (r.mode << 13)
        red, green, blue = r.colour if r.colour is not None else (1, 1, 0)
        fields = [le16(name_mode), le16(logo_offsets[r.logo]), le16(logo_offsets[r.mode_logo])]
        f = ", ".join("{0x%02x, 0x%02x}" % p for p in fields)
        out.append(f"    {{{f}, {red}, {green}, {blue}}}, // {index}: {_comment_safe(r.name)}, line {r.line}")
    out.append("};")
    out.append("")
    out.append("constexpr uint8_t modeTable[] = {")
    flat = []
    for _, value in MODE_TABLE:
        flat.extend(le32(value))
    out.extend(hex_bytes(flat))
    out.append("};")
    out.append("")
    out.append("}")
    out.append("}")
    out.append("")
    out.append("#endif // VELMORA_LINEMETADATA_DATA_P_H")
    out.append("")
    return "\n".join(out)


def _node_depth(depth_index, node):
    depth = None
    for d, first in depth_index:  # descending depth, ascending first node
        if first <= node:
            depth = d
    return depth


def _comment_safe(text):
    # Keeps the generated comments ASCII.
    return text.encode("ascii", "backslashreplace").decode("ascii")


def write_atomically(path, text):
    directory = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix=".linemetadata-", dir=directory)
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--input", required=True, help="the line table (CSV)")
    parser.add_argument("--output", required=True, help="the generated header")
    args = parser.parse_args(argv)
    try:
        rows = read_rows(args.input)
        text = generate(rows, os.path.basename(args.input))
    except GeneratorError as e:
        print(f"generate-linemetadata: error: {e}", file=sys.stderr)
        return 1
    write_atomically(args.output, text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
