"""Reference of the patch rules, independent of the engine: writes pairs of byte strings
(random and adversarial) with the patch these rules make, into the folder given.

Each case is three files: <n>.old, <n>.new and <n>.patch."""
import os
import random
import sys


def encode_op(op, length, literal=b""):
    if length == 1:
        n = 0
    elif length <= 0xFF:
        n = 1
    elif length <= 0xFFFF:
        n = 2
    elif length <= 0xFFFFFF:
        n = 3
    else:
        n = 4
    return bytes([(n << 2) | op]) + (length.to_bytes(n, "big") if n else b"") + literal


def apply(old, patch):
    if not patch or patch[0] not in (0x0A, 0x0B):
        return 2
    if patch[0] == 0x0A:
        return bytes(patch[1:])
    out, pos, at = bytearray(), 1, 0
    while pos < len(patch):
        head = patch[pos]
        pos += 1
        op, n = head & 3, head >> 2
        if op == 0 or head >= 20 or n > len(patch) - pos:
            return 2
        length = int.from_bytes(patch[pos:pos + n], "big") if n else 1
        pos += n
        if op == 3:
            if length > len(patch) - pos:
                return 2
            out += patch[pos:pos + length]
            pos += length
        else:
            if length > len(old) - at:
                return 3
            if op == 1:
                out += old[at:at + length]
            at += length
    return bytes(out)


def create(old, new):
    if not new:
        return b"\x0a"
    n, m = len(old), len(new)
    prefix = 0
    while prefix < min(n, m) and old[prefix] == new[prefix]:
        prefix += 1
    rows = [{0: prefix}]
    solution = None
    if prefix >= n and prefix >= m:
        solution = (0, 0)
    d = 0
    while solution is None:
        d += 1
        prev, row = rows[-1], {}
        for k in range(-d, d + 1, 2):
            down = k == -d or (k != d and prev[k - 1] < prev[k + 1])
            x = prev[k + 1] if down else prev[k - 1] + 1
            y = x - k
            while x < n and 0 <= y < m and old[x] == new[y]:
                x, y = x + 1, y + 1
            row[k] = x
            if x >= n and y >= m:
                solution = (d, k)
                break
        rows.append(row)
    depth, k = solution
    diagonals = [0] * (depth + 1)
    for dd in range(depth, 0, -1):
        diagonals[dd] = k
        prev = rows[dd - 1]
        down = k == -dd or (k != dd and prev[k - 1] < prev[k + 1])
        k += 1 if down else -1
    out, pos = bytearray(b"\x0b"), 0
    if prefix:
        out += encode_op(1, prefix)
        pos = prefix
    run_op, run = 1, 0

    def flush():
        nonlocal run, pos
        if run:
            out.extend(encode_op(run_op, run, new[pos:pos + run] if run_op == 3 else b""))
            if run_op == 3:
                pos += run
            run = 0

    for dd in range(1, depth + 1):
        kk = diagonals[dd]
        prev = rows[dd - 1]
        down = kk == -dd or (kk != dd and prev[kk - 1] < prev[kk + 1])
        op = 3 if down else 2
        if run and run_op == op:
            run += 1
        else:
            flush()
            run_op, run = op, 1
        before = rows[dd - 1][diagonals[dd - 1]] + (0 if down else 1)
        reached = rows[dd][kk]
        if reached > before:
            flush()
            out += encode_op(1, reached - before)
            pos += reached - before
    if run_op == 3:
        flush()
    if len(out) > len(new) or apply(old, bytes(out)) != new:
        return b"\x0a" + new
    return bytes(out)


def cases(rng):
    yield b"", b""
    yield b"abc", b"abc"
    yield b"\x00", b"\x00"
    yield b"ab", b"ab"
    yield b"", b"xy"
    yield b"abc", b""
    yield b"a" * 300, b"a" * 300 + b"b"
    yield b"ab" * 200, b"ba" * 200
    yield bytes(range(256)), bytes(reversed(range(256)))
    yield b"\x00" * 1000, b"\x00" * 500 + b"\x01" + b"\x00" * 499
    for size, counts in ((8, (1, 2)), (64, (1, 3, 13)), (600, (1, 13, 121)), (3000, (1, 20))):
        old = bytes(rng.getrandbits(8) for _ in range(size))
        for changes in counts:
            new = bytearray(old)
            for _ in range(changes):
                at = rng.randrange(len(new) + 1)
                kind = rng.randrange(3)
                if kind == 0 and at < len(new):
                    new[at] = rng.getrandbits(8)
                elif kind == 1 and at < len(new):
                    del new[at:at + rng.randrange(1, 20)]
                else:
                    new[at:at] = bytes(rng.getrandbits(8) for _ in range(rng.randrange(1, 20)))
            yield old, bytes(new)
    # Edit distances of several hundred: scattered bytes, contiguous runs as the world
    # state's edits are, a block moved in or out.
    old = bytes(rng.getrandbits(8) for _ in range(4000))
    scattered = bytearray(old)
    for _ in range(150):
        scattered[rng.randrange(len(old))] ^= 1 + rng.randrange(255)
    runs = bytearray(old)
    for at in (300, 1900, 3500):
        runs[at:at + 120] = bytes(rng.getrandbits(8) for _ in range(120))
    moved = old[:1000] + bytes(rng.getrandbits(8) for _ in range(300)) + old[1000:]
    yield old, bytes(scattered)
    yield old, bytes(runs)
    yield bytes(runs), old[:2500] + old[2560:]
    yield old, moved
    yield moved, old
    # Few distinct symbols: long ambiguous snakes.
    for size in (50, 400):
        yield (bytes(rng.choice(b"ab") for _ in range(size)),
               bytes(rng.choice(b"ab") for _ in range(size)))


def main():
    folder = sys.argv[1]
    rng = random.Random(38)
    for i, (old, new) in enumerate(cases(rng)):
        patch = create(old, new)
        assert apply(old, patch) == new
        for suffix, data in (("old", old), ("new", new), ("patch", patch)):
            with open(os.path.join(folder, "%d.%s" % (i, suffix)), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
