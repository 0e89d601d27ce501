# The yardstick of the balancing cases of vosk_bench: the arithmetic of RASBLK
# (20 sweeps of block-and-column scaling and row scaling) or of RASPART (row and
# column multipliers, run to 2000 iterations) done with numpy, on the same data
# loaded from the .npy files that vosk_bench writes beside the case's OLD and
# SUP files: single-precision elements and products, double sums and factors,
# written the way a numpy user would. Run as a whole process, like vosk64.
#
#   python3 numpy_balance.py rasblk|raspart FOLDER
import sys

import numpy as np


def rasblk(m, rowtgt, coltgt, rowblk, nrblk):
    blocks = [np.nonzero(rowblk == b + 1)[0] for b in range(nrblk)]
    for _ in range(20):
        for b in range(nrblk):
            rows = blocks[b]
            sub = m[rows]
            ctot = sub.sum(axis=0, dtype=np.float64)
            factor = np.where(ctot > 0, coltgt[b].astype(np.float64) / np.where(ctot > 0, ctot, 1.0), 1.0)
            m[rows] = (sub.astype(np.float64) * factor).astype(np.float32)
        r = m.sum(axis=1, dtype=np.float64)
        f = rowtgt.astype(np.float64) / r
        m[:] = (m.astype(np.float64) * f[:, None]).astype(np.float32)
    return m


def raspart(m, rt, ct, iterations):
    n = m.shape[0]
    R = np.ones(n, np.float32)
    S = np.ones(m.shape[1], np.float32)
    nrt, nct = rt.size, ct.size
    for _ in range(iterations):
        s = (m[:nrt] * S).sum(axis=1, dtype=np.float64)
        R[:nrt] = np.where(rt == 0, 0, rt / s).astype(np.float32)
        s = (m[:, :nct] * R[:, None]).sum(axis=0, dtype=np.float64)
        S[:nct] = np.where(ct == 0, 0, ct / s).astype(np.float32)
    return (m * R[:, None]) * S


def main():
    which, folder = sys.argv[1], sys.argv[2]
    load = lambda name: np.load(folder + "/" + name + ".npy")
    with np.errstate(all="ignore"):
        if which == "rasblk":
            ctgt = load("ctgt")
            result = rasblk(load("mat"), load("rtgt"), ctgt, load("blks"), ctgt.shape[0])
        else:
            result = raspart(load("mat"), load("rtgt"), load("ctgt"), 2000)
    np.save(folder + "/numpy_result.npy", result)


main()
