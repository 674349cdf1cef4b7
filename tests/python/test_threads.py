"""Python threads run extractions, matchings and identifications at once (the GIL is released)
and get what one thread gets, also when some ask for other engine levels."""
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import lorix


def digest(features):
    return (features.x.tolist(), features.direction.tolist(), features.curvature.tolist(), features.quality)


def test_threads_agree_with_one_thread(tmp_path, ridge_pair):
    images = [ridge_pair[0], ridge_pair[1], np.ascontiguousarray(ridge_pair[0][::-1]), np.ascontiguousarray(ridge_pair[1].T)]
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
    assert serial[0] != serial[1], "level 0 extracts differently from the default: the test would not see a mix-up"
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
