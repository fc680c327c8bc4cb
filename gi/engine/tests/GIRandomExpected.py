#!/usr/bin/env python3
"""Expected values of the GI renderer's random numbers and base-2 sample table, computed from
the procedures as written (Python's math.sin is the platform's double sine). Prints the
figures that GIRandomTest.cpp holds."""
import math
import struct

MASK48 = (1 << 48) - 1
A, C = 0x5DEECE66D, 0xB


def to_signed64(t):
    t &= (1 << 64) - 1
    return t - (1 << 64) if t >> 63 else t


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def mix(t):
    t &= (1 << 64) - 1
    sine = math.sin(float(to_signed64(t) >> 16))
    upper = struct.unpack('<Q', struct.pack('<d', sine))[0] >> 32
    return (t + upper) & MASK48


def unit(state):
    return f32(float(state >> 18) * 2.0 ** -30)


def draws(seed, n):
    state = mix(A * (seed & ((1 << 64) - 1)) + C)
    out = []
    for _ in range(n):
        state = mix(A * state + C)
        out.append(unit(state))
    return out


def table():
    cur = [0] * 65536
    q = [0, 1]
    state = 1
    b = 1
    while b < 65536:
        nxt = [0] * 65536
        for k in range(b):
            state = (A * state + C) & MASK48
            j = min(1, int(f32(unit(state) * 2.0)))
            q[0], q[j] = q[j], q[0]
            for l in range(2):
                nxt[k + l * b] = q[l] + 2 * cur[k]
        cur = nxt
        b *= 2
    inv = [0] * 65536
    for k, v in enumerate(cur):
        inv[v] = k
    return inv


def value(t2, a, b, c):
    m = 0xFFFFFFFF
    k = (b + 256 * a + 1024 * c + 239 * (b >> 16) * c) & m
    return (t2[k & 0xFFFF] * 65536 + t2[k >> 16]) / 4294967296.0


if __name__ == '__main__':
    for seed in (1, 124, -7):
        print(seed, ['%.9g' % x for x in draws(seed, 4)])
    t2 = table()
    print('T2[0..7]', t2[:8], 'T2[65535]', t2[65535])
    for a, b, c in ((1, 5, 797), (1, 5, 798), (0, 0, 0), (7, 123456, 798)):
        print((a, b, c), repr(value(t2, a, b, c)))
