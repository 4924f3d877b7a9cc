# The soak's memory check, on the per-build figures of one stand-in process (its report's builds[]):
# heapBytes, the bytes in the busy blocks of all the process's heaps, and privateBytes, its committed
# private memory. Used by soak.py; memory_test.py runs it on recorded runs.
#
# The measure is the heap bytes: what is allocated and not freed, malloc's and new's of the add-in
# included (its C runtime's heap is one of the process's heaps), not what the heaps have committed. The
# heaps commit in segments of 64 to 192 KiB, taken and given back as a build's look at the console (a
# few MiB) comes and goes, so committed memory moves by such steps with nothing kept, and a small leak
# is lost among them; the busy bytes move only by what is kept. Between builds the stand-in's threads
# are quiet, and a non-leaking run grows by the stand-in's own per-build record (16 bytes a build) and
# nothing else. The check: the lowest sample of the last tenth of the builds against the lowest of the
# tenth in the middle of the run (a leak raises every sample, the lowest too; a block some other thread
# holds for a moment at one sample does not count). In 60 builds the two are 27 builds apart, so a leak
# of about 300 bytes a build or more goes over the limit; one of 1 KiB a build shows as about 27 KiB.
#
# The private bytes are printed, and checked only against a large growth (a MiB from the middle tenth to
# the last, lowest samples, no step left out): that much is several of the heap's segments, or a build's
# copy of the console kept.
import statistics

HEAP_LIMIT = 8 * 1024
PRIVATE_LIMIT = 1024 * 1024


def middle_and_last(values):
    """The lowest of the middle tenth and the lowest of the last tenth."""
    k = max(1, len(values) // 10)
    start = max(0, len(values) // 2 - k // 2)
    return min(values[start:start + k] or values[:k]), min(values[-k:])


def per_build(values):
    """Growth a build over the second half: the median of the differences a build apart (bytes)."""
    half = values[len(values) // 2:]
    steps = [b - a for a, b in zip(half, half[1:])]
    return statistics.median(steps) if steps else 0


def check(heap, private):
    """Lines to print and failures, for the builds' heap bytes and private bytes (lists, in order)."""
    lines, bad = [], []
    if not heap or not private:
        return lines, ["no memory figures"]
    if min(heap) == 0:
        bad.append("heap bytes not measured (0 in %d builds): the heaps could not be walked" % heap.count(0))
    h_mid, h_last = middle_and_last(heap)
    p_mid, p_last = middle_and_last(private)
    gh, gp = h_last - h_mid, p_last - p_mid
    lines.append("heap bytes first %d, last %d, delta %+d (%+.1f KiB); middle tenth to last tenth, lowest: %+d bytes "
                 "(%+.1f KiB; limit %d KiB), a build over the second half: %+g bytes (median)"
                 % (heap[0], heap[-1], heap[-1] - heap[0], (heap[-1] - heap[0]) / 1024, gh, gh / 1024,
                    HEAP_LIMIT // 1024, per_build(heap)))
    lines.append("private bytes first %d, last %d, delta %+d (%+.1f KiB; max %d); middle tenth to last tenth, "
                 "lowest: %+.1f KiB (limit %d KiB)"
                 % (private[0], private[-1], private[-1] - private[0], (private[-1] - private[0]) / 1024,
                    max(private), gp / 1024, PRIVATE_LIMIT // 1024))
    if gh > HEAP_LIMIT:
        bad.append("heap bytes grow: %+.1f KiB from the middle tenth to the last" % (gh / 1024))
    if gp > PRIVATE_LIMIT:
        bad.append("private bytes grow: %+.1f KiB from the middle tenth to the last" % (gp / 1024))
    return lines, bad
