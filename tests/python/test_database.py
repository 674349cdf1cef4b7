"""Enrolment, reopening, iteration and identification of lorix.Database."""
import numpy as np

import lorix


def same_minutiae(a, b):
    return all(np.array_equal(getattr(a, k), getattr(b, k)) for k in ("x", "y", "direction", "curvature"))


def test_enrolled_records_come_back_from_the_file(tmp_path, ridge_pair):
    first, second = (lorix.extract(p) for p in ridge_pair)
    path = tmp_path / "people.ndb"
    db = lorix.Database(path)
    db.enroll("second", second)
    db.enroll("first" + "x" * 60, first)  # the name is cut to 40 characters
    reopened = lorix.Database(str(path))
    assert len(reopened) == len(db) == 2
    records = dict(reopened)
    assert set(records) == {"second", ("first" + "x" * 60)[:40]}
    assert same_minutiae(records["second"], second)
    assert records["second"].singular_points.tolist() == second.singular_points.tolist()
    assert np.array_equal(records["second"].block_map, second.block_map)
    assert all(getattr(records["second"], k) is None for k in ("kind", "quality", "enhanced"))


def test_identification_finds_the_finger_and_lists_the_comparisons(tmp_path, ridge_pair):
    probe, enrolled = (lorix.extract(p) for p in ridge_pair)
    stranger = lorix.extract(np.ascontiguousarray(ridge_pair[0].T[:300, :300]))
    db = lorix.Database(tmp_path / "people.ndb")
    assert db.identify(probe) == (None, 0, [])
    db.enroll("stranger", stranger)
    db.enroll("finger", enrolled)
    name, score, scores = db.identify(probe)
    assert name == "finger"
    assert score == lorix.match(probe, enrolled) and score >= 40
    assert scores[-1] == ("finger", score) and {n for n, _ in scores} <= {"finger", "stranger"}
    name, score, scores = db.identify(probe, threshold=score + 1)
    assert name is None and [n for n, _ in scores] and score == max(s for _, s in scores)


def test_fvc_identification_agrees_with_matching(tmp_path, fvc):
    db = lorix.Database(tmp_path / "fvc.ndb")
    enrolled = {f"{finger}_1": lorix.extract(fvc(f"{finger}_1")) for finger in (101, 102, 103, 104)}
    for name, features in enrolled.items():
        db.enroll(name, features)
    probe = lorix.extract(fvc("103_2"))
    name, score, scores = db.identify(probe, threshold=0)  # the first record in search order
    assert scores == [(name, score)] and score == lorix.match(probe, enrolled[name])
    name, score, scores = db.identify(probe)
    assert name == "103_1" and score == lorix.match(probe, enrolled["103_1"])
    _, _, scores = db.identify(probe, threshold=10**6)
    assert sorted(n for n, _ in scores) == sorted(enrolled)
