"""Python threads run extractions, matchings and identifications at once (the GIL is released)
and get what one thread gets, also when some ask for other engine levels."""
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import lorix


def digest(features):
    return (features.x.tolist(), features.direction.tolist(), features.curvature.tolist(), features.quality)


def test_threads_agree_with_one_thread(tmp_path, ridge_pair):
    first, second = ridge_pair
    images = [first, second, np.ascontiguousarray(first[::-1]), np.ascontiguousarray(second.T)]
    jobs = [(i, level) for i in range(len(images)) for level in (None, 0, 3, None)] * 3

    def work(job):
        image, level = job
        f = lorix.extract(images[image], level=level)
        return digest(f), lorix.match(f, reference, level=None if level is None else 5)

    reference = lorix.extract(ridge_pair[1])
    serial = [work(job) for job in jobs]
    with ThreadPoolExecutor(max_workers=8) as pool:
        parallel = list(pool.map(work, jobs))
    assert parallel == serial
    assert serial[0] != serial[1], "level 0 must extract differently, or the test would not see a mix-up"
    assert work((0, None)) == serial[0], "a call at another level puts the engine's levels back"


def test_identifications_in_threads(tmp_path, ridge_pair):
    db = lorix.Database(tmp_path / "people.ndb")
    db.enroll("finger", lorix.extract(ridge_pair[1]))
    db.enroll("turned", lorix.extract(np.ascontiguousarray(ridge_pair[1].T)))
    probes = [lorix.extract(ridge_pair[0]), lorix.extract(np.ascontiguousarray(ridge_pair[0].T))] * 8
    serial = [db.identify(p) for p in probes]
    with ThreadPoolExecutor(max_workers=8) as pool:
        assert list(pool.map(db.identify, probes)) == serial
    assert serial[0][0] == "finger" and serial[1][0] == "turned"


def runs_without_the_gil(call):
    """True when another Python thread ran while call() was inside the engine. The switch interval
    is made so long that the interpreter never takes the GIL from a thread: the main thread can
    only run while the worker is in call() if call() lets the GIL go."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    state = {"done": False}
    started = threading.Event()

    def worker():
        started.set()
        call()
        state["done"] = True

    try:
        thread = threading.Thread(target=worker)
        thread.start()
        started.wait()
        ran_during_call = not state["done"]
        thread.join()
    finally:
        sys.setswitchinterval(interval)
    return ran_during_call


def test_the_gil_is_released_while_the_engine_works(tmp_path, ridge_pair):
    large = np.tile(ridge_pair[0], (4, 4))  # long enough for the main thread to be woken
    probe = lorix.extract(large)
    db = lorix.Database(tmp_path / "many.ndb")
    for i in range(50):
        db.enroll(f"record {i}", probe)
    assert runs_without_the_gil(lambda: lorix.extract(large))
    assert runs_without_the_gil(lambda: [lorix.match(probe, probe) for _ in range(20)])
    assert runs_without_the_gil(lambda: db.identify(probe, threshold=10**6))
